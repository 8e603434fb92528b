// The undo of the AI's changes on a long history, journals of several lengths in the same run: a
// history of 1,000,000 words (bench/large_history.h) that an AI client changed as the MCP server
// journals it, in an order of its own. A sixth of a journal's rows each name a word of the history
// that the AI pinned, marked known and looked up once more (three rows a word, spread over the
// whole history); the other half each bring a new word in. So a journal of R rows names 2R/3 words.
// The third journal is as long as the second, on the first one's words: the AI pinned and unpinned
// each of the history's words 84 times more.
//
//   ai_undo_rows_20000_*, ai_undo_rows_300000_*, ai_undo_rows_300000_same_words_*
//     _journal_rows, _words     the journal's rows and the words they name
//     _ms, _us_per_word         History::agent_undo of that journal (one run each, on a copy of
//                               the same history), and per word named
//     _peak_mb                  the highest resident memory during the undo above what the process
//                               held before it (VmHWM, reset before the undo)
//     _restored                 1 when every word is back as it was before the AI came (the words it
//                               brought in deleted, the others' pins, marks, lookups and times as
//                               before) and the journal is empty
//   ai_undo_per_word_ratio      the time per word of the 300,000-row journal over the 20,000-row one's
//   ai_undo_same_words_ratio    the same for the journal of 300,000 rows on the short one's words
//
// KIVOMAR_BENCH_HISTORY_WORDS sets the history's length (default 1,000,000). The histories are
// made in the temporary folder; making them is not timed.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>

#include "common/error.h"
#include "engine/history/history.h"
#include "ai_journal.h"
#include "large_history.h"
#include "stats.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kBench = "ai_undo_bench";

struct Run {
  double ms = 0;
  double peak_mb = 0;
  bool restored = false;
};

bool undo_run(const fs::path& base, const fs::path& dir, const bench::Journal& journal, Run& run) {
  const fs::path file = dir / "history-undone.db";
  fs::copy_file(base, file, fs::copy_options::overwrite_existing);
  std::string before;
  if (!bench::addAiChanges(file, journal, before)) return false;
  auto history = engine::history::History::open(file);
  if (!history) {
    std::fprintf(stderr, "%s: %s\n", kBench, common::error_text(history.error()).c_str());
    return false;
  }
  const double resident = bench::statusMb("VmRSS:");
  bench::resetPeakMemory();
  const auto t0 = bench::Clock::now();
  auto undone = (*history)->agent_undo(std::chrono::duration_cast<std::chrono::seconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count());
  run.ms = bench::ms_since(t0);
  run.peak_mb = bench::statusMb("VmHWM:") - resident;
  if (!undone) {
    std::fprintf(stderr, "%s: %s\n", kBench, common::error_text(undone.error()).c_str());
    return false;
  }
  history->reset();
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return false;
  run.restored = *undone == static_cast<uint64_t>(journal.rows()) && bench::scalarText(db, bench::kLiveState) == before &&
                 bench::scalarText(db, "SELECT count(*) FROM mcp_log") == "0";
  sqlite3_close(db);
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
  return true;
}

}  // namespace

int main() {
  const int words = bench::longHistoryWords();
  const fs::path dir = fs::temp_directory_path() / ("kv-ai-undo-bench-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path base = dir / "history.db";
  if (!bench::writeHistory(base, bench::longHistoryShape(words), kBench)) return 1;
  // A sixth of each journal's rows name words of the history, half name new words.
  struct Case {
    const char* name;
    bench::Journal journal;
  } cases[] = {
      {"ai_undo_rows_20000", {3'334, 9'998, 0}},
      {"ai_undo_rows_300000", {50'000, 150'000, 0}},
      // The short journal's words, the AI pinning and unpinning each of the history's 84 times more.
      {"ai_undo_rows_300000_same_words", {3'334, 9'942, 84}},
  };
  Run runs[std::size(cases)];
  bool restored = true;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    if (!undo_run(base, dir, c.journal, runs[i])) {
      fs::remove_all(dir);
      return 1;
    }
    std::printf("%s_journal_rows: %d\n", c.name, c.journal.rows());
    std::printf("%s_words: %d\n", c.name, c.journal.words());
    std::printf("%s_ms: %.0f\n", c.name, runs[i].ms);
    std::printf("%s_us_per_word: %.1f\n", c.name, 1000.0 * runs[i].ms / c.journal.words());
    std::printf("%s_peak_mb: %.1f\n", c.name, runs[i].peak_mb);
    std::printf("%s_restored: %d\n", c.name, runs[i].restored ? 1 : 0);
    restored = restored && runs[i].restored;
  }
  auto per_word = [&](size_t i) { return runs[i].ms / cases[i].journal.words(); };
  std::printf("ai_undo_per_word_ratio: %.2f\n", per_word(1) / per_word(0));
  std::printf("ai_undo_same_words_ratio: %.2f\n", per_word(2) / per_word(0));
  fs::remove_all(dir);
  return restored ? 0 : 1;
}
