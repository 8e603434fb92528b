// The settings window's undo of the AI's changes on the real engine, with a watchdog on the main
// thread's event loop: a history of 1,000,000 words (bench/large_history.h) and a journal of
// 300,000 rows naming 200,000 of its words (bench/ai_journal.h), written before the engine starts;
// the page AI 連接 shown, its undo pressed twice, until the page shows the count undone.
//
//   settings_ai_undo_journal_rows      the journal's rows, as the page counts them before the undo
//   settings_ai_undo_ms                from the second press until the page shows "已復原 … 筆"
//   settings_ai_undo_longest_block_ms  the longest time the event loop did not turn meanwhile (the
//                                      watchdog's longest wait: it posts a call to the main thread
//                                      every 5 ms and waits for it to run)
//   settings_ai_undo_restored          1 when every word is back as it was before the AI came and
//                                      the page shows every row undone
//
// KIVOMAR_BENCH_HISTORY_WORDS sets the history's length (default 1,000,000). The data folder is a
// private one; the first start imports the shipped dictionaries, which the bench waits for. Runs on
// Qt's offscreen platform unless QT_QPA_PLATFORM names another.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QThreadPool>

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "ai_journal.h"
#include "event_loop_watchdog.h"
#include "frontend_bench.h"
#include "large_history.h"
#include "settings/SettingsWindow.h"
#include "toolkit/Fonts.h"
#include "toolkit/ThemedControls.h"

namespace {

constexpr const char* kBench = "settings_ai_undo_bench";

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  if (!home.isValid()) return 1;
  auto dataDir = frontend_bench::privateDataFolder(home);
  if (!dataDir) return 1;
  const std::filesystem::path file = *dataDir / "history.db";
  const int words = bench::longHistoryWords();
  const bench::Journal journal{50'000, 150'000, 0};
  std::string before;
  if (!bench::writeHistory(file, bench::longHistoryShape(words), kBench) || !bench::addAiChanges(file, journal, before))
    return 1;

  QApplication app(argc, argv);
  kivomar::fonts::installApplicationFonts();
  if (!frontend_bench::startShippedEngine(kBench)) return 1;
  // The start's own work (the history's backfill, the first sync check) is over before measuring.
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();

  using kivomar::settings::SettingsWindowController;
  SettingsWindowController& settings = SettingsWindowController::shared();
  settings.show();
  settings.selectSettingsPage(settings.pageIndex(QStringLiteral("AI 連接")));
  QCoreApplication::processEvents();
  const QString counted = settings.mcpChanges->text();
  std::printf("settings_ai_undo_journal_rows: %s\n", counted.section(QLatin1Char(' '), 2, 2).toUtf8().constData());

  QObject beat;
  bench::Watchdog watchdog(&beat);
  settings.mcpUndo->click();
  QCoreApplication::processEvents();
  watchdog.reset();
  QElapsedTimer t;
  t.start();
  settings.mcpUndo->click();
  const QString done = QStringLiteral("已復原 ");
  bench::spinUntil([&] { return settings.mcpChanges->text().startsWith(done) || t.elapsed() > 600'000; });
  const double undoMs = frontend_bench::msSince(t);
  // A few turns more, so that a call the watchdog posted while the loop was held up is answered.
  QElapsedTimer after;
  after.start();
  bench::spinUntil([&] { return after.elapsed() > 50; });
  const double longest = watchdog.longestMs();
  std::printf("settings_ai_undo_ms: %.0f\n", undoMs);
  std::printf("settings_ai_undo_longest_block_ms: %.0f\n", longest);

  sqlite3* db = nullptr;
  bool restored = false;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    restored = bench::scalarText(db, bench::kLiveState) == before &&
               settings.mcpChanges->text() == done + QString::number(journal.rows()) + QStringLiteral(" 筆");
  }
  sqlite3_close(db);
  std::printf("settings_ai_undo_restored: %d\n", restored ? 1 : 0);
  std::fflush(stdout);
  std::_Exit(restored ? 0 : 1);  // the engine's threads are never joined
}
