// The CSV export of a history of any length, written a page of words at a time.
//
// An export starts from the ids of the words to write ("history_ids", newest first), which its
// owner asks for first (`askIds`), to know whether there is anything to export. A thread of the
// pool then asks the engine for the words of a page of those ids at a time ("history_items"),
// makes the page's lines and writes them to the file before it asks for the next page: neither a
// reply nor the file's text ever holds the whole history, and nothing of the work runs on the main
// thread, which only hears how far it got. A word looked up again meanwhile
// keeps its place; a word deleted meanwhile is left out.
//
// The file is written beside its place and moved there only when every page was written, so a
// failed or abandoned export leaves an existing file as it was. The object belongs to the main
// thread; destroying it stops the writing at its next page.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace kivomar::words {

// The words a page asks for (the engine lists at most 5,000 at once).
inline constexpr int kExportPage = 1000;

// What stopped an export: the file could not be written, or the engine could not read the words;
// with the file's or the engine's message.
struct ExportFailure {
  bool inFile = false;
  QString message;
};

class HistoryExport : public QObject {
  Q_OBJECT
 public:
  // Asks the engine for the ids of the words to export (the selected folder's, or every word's)
  // on a thread of the pool and hands them to `done` on the main thread, unless `context` is gone
  // by then; an engine failure gives none.
  static void askIds(std::optional<qint64> folder, QObject* context, std::function<void(QList<qint64> ids)> done);

  // An export of the words of `ids` to `path`, the folder column naming `folders`.
  HistoryExport(QList<qint64> ids, const QString& path, QList<QJsonObject> folders, QObject* parent = nullptr);
  ~HistoryExport() override;

  // On the main thread after each page: the words written so far and the words there were to write.
  std::function<void(qint64 written, qint64 total)> onProgress;
  // On the main thread, once, at the end: the words written, or what failed.
  std::function<void(std::expected<qint64, ExportFailure> outcome)> onDone;

  // Starts the writing on a thread of the pool.
  void start();

 private:
  struct Job;
  static void write(const std::shared_ptr<Job>& job);

  std::shared_ptr<Job> job_;
};

}  // namespace kivomar::words
