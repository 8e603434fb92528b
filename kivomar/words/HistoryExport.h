// The CSV export of a history of any length, written a page of words at a time.
//
// An export starts from the ids of the words to write ("history_ids", newest first), asked for by
// its owner. It then asks the engine for the words of a page of those ids at a time
// ("history_items") and writes each page's lines to the file as it comes, asking for the next page
// before it writes the one it has, so the engine reads while the file is written. Neither a reply
// nor the file's text ever holds the whole history, and a word looked up again meanwhile keeps its
// place; a word deleted meanwhile is left out.
//
// The engine's calls run off the main thread (`engineCallAsync`); writing runs on it, a page at a
// time. The file is written beside its place and moved there only when every page was written, so
// a failed export leaves an existing file as it was. Main thread only.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSaveFile>
#include <QString>

#include <expected>
#include <functional>

namespace kivomar::words {

// The words a page asks for (the engine lists at most 5,000 at once).
inline constexpr int kExportPage = 1000;

class HistoryExport : public QObject {
  Q_OBJECT
 public:
  // An export of the words of `ids` to `path`, the folder column naming `folders`.
  HistoryExport(QList<qint64> ids, const QString& path, QList<QJsonObject> folders, QObject* parent = nullptr);

  // After each page: the words written so far and the words there were to write.
  std::function<void(qint64 written, qint64 total)> onProgress;
  // Once, at the end: the words written, or what failed (the file's or the engine's message).
  std::function<void(std::expected<qint64, QString> outcome)> onDone;

  // Opens the file and asks for the first page; a file that cannot be opened ends the export at
  // once (through `onDone`).
  void start();
  bool finished() const { return finished_; }

 private:
  void askNextPage();
  void pageArrived(qint64 page, const QList<QJsonObject>& items);
  void finish(std::expected<qint64, QString> outcome);

  const QList<qint64> ids_;
  const QList<QJsonObject> folders_;
  QSaveFile file_;
  qint64 asked_ = 0;    // ids asked for so far
  qint64 pages_ = 0;    // pages asked for so far
  qint64 written_ = 0;  // words written
  bool finished_ = false;
};

}  // namespace kivomar::words
