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
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/error.h"
#include "engine/history/history.h"
#include "large_history.h"
#include "stats.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kBench = "ai_undo_bench";

// The process's resident memory: the peak since the last reset, or now, in MiB.
double status_mb(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::atof(line.c_str() + std::string(field).size() + 1) / 1024.0;
  }
  return 0;
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

bool exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return true;
  std::fprintf(stderr, "%s: %s\n", kBench, error ? error : "?");
  sqlite3_free(error);
  return false;
}

std::string scalar_text(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(stmt, 0);
    out = text ? reinterpret_cast<const char*>(text) : "";
  }
  sqlite3_finalize(stmt);
  return out;
}

// What the undo must give back: the live words with their lookups, times and marks.
constexpr const char* kLiveState =
    "SELECT count(*) || ' ' || total(count) || ' ' || total(pending_count) || ' ' || total(last_at) || ' ' || "
    "total(ifnull(pinned_at, 0)) || ' ' || total(ifnull(known_at, 0)) FROM history WHERE deleted_at IS NULL";

// A journal as an AI client leaves it: `existing` words of the history, spread over it, each
// pinned, marked known and looked up once more, and then pinned and unpinned `toggles` times
// more; `added` new words brought in.
struct Journal {
  int existing = 0;
  int added = 0;
  int toggles = 0;
  int rows() const { return existing * (3 + toggles) + added; }
  int words() const { return existing + added; }
};

// Makes the AI's changes of `journal` on `file` as the MCP server makes them; the live state
// before them goes to `before`. False on failure.
bool add_ai_changes(const fs::path& file, const Journal& journal, std::string& before) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return false;
  before = scalar_text(db, kLiveState);
  const int64_t total = std::stoll(scalar_text(db, "SELECT count(*) FROM history"));
  const int64_t step = total / journal.existing;
  const int64_t at = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  auto t = [&](int k) { return std::to_string(at + k); };
  // After the first pin (t(1)), odd toggles unpin and even ones pin again.
  const std::string toggled = journal.toggles % 2 ? "NULL" : t(1);
  const std::string sql =
      "BEGIN;"
      "CREATE TEMP TABLE pick AS SELECT id, lang, word, reading, pinned_at, known_at, last_at FROM history "
      "WHERE id % " + std::to_string(step) + " = 0 LIMIT " + std::to_string(journal.existing) + ";"
      // The AI changes the words in an order of its own, not in the order the user met them.
      "CREATE TEMP TABLE shuffled AS SELECT * FROM pick ORDER BY (id * 7919) % 1000003;"
      "INSERT INTO mcp_log (at, action, lang, word, reading, prev) SELECT " + t(1) +
      ", 'pinned', lang, word, reading, pinned_at FROM shuffled;"
      "INSERT INTO mcp_log (at, action, lang, word, reading, prev) SELECT " + t(2) +
      ", 'known', lang, word, reading, known_at FROM shuffled;"
      "INSERT INTO mcp_log (at, action, lang, word, reading, prev) SELECT " + t(3) +
      ", 'repeat', lang, word, reading, last_at FROM shuffled;"
      "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " + std::to_string(journal.toggles) +
      ") INSERT INTO mcp_log (at, action, lang, word, reading, prev) SELECT " + t(4) +
      " + i, 'pinned', lang, word, reading, CASE WHEN i % 2 THEN " + t(1) + " END FROM k, shuffled "
      "WHERE " + std::to_string(journal.toggles) + " > 0 ORDER BY i;"
      "UPDATE history SET pinned_at = " + toggled + ", known_at = " + t(2) +
      ", count = count + 1, pending_count = pending_count + 1, last_at = " + t(3) +
      ", dirty = 1 WHERE id IN (SELECT id FROM pick);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(journal.added) +
      ") INSERT INTO history (lang, word, reading, gloss, first_at, last_at, pending_count, dirty) "
      "SELECT 'ja', '新語' || i, '', 'a new word', " + t(4) + ", " + t(4) + ", 1, 1 FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(journal.added) +
      ") INSERT INTO mcp_log (at, action, lang, word, reading, prev, replaced) "
      "SELECT " + t(4) + ", 'add', 'ja', '新語' || i, '', 1, '{\"row\":\"absent\"}' FROM n;"
      "COMMIT;";
  const bool made = exec(db, sql);
  const bool complete = made && std::stoll(scalar_text(db, "SELECT count(*) FROM mcp_log")) == journal.rows();
  sqlite3_close(db);
  return complete;
}

struct Run {
  double ms = 0;
  double peak_mb = 0;
  bool restored = false;
};

bool undo_run(const fs::path& base, const fs::path& dir, const Journal& journal, Run& run) {
  const fs::path file = dir / "history-undone.db";
  fs::copy_file(base, file, fs::copy_options::overwrite_existing);
  std::string before;
  if (!add_ai_changes(file, journal, before)) return false;
  auto history = engine::history::History::open(file);
  if (!history) {
    std::fprintf(stderr, "%s: %s\n", kBench, common::error_text(history.error()).c_str());
    return false;
  }
  const double resident = status_mb("VmRSS:");
  reset_peak();
  const auto t0 = bench::Clock::now();
  auto undone = (*history)->agent_undo(std::chrono::duration_cast<std::chrono::seconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count());
  run.ms = bench::ms_since(t0);
  run.peak_mb = status_mb("VmHWM:") - resident;
  if (!undone) {
    std::fprintf(stderr, "%s: %s\n", kBench, common::error_text(undone.error()).c_str());
    return false;
  }
  history->reset();
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return false;
  run.restored = *undone == static_cast<uint64_t>(journal.rows()) && scalar_text(db, kLiveState) == before &&
                 scalar_text(db, "SELECT count(*) FROM mcp_log") == "0";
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
    Journal journal;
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
