/*
 * Runs an export on a pool thread and reports to the main thread through queued calls. The object
 * and the thread share one Job, filled in the constructor before start hands it over, so the
 * thread never touches the object itself. Only the stop flag changes after that, set by the
 * destructor and read between pages. Progress and outcome travel back through Job::post.
 */
#include "words/HistoryExport.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QMetaObject>
#include <QPointer>
#include <QSaveFile>
#include <QThreadPool>

#include <algorithm>
#include <atomic>

#include "bridge/EngineCall.h"
#include "words/HistoryCsv.h"
#include "words/HistoryRules.h"

namespace kivomar::words {

// What the writing thread works on; the export that started it may be gone before it ends.
struct HistoryExport::Job {
  QList<qint64> ids;
  QString path;
  QList<QJsonObject> folders;
  QPointer<HistoryExport> owner;
  // Atomic because the main thread sets it while the writer reads it.
  std::atomic<bool> stopped = false;

  // Hands `tell` to the owner on the main thread, unless the owner is gone by then.
  void post(std::function<void(HistoryExport&)> tell) const {
    // The call is queued on the application, not the owner, which may be destroyed while the
    // writer is posting.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [owner = owner, tell = std::move(tell)] {
          // Tested on the main thread, where the owner also lives, so it cannot disappear between
          // the test and the call.
          if (owner) tell(*owner);
        },
        Qt::QueuedConnection);
  }
  void done(std::expected<qint64, ExportFailure> outcome) const {
    post([outcome](HistoryExport& e) {
      if (e.onDone) e.onDone(outcome);
    });
  }
};

void HistoryExport::askIds(std::optional<qint64> folder, QObject* context, std::function<void(QList<qint64> ids)> done) {
  QJsonObject request;
  // Without a folder the key is left out altogether, which asks for every word.
  if (folder) request.insert(QStringLiteral("folder"), *folder);
  QThreadPool::globalInstance()->start([request, guard = QPointer<QObject>(context), done = std::move(done)] {
    // A long history has a million ids: they are read here, not on the main thread.
    const CallResult reply = engineCall(QStringLiteral("history_ids"), request);
    // Stays empty when the call fails, and `done` still hears of it.
    QList<qint64> ids;
    if (reply && reply->isObject()) {
      const QJsonArray listed = reply->toObject().value(QLatin1String("ids")).toArray();
      ids.reserve(listed.size());
      for (const QJsonValue& id : listed) ids << integerOf(id);
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [guard, done, ids = std::move(ids)]() mutable {
          if (guard) done(std::move(ids));
        },
        Qt::QueuedConnection);
  });
}

HistoryExport::HistoryExport(QList<qint64> ids, const QString& path, QList<QJsonObject> folders, QObject* parent)
    : QObject(parent), job_(std::make_shared<Job>()) {
  job_->ids = std::move(ids);
  job_->path = path;
  job_->folders = std::move(folders);
  job_->owner = this;
}

// Does not wait for the thread, which holds its own share of the Job and may finish a page after
// this.
HistoryExport::~HistoryExport() { job_->stopped = true; }

void HistoryExport::start() {
  QThreadPool::globalInstance()->start([job = job_] { write(job); });
}

void HistoryExport::write(const std::shared_ptr<Job>& job) {
  // Without a commit the file is discarded when it goes: nothing of a failed export takes its place.
  QSaveFile file(job->path);
  const QByteArray head = csvHead();
  // Comparing the count catches a partial write as well as an error's -1.
  if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size()) {
    job->done(std::unexpected(ExportFailure{true, file.errorString()}));
    return;
  }
  const qint64 total = job->ids.size();
  qint64 written = 0;
  // 2,500 ids make pages of 1,000, 1,000 and 500. With no ids the loop is skipped and the file
  // holds just the header line.
  for (qint64 from = 0; from < total; from += kExportPage) {
    // Leaves without an outcome: the flag is set only by the owner's destructor, so nobody is left
    // to tell.
    if (job->stopped) return;
    QJsonArray page;
    for (qint64 i = from; i < std::min<qint64>(total, from + kExportPage); ++i) page.append(job->ids[i]);
    const CallResult reply = engineCall(QStringLiteral("history_items"), {{"ids", page}});
    if (!reply) {
      job->done(std::unexpected(ExportFailure{false, reply.error().message}));
      return;
    }
    const QJsonValue items = reply->toObject().value(QLatin1String("items"));
    if (!reply->isObject() || !items.isArray()) {
      job->done(std::unexpected(ExportFailure{false, QStringLiteral("無法讀取查詢歷史")}));
      return;
    }
    const QList<QJsonObject> words = objectsOf(items);
    const QByteArray lines = csvLines(words, job->folders);
    if (file.write(lines) != lines.size()) {
      job->done(std::unexpected(ExportFailure{true, file.errorString()}));
      return;
    }
    // Counts the words returned, not the ids asked for: if 2 of 1,000 were deleted, 998 are added
    // and the final count stays below `total`.
    written += words.size();
    job->post([written, total](HistoryExport& e) {
      if (e.onProgress) e.onProgress(written, total);
    });
  }
  // Checked once more, since the owner may go during the last page and the existing file must then
  // stay.
  if (job->stopped) return;
  // Success is reported only after the commit, as putting the file in its place can itself fail.
  if (!file.commit()) {
    job->done(std::unexpected(ExportFailure{true, file.errorString()}));
    return;
  }
  job->done(written);
}

}  // namespace kivomar::words
