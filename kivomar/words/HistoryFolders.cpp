// The folder bar of the history pane and the folder operations: selecting a folder, creating,
// renaming and deleting folders in place, and the folder menu of a word.
#include <QTimer>

#include "bridge/EngineCall.h"
#include "toolkit/Contrast.h"
#include "toolkit/Fonts.h"
#include "words/Folders.h"
#include "words/HistoryPane.h"
#include "words/WordsPalette.h"
#include "words/WordsWindow.h"

namespace kivomar::words {

namespace {

// Which edit a name field belongs to: "create" or "rename:<id>".
QString editKey(const HistoryWindowController::FolderEdit& edit) {
  return edit.kind == HistoryWindowController::FolderEdit::Kind::Create ? QStringLiteral("create")
                                                                        : QStringLiteral("rename:%1").arg(edit.id);
}

PillButton* folderPill(const QString& title, const std::optional<QString>& tooltip, const Theme& theme,
                       std::function<void()> handler) {
  PillButton* pill = PillButton::make(title, tooltip, std::move(handler));
  pill->setPill(true);
  pill->setTheme(theme);
  return pill;
}

}  // namespace

void HistoryWindowController::rebuildFolderBar() {
  // A name being typed survives a rebuild (a reload that a lookup elsewhere set off, a focus
  // change): the field of the edit in progress stays, with its text and the keyboard focus.
  FolderNameField* editing = nullptr;
  for (auto* field : folderBar_->findChildren<FolderNameField*>(Qt::FindDirectChildrenOnly)) {
    if (!field->isHidden() && !field->finished() && folderEdit_ && field->property("folderEdit") == editKey(*folderEdit_)) {
      editing = field;
    }
  }
  // Pills remove themselves from the bar inside their own click: they go at the next turn of the
  // event loop, hidden until then.
  for (QWidget* child : folderBar_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child == editing) continue;
    child->hide();
    child->deleteLater();
  }
  auto keepOrAddField = [&](const QString& text, const QString& placeholder, std::function<void(const QString&)> done) {
    if (editing) {
      editing->raise();  // the bar places its children in their order: this one comes next
      return;
    }
    addFolderNameField(text, placeholder, std::move(done));
  };
  auto add = [this](QWidget* w) {
    w->setParent(folderBar_);
    if (auto* zoomable = dynamic_cast<Zoomable*>(w)) zoomable->setZoom(folderBar_->zoom());
    w->show();
  };

  PillButton* all = folderPill(QStringLiteral("全部單字"), std::nullopt, theme_, [this] {
    folder_.reset();
    folderEdit_.reset();
    removeFolderArmed_.reset();
    reload();
  });
  all->setActive(!folder_);
  add(all);

  for (const QJsonObject& entry : folders_) {
    const qint64 id = integerOf(entry.value(QLatin1String("id")));
    const QString name = textOf(entry.value(QLatin1String("name")));
    if (folderEdit_ == FolderEdit::rename(id)) {
      keepOrAddField(name, QStringLiteral("資料夾名稱"), [this, id](const QString& text) {
        folderEdit_.reset();
        const CallResult r = engineCall(QStringLiteral("rename_folder"), {{"id", id}, {"name", text}});
        setStatus(r ? QString() : r.error().message);
        reload();
      });
      continue;
    }
    PillButton* pill = folderPill(QStringLiteral("📁 ") + name + QStringLiteral("  ") +
                                      groupedNumber(integerOf(entry.value(QLatin1String("words")))),
                                  QStringLiteral("只看「") + name + QStringLiteral("」裡的單字"), theme_, [this, id] {
                                    folder_ = id;
                                    folderEdit_.reset();
                                    removeFolderArmed_.reset();
                                    reload();
                                  });
    pill->setActive(folder_ == id);
    add(pill);
    if (folder_ == id) {
      add(folderPill(QStringLiteral("✎"), QStringLiteral("重新命名這個資料夾"), theme_, [this, id] {
        folderEdit_ = FolderEdit::rename(id);
        rebuildFolderBar();
      }));
      const bool armed = removeFolderArmed_ == id;
      PillButton* remove = folderPill(armed ? QStringLiteral("再按一次確認刪除") : QStringLiteral("🗑"),
                                      QStringLiteral("刪除這個資料夾（裡面的單字仍留在查詢歷史）"), theme_,
                                      [this, id] { deleteFolderTapped(id); });
      remove->setDanger(true);
      remove->setArmed(armed);
      removeFolderPill_ = remove;
      add(remove);
    }
  }

  if (folderEdit_ == FolderEdit::create()) {
    keepOrAddField(QString(), QStringLiteral("新資料夾的名稱"), [this](const QString& name) {
      folderEdit_.reset();
      const CallResult r = engineCall(QStringLiteral("create_folder"), {{"name", name}});
      setStatus(r ? QString() : r.error().message);
      reload();
    });
  } else {
    add(folderPill(QStringLiteral("＋ 新資料夾"), QStringLiteral("建立一個資料夾來存單字，例如「生字」「多益」"), theme_, [this] {
      folderEdit_ = FolderEdit::create();
      rebuildFolderBar();
    }));
  }
}

void HistoryWindowController::addFolderNameField(const QString& text, const QString& placeholder,
                                                 std::function<void(const QString&)> done) {
  auto* field = new FolderNameField;
  field->setProperty("folderEdit", folderEdit_ ? editKey(*folderEdit_) : QString());
  field->setText(text);
  field->setPlaceholderText(placeholder);
  field->setFont(window_.zoom().font(fonts::system(13), 13));
  QPalette p = field->palette();
  p.setColor(QPalette::Text, theme_.fg);
  p.setColor(QPalette::Base, theme_.bg);
  p.setColor(QPalette::PlaceholderText, theme_.fgDim);
  p.setColor(QPalette::Highlight, theme_.accent);
  p.setColor(QPalette::HighlightedText, onAccent(theme_));
  field->setPalette(p);
  field->onDone = [this, done = std::move(done)](const QString& entered) {
    folderEdit_.reset();
    done(entered);
  };
  field->onCancel = [this] {
    if (!folderEdit_) return;
    folderEdit_.reset();
    rebuildFolderBar();
  };
  field->setFixedWidth(window_.zoom().px(170));
  field->setParent(folderBar_);
  field->show();
  QTimer::singleShot(0, field, [field] {
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
  });
}

void HistoryWindowController::deleteFolderTapped(qint64 id) {
  if (removeFolderArmed_ != id) {
    removeFolderArmed_ = id;
    rebuildFolderBar();
    // Restarting the timer drops the previous arming's: each arming lasts its own 3 seconds.
    const auto held = [this] { return removeFolderPill_ && removeFolderPill_->isDown(); };
    disarmAfter(folderDeleteTimer_, kArmedMs, held, [this, id] {
      if (removeFolderArmed_ != id) return;
      removeFolderArmed_.reset();
      rebuildFolderBar();
    });
    return;
  }
  folderDeleteTimer_.stop();
  removeFolderArmed_.reset();
  folderEdit_.reset();
  const CallResult r = engineCall(QStringLiteral("delete_folder"), {{"id", id}});
  setStatus(r ? QString() : r.error().message);
  reload();
}

void HistoryWindowController::openFolderMenu(const QJsonObject& item, const QRect& button) {
  if (folderPopover_) folderPopover_->close();
  auto* menu = new FolderMenu(theme_, item, folders_, window_.window());
  menu->setFont(window_.zoom().font(fonts::system(13), 13));
  folderPopover_ = menu;
  const QPointer<FolderMenu> opened(menu);
  menu->onClose = [this, opened](bool changed) {
    if (folderPopover_ == opened) folderPopover_ = nullptr;
    if (changed) reload();
  };
  menu->popUpUnder(button);
}

}  // namespace kivomar::words
