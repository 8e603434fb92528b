// The page 字典: the installed dictionaries in lookup order (top first), each switched on or off,
// moved up or down, or deleted, and the import of a Yomitan archive with its progress. A failure
// says why in words the user can act on (the engine's own text is in the log).
#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QPainter>
#include <QPointer>


#include "bridge/EngineCall.h"
#include "toolkit/FailureReason.h"
#include "settings/DictionaryRules.h"
#include "settings/SettingsSeams.h"
#include "settings/SettingsWindow.h"
#include "toolkit/FlowRow.h"
#include "toolkit/ThemedControls.h"

namespace kivomar::settings {
namespace {

const char kTagProperty[] = "kvTag";
// What the user knows the dictionaries' store as, and why an archive the engine could not read
// (whatever its English message says: no index, a member too large, not a zip) was not imported.
const QString kDictionaryData = QStringLiteral("字典資料");
const QString kNotADictionary = QStringLiteral("這個檔案無法匯入（不是 Yomitan 字典的 zip，或內容有誤）");

// A one-line label that cuts a text too long for it at the end with "…".
class ElidingLabel : public QLabel {
 public:
  using QLabel::QLabel;
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()));
  }
};

}  // namespace

void SettingsWindowController::buildDictionariesPage() {
  importButton = makeButton(QStringLiteral("匯入字典…"), [this] { importDictionary(); });
  importStatus = makeMessageLine(13);
  // The rows one under the other (reloadDictionaryList fills it).
  dictList = vstack({}, 4);
  addCard(QStringLiteral("字典"),
          QStringLiteral("排在上面的字典先顯示。可以匯入 Yomitan 格式的字典 zip(Jitendex、JMdict、頻率字典、音調字典等)。"),
          {hstack({importButton, importStatus}), dictList});
}

void SettingsWindowController::reloadDictionaryList() {
  QList<QJsonObject> rows;
  const CallResult reply = engineCall(QStringLiteral("list_dictionaries"));
  if (reply && reply->isArray()) {
    for (const QJsonValue& v : reply->toArray()) {
      if (!v.isObject()) {
        rows.clear();  // not an array of objects: an empty list
        break;
      }
      rows << v.toObject();
    }
  }

  QLayout* list = dictList->layout();
  while (QLayoutItem* item = list->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  dictRows.clear();

  const QLocale locale;
  const int n = static_cast<int>(rows.size());
  for (int i = 0; i < n; ++i) {
    const QJsonObject& d = rows[i];
    const qint64 id = dictionaryId(d);
    DictRow r;
    r.enable = makeCheckbox();
    r.enable->setChecked(dictionaryEnabled(d));
    r.enable->setProperty(kTagProperty, id);
    r.enable->setToolTip(QStringLiteral("啟用"));
    QCheckBox* box = r.enable;
    connect(box, &QCheckBox::clicked, this, [this, box] { toggleDict(box); });

    r.title = new ElidingLabel(dictionaryTitle(d));
    metrics_.font(r.title, 13, QFont::Medium);
    setTone(r.title, Tone::Normal);
    r.title->setToolTip(dictionaryTooltip(d));
    // The title is cut with "…" (its tool tip has it whole), the detail wraps: the row narrows with
    // the window.
    r.detail = makeLabel(dictionaryDetail(d, locale), 11, QFont::Normal, Tone::Secondary, 380);
    QWidget* info = vstack({r.title, r.detail}, 1);
    metrics_.maximumWidth(info, 380);
    metrics_.minimumWidth(info, 160);

    r.up = makeButton(QStringLiteral("↑"), [this, i] { moveDict(2 * i); }, QStringLiteral("提高優先度"));
    r.up->setEnabled(i > 0);
    r.down = makeButton(QStringLiteral("\u2193"), [this, i] { moveDict(2 * i + 1); }, QStringLiteral("降低優先度"));
    r.down->setEnabled(i < n - 1);
    r.remove = makeButton(QStringLiteral("刪除"), [this, id] { deleteDict(id); });
    r.remove->setDanger(true);

    // Every row has the same width for its title and detail (380 points where the card has room,
    // down to 160), so ↑, ↓ and 刪除 stand one under the other; where even 160 leave no room for
    // them, they go under the title on every row alike.
    auto* row = static_cast<FlowRow*>(hstack({r.enable, info, hstack({r.up, r.down, r.remove})}));
    row->setGrow(info, 380, 160, 380);
    list->addWidget(row);
    dictRows << r;
  }
  dictCache = rows;
}

void SettingsWindowController::toggleDict(QCheckBox* checkbox) {
  const qint64 id = checkbox->property(kTagProperty).toLongLong();
  const CallResult done = engineCall(QStringLiteral("set_dictionary_enabled"),
                                     {{QStringLiteral("id"), id}, {QStringLiteral("enabled"), checkbox->isChecked()}});
  if (!done) {
    // The switch shows what the engine really has, and the status line says why it did not change.
    reloadDictionaryList();
    flashStatus(importStatus, QStringLiteral("切換失敗: ") + failureReason(done.error().message, kDictionaryData));
  }
}

void SettingsWindowController::moveDict(int tag) {
  const auto ids = movedOrder(dictCache, tag / 2, tag % 2 == 1);
  if (!ids) return;
  QJsonArray order;
  for (qint64 id : *ids) order.append(id);
  (void)engineCall(QStringLiteral("set_dictionary_order"), {{QStringLiteral("ids"), order}});
  reloadDictionaryList();
}

void SettingsWindowController::deleteDict(qint64 id) {
  QString title;
  for (const QJsonObject& row : dictCache) {
    if (dictionaryId(row) == id) {
      title = dictionaryTitle(row);
      break;
    }
  }
  Confirmation question;
  question.message = QStringLiteral("確定刪除字典「") + title + QStringLiteral("」?");
  question.confirmTitle = QStringLiteral("刪除");
  question.destructive = true;
  if (!settingsDialogs().confirm(window_, question)) return;
  (void)engineCall(QStringLiteral("delete_dictionary"), {{QStringLiteral("id"), id}});
  reloadDictionaryList();
}

void SettingsWindowController::importDictionary() {
  window_->raise();
  window_->activateWindow();
  const std::optional<QString> path = settingsDialogs().chooseZipArchive(window_, QStringLiteral("選擇 Yomitan 字典 zip"));
  if (!path || path->isEmpty()) return;
  importButton->setEnabled(false);
  importStatus->setText(QStringLiteral("匯入中…"));
  engineCallAsync(QStringLiteral("import_dictionary"), {{QStringLiteral("path"), *path}}, this, [this](CallResult result) {
    importButton->setEnabled(true);
    if (!result) {
      importStatus->setText(QStringLiteral("匯入失敗: ") +
                            failureReason(result.error().message, kDictionaryData, Access::Write, kNotADictionary));
      return;
    }
    importStatus->setText(importResultText(result->toObject()));
    reloadDictionaryList();
  });
}

void SettingsWindowController::showImportProgress(const QJsonObject& payload) {
  importStatus->setText(importProgressText(payload));
}

void SettingsWindowController::dictionariesChanged() {
  importStatus->clear();
  if (window_->isVisible()) reloadDictionaryList();
}

}  // namespace kivomar::settings
