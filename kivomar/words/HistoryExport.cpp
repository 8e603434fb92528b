#include "words/HistoryExport.h"

#include <QJsonArray>

#include <algorithm>

#include "bridge/EngineCall.h"
#include "words/HistoryCsv.h"
#include "words/HistoryRules.h"

namespace kivomar::words {

HistoryExport::HistoryExport(QList<qint64> ids, const QString& path, QList<QJsonObject> folders, QObject* parent)
    : QObject(parent), ids_(std::move(ids)), folders_(std::move(folders)), file_(path) {}

void HistoryExport::start() {
  const QByteArray head = csvHead();
  if (!file_.open(QIODevice::WriteOnly) || file_.write(head) != head.size()) {
    finish(std::unexpected(file_.errorString()));
    return;
  }
  askNextPage();
}

void HistoryExport::askNextPage() {
  const qint64 from = asked_;
  const qint64 count = std::min<qint64>(kExportPage, ids_.size() - from);
  asked_ += count;
  QJsonArray page;
  for (qint64 i = from; i < from + count; ++i) page.append(ids_[i]);
  const qint64 number = pages_++;
  engineCallAsync(QStringLiteral("history_items"), {{"ids", page}}, this, [this, number](CallResult reply) {
    if (finished_) return;
    if (!reply) {
      finish(std::unexpected(reply.error().message));
      return;
    }
    const QJsonValue items = reply->toObject().value(QLatin1String("items"));
    if (!reply->isObject() || !items.isArray()) {
      finish(std::unexpected(QStringLiteral("無法讀取查詢歷史")));
      return;
    }
    pageArrived(number, objectsOf(items));
  });
}

void HistoryExport::pageArrived(qint64 page, const QList<QJsonObject>& items) {
  Q_ASSERT(page == pages_ - 1);  // one page is asked for at a time, so they come in order
  // The engine reads the next page while this one is written.
  const bool more = asked_ < ids_.size();
  if (more) askNextPage();
  const QByteArray lines = csvLines(items, folders_);
  if (file_.write(lines) != lines.size()) {
    finish(std::unexpected(file_.errorString()));
    return;
  }
  written_ += items.size();
  if (onProgress) onProgress(written_, ids_.size());
  if (more) return;
  if (!file_.commit()) {
    finish(std::unexpected(file_.errorString()));
    return;
  }
  finish(written_);
}

void HistoryExport::finish(std::expected<qint64, QString> outcome) {
  if (finished_) return;
  finished_ = true;
  // Nothing of a failed export takes the file's place.
  if (!outcome) file_.cancelWriting();
  if (onDone) onDone(std::move(outcome));
}

}  // namespace kivomar::words
