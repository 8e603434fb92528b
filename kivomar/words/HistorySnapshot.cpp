/*
 * Builds a snapshot kind whose target passes its text argument to `showHistorySnapshot`, ignoring
 * the JSON.
 */
#include "words/HistorySnapshot.h"

#include "words/WordsWindow.h"

namespace kivomar::words {

SnapshotKind historySnapshotKind() {
  SnapshotKind kind;
  kind.target = [](const QString& arg, const QJsonObject&) { return showHistorySnapshot(arg); };
  return kind;
}

}  // namespace kivomar::words
