// Deleting and restoring a word, clearing the history with two presses, and the CSV export (its
// writing: HistoryExport.h).
#include <algorithm>

#include "bridge/EngineCall.h"
#include "toolkit/FailureReason.h"
#include "common/log.h"
#include "words/HistoryCsv.h"
#include "words/HistoryExport.h"
#include "words/HistoryPane.h"
#include "words/WordsServices.h"
#include "words/WordsWindow.h"

namespace kivomar::words {

namespace {

// Why an export stopped, in words the user can act on; a file's message goes to the log here (the
// engine's is logged by the call).
QString exportFailure(const ExportFailure& failure, const QString& path) {
  if (!failure.inFile) return failureReason(failure.message, QStringLiteral("查詢歷史"), Access::Read);
  common::log::warn("kivomar::words", "writing {}: {}", path.toStdString(), failure.message.toStdString());
  return failureReason(failure.message, QStringLiteral("匯出的檔案"));
}

QString exportProgressText(qint64 written, qint64 total) {
  return QStringLiteral("正在匯出… ") + groupedNumber(written) + QStringLiteral(" / ") + groupedNumber(total) +
         QStringLiteral(" 個單字");
}

}  // namespace

void HistoryWindowController::deleteOrRestore(const QJsonObject& item) {
  const QString key = rowKey(item);
  const QJsonValue deleted = item.value(QLatin1String("deleted"));
  if (deleted.isBool() && deleted.toBool()) {
    QJsonObject word = item;
    word.remove(QStringLiteral("deleted"));
    const CallResult r = engineCall(QStringLiteral("restore_history_item"), {{"item", word}});
    if (!r) {
      reportStatus(historyFailureText(QStringLiteral("復原"), r.error().message), rowButtonPlace(item));
      return;
    }
    deleted_.remove(key);
    reload();
    return;
  }
  const CallResult r =
      engineCall(QStringLiteral("delete_history_item"), {{"id", integerOf(item.value(QLatin1String("id")))}});
  if (!r) {
    // Beside the row that did not go away.
    reportStatus(historyFailureText(QStringLiteral("刪除"), r.error().message), rowButtonPlace(item));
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
    reportStatus(historyFailureText(QStringLiteral("清除"), r.error().message), clearButton_);
    return;
  }
  deleted_.clear();
  reportStatus(keptInFolders ? QStringLiteral("已清除查詢歷史；放在資料夾裡的單字保留") : QStringLiteral("已清除全部查詢歷史"),
               clearButton_);
  // The detail of a word the clear took away goes with it; a word kept in a folder stays shown.
  reload([this] {
    if (!picked_) return;
    const QList<HistoryRow>& rows = list_->rows();
    const bool kept = std::any_of(rows.begin(), rows.end(),
                                  [this](const HistoryRow& row) { return !row.isDay() && rowKey(row.item) == *picked_; });
    if (!kept) showDetail(std::nullopt, false);
  });
}

void HistoryWindowController::exportCSV() {
  if (exportRunning_) return;
  // The whole history (or the whole folder), whatever the search text and language filter.
  exportRunning_ = true;
  exportButton_->setEnabled(false);
  const std::optional<qint64> folder = folder_;
  HistoryExport::askIds(folder, this, [this, folder](QList<qint64> ids) {
    if (ids.isEmpty()) {
      exportEnded();
      reportStatus(QStringLiteral("沒有可匯出的紀錄"), exportButton_);
      return;
    }
    const std::optional<QString> name = folder ? std::optional(folderName(folders_, *folder)) : std::nullopt;
    const auto& savePanel = wordsServices().savePanel;
    const std::optional<QString> path =
        savePanel ? savePanel(window_.window(), QStringLiteral("匯出查詢歷史"), exportFileName(name)) : std::nullopt;
    if (!path || path->isEmpty()) {
      exportEnded();
      return;
    }
    const qint64 words = ids.size();
    auto* task = new HistoryExport(std::move(ids), *path, folders_, this);
    task->onProgress = [this](qint64 written, qint64 total) {
      reportStatus(exportProgressText(written, total), exportButton_);
    };
    task->onDone = [this, task, name, path = *path](std::expected<qint64, ExportFailure> outcome) {
      task->deleteLater();
      exportEnded();
      if (!outcome) {
        reportStatus(QStringLiteral("匯出失敗：") + exportFailure(outcome.error(), path), exportButton_);
        return;
      }
      reportStatus(QStringLiteral("已匯出") + (name ? QStringLiteral("「") + *name + QStringLiteral("」的") : QString()) +
                       QStringLiteral(" ") + QString::number(*outcome) + QStringLiteral(" 個單字到 ") + path,
                   exportButton_);
    };
    reportStatus(exportProgressText(0, words), exportButton_);
    task->start();
  });
}

void HistoryWindowController::exportEnded() {
  exportRunning_ = false;
  exportButton_->setEnabled(true);
}

}  // namespace kivomar::words
