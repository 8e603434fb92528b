// The words window on a history of 1,000,000 words in 200 folders, on the real engine: a watchdog
// on the main thread's event loop while the pane opens, searches and exports the whole history to
// a CSV file, and the process's peak memory during the export.
//
//   words_large_history_words          words in the history (each folder holds 500 of them)
//   words_large_open_ms                opening the pane until its list shows
//   words_large_search_rare_ms         a search that matches few words, until its list shows
//   words_large_search_common_ms       a search that matches many, sorted by count
//   words_large_export_s               the whole history to the file, from the button's click
//   words_large_longest_block_ms       the longest time the event loop did not turn during the
//                                      searches and the export in the list (the watchdog's longest
//                                      wait)
//   words_large_search_longest_block_ms  the same during the searches alone
//   words_large_export_longest_block_ms  and during the export alone
//   words_large_rings_search_ms        a search in the rings view, until its rings show
//   words_large_rings_longest_block_ms the longest wait during it: the rings choose how many rings
//                                      they can draw on the main thread, which takes as long for a
//                                      few hundred words as for a million
//   words_large_export_peak_mb         the process's peak resident memory during the export
//   words_large_rss_before_export_mb   its resident memory just before
//
// The history file is written directly before the engine starts (in a private data folder; the
// first start imports the shipped dictionaries, which the bench waits for). The watchdog thread
// posts a call to the main thread every 5 ms and waits for it to run: the wait is how long the
// event loop was held up. Runs on Qt's offscreen platform unless QT_QPA_PLATFORM names another.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "event_loop_watchdog.h"
#include "frontend_bench.h"
#include "large_history.h"
#include "stats.h"
#include "toolkit/Fonts.h"
#include "words/HistoryPane.h"
#include "words/ReportBubble.h"
#include "words/WordsServices.h"
#include "words/WordsWindow.h"

namespace {

constexpr int kWords = 1'000'000;
constexpr int kFolders = 200;
constexpr int kWordsPerFolder = 500;

using bench::spinUntil;
using bench::Watchdog;
using bench::resetPeakMemory;
using bench::statusMb;
using frontend_bench::msSince;

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  if (!home.isValid()) return 1;
  auto dataDir = frontend_bench::privateDataFolder(home);
  if (!dataDir) return 1;
  if (!bench::writeHistory(*dataDir / "history.db", {kWords, kFolders, kWordsPerFolder, 0}, "words_large_history_bench"))
    return 1;

  QApplication app(argc, argv);
  kivomar::fonts::installApplicationFonts();
  if (!frontend_bench::startShippedEngine("words_large_history_bench")) return 1;
  std::printf("words_large_history_words: %d\n", kWords);

  using kivomar::words::HistoryWindowController;
  const QString csv = QDir(home.path()).filePath("history.csv");
  kivomar::words::wordsServices().savePanel = [csv](QWidget*, const QString&, const QString&) -> std::optional<QString> {
    return csv;
  };
  QObject beat;
  Watchdog watchdog(&beat);

  QElapsedTimer t;
  t.start();
  HistoryWindowController& pane = HistoryWindowController::shared();
  pane.show();
  spinUntil([&] { return !pane.reloading(); });
  std::printf("words_large_open_ms: %.0f\n", msSince(t));
  watchdog.reset();  // from here on: searching and exporting

  auto search = [&](const QString& text) {
    QElapsedTimer s;
    s.start();
    pane.search()->setText(text);
    pane.search()->report();
    spinUntil([&] { return !pane.reloading(); });
    return msSince(s);
  };
  std::printf("words_large_search_rare_ms: %.0f\n", search(QStringLiteral("zzq")));
  pane.sort()->choose(1);
  spinUntil([&] { return !pane.reloading(); });
  std::printf("words_large_search_common_ms: %.0f\n", search(QStringLiteral("time")));
  (void)search(QString());
  const double searchBlock = watchdog.longestMs();
  // The rings view: a search there lays the rings out anew on the main thread.
  pane.viewSwitch()->setSelectedSegment(1);
  pane.viewModeChanged();
  spinUntil([&] { return !pane.reloading(); });
  watchdog.reset();
  const double ringsSearch = search(QStringLiteral("time"));
  const double ringsBlock = watchdog.longestMs();
  pane.viewSwitch()->setSelectedSegment(0);
  pane.viewModeChanged();
  (void)search(QString());
  watchdog.reset();

  std::printf("words_large_rss_before_export_mb: %.0f\n", statusMb("VmRSS:"));
  resetPeakMemory();
  t.restart();
  pane.exportButton()->click();
  spinUntil([&] { return !pane.exporting(); });
  const double exportSeconds = msSince(t) / 1000;
  const double peak = statusMb("VmHWM:");
  std::printf("words_large_export_s: %.1f\n", exportSeconds);
  const double exportBlock = watchdog.longestMs();
  std::printf("words_large_longest_block_ms: %.0f\n", std::max(searchBlock, exportBlock));
  std::printf("words_large_search_longest_block_ms: %.0f\n", searchBlock);
  std::printf("words_large_export_longest_block_ms: %.0f\n", exportBlock);
  std::printf("words_large_rings_search_ms: %.0f\n", ringsSearch);
  std::printf("words_large_rings_longest_block_ms: %.0f\n", ringsBlock);
  std::printf("words_large_export_peak_mb: %.0f\n", peak);
  // The export's outcome is reported in the bubble beside the export button.
  std::fprintf(stderr, "%s\n", pane.report()->text().toUtf8().constData());
  const bool written = pane.report()->text().startsWith(QStringLiteral("已匯出 %1 ").arg(kWords));
  QFile::remove(csv);
  kivomar::words::wordsServices().savePanel = nullptr;
  return written ? 0 : 1;
}
