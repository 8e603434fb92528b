// Deleting and restoring a word, clearing the history with two presses, and the CSV export.
#include <QSaveFile>

#include <algorithm>

#include "bridge/EngineCall.h"
#include "words/HistoryCsv.h"
#include "words/HistoryPane.h"
#include "words/WordsServices.h"
#include "words/WordsWindow.h"

namespace kivomar::words {

void HistoryWindowController::deleteOrRestore(const QJsonObject& item) {
  const QString key = rowKey(item);
  const QJsonValue deleted = item.value(QLatin1String("deleted"));
  if (deleted.isBool() && deleted.toBool()) {
    QJsonObject word = item;
    word.remove(QStringLiteral("deleted"));
    const CallResult r = engineCall(QStringLiteral("restore_history_item"), {{"item", word}});
    if (!r) {
      setStatus(QStringLiteral("復原") + QStringLiteral("失敗：") + r.error().message);
      return;
    }
    deleted_.remove(key);
    reload();
    return;
  }
  const CallResult r =
      engineCall(QStringLiteral("delete_history_item"), {{"id", integerOf(item.value(QLatin1String("id")))}});
  if (!r) {
    setStatus(QStringLiteral("刪除") + QStringLiteral("失敗：") + r.error().message);
    return;
  }
  QJsonObject kept = item;
  kept.insert(QStringLiteral("deleted"), true);
  deleted_.insert(key, kept);
  reload();
}

void HistoryWindowController::clearAll() {
  auto disarm = [this] {
    clearArmed_ = false;
    clearButton_->setTitle(QStringLiteral("清除全部"));
    clearButton_->setArmed(false);
  };
  if (!clearArmed_) {
    clearArmed_ = true;
    clearButton_->setTitle(QStringLiteral("再按一次確認清除"));
    clearButton_->setArmed(true);
    // The timer belongs to this arming: a second press stops it, a new arming restarts it.
    disarmAfter(clearTimer_, kArmedMs, [this] { return clearButton_->isDown(); }, disarm);
    return;
  }
  clearTimer_.stop();
  disarm();
  const bool keptInFolders = std::any_of(folders_.begin(), folders_.end(), [](const QJsonObject& folder) {
    return integerOf(folder.value(QLatin1String("words"))) > 0;
  });
  const CallResult r = engineCall(QStringLiteral("clear_history"));
  if (!r) {
    setStatus(QStringLiteral("清除失敗：") + r.error().message);
    return;
  }
  deleted_.clear();
  setStatus(keptInFolders ? QStringLiteral("已清除查詢歷史；放在資料夾裡的單字保留") : QStringLiteral("已清除全部查詢歷史"));
  reload();
  // The detail of a word the clear took away goes with it; a word kept in a folder stays shown.
  if (picked_) {
    const QList<HistoryRow>& rows = list_->rows();
    const bool kept = std::any_of(rows.begin(), rows.end(),
                                  [this](const HistoryRow& row) { return !row.isDay() && rowKey(row.item) == *picked_; });
    if (!kept) showDetail(std::nullopt, false);
  }
}

void HistoryWindowController::exportCSV() {
  // The whole history (or the whole folder), whatever the search text and language filter.
  QJsonObject request{{"query", ""}, {"lang", ""}, {"sort", "recent"}, {"all", true}};
  if (folder_) request.insert(QStringLiteral("folder"), *folder_);
  const CallResult reply = engineCall(QStringLiteral("list_history"), request);
  const QJsonObject object = reply && reply->isObject() ? reply->toObject() : QJsonObject();
  const QList<QJsonObject> items = objectsOf(object.value(QLatin1String("items")));
  if (items.isEmpty()) {
    setStatus(QStringLiteral("沒有可匯出的紀錄"));
    return;
  }
  // A list shorter than the history it stands for would make a partial file: none is written.
  qint64 expected = integerOf(object.value(QLatin1String("words")));
  if (folder_) {
    expected = 0;
    for (const QJsonObject& entry : objectsOf(object.value(QLatin1String("folders")))) {
      if (integerOf(entry.value(QLatin1String("id"))) == *folder_) expected = integerOf(entry.value(QLatin1String("words")));
    }
  }
  if (items.size() < expected) {
    setStatus(QStringLiteral("匯出失敗：只讀到 %1 個單字，少於應有的 %2 個").arg(items.size()).arg(expected));
    return;
  }

  const std::optional<QString> name = folder_ ? std::optional(folderName(folders_, *folder_)) : std::nullopt;
  const auto& savePanel = wordsServices().savePanel;
  const std::optional<QString> path =
      savePanel ? savePanel(window_.window(), QStringLiteral("匯出查詢歷史"), exportFileName(name)) : std::nullopt;
  if (!path || path->isEmpty()) return;

  QSaveFile file(*path);
  const QByteArray bytes = historyCsv(items, folders_);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    setStatus(QStringLiteral("匯出失敗：") + file.errorString());
    return;
  }
  setStatus(QStringLiteral("已匯出") + (name ? QStringLiteral("「") + *name + QStringLiteral("」的") : QString()) +
            QStringLiteral(" ") + QString::number(items.size()) + QStringLiteral(" 個單字到 ") + *path);
}

}  // namespace kivomar::words
