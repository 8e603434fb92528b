// Opening a long history of an old version, and a second program opening it meanwhile: a history
// of 1,000,000 words (bench/large_history.h) turned into a file of the version before the sync
// columns and the list indexes (so its open adds the columns, marks every word for the sync and
// builds every index the lists, the purge, the backfill and the folders' counts read), opened by
// one History while a second History opens the same file a second later, as an application
// started beside a `--call`, or the AI server, would.
//
//   history_migration_words           the history's words
//   history_migration_first_open_ms   the first open, its migration included
//   history_migration_longest_step_ms the longest of its migration's steps, each of which holds the
//                                     database's write lock from its start to its end (measured from
//                                     the end of the step before)
//   history_migration_second_open_ms  the second open, from its start a second after the first's
//   history_migration_second_opened   1 when the second open gave a History, 0 when it failed
//                                     (its error then follows on standard error)
//   history_migration_second_sees_it  1 when the second History reads the migrated file (every
//                                     word marked for the sync)
//
// Then the start after an update to the version that cleans the keys stored before the rule for
// keys, on the same file as the version before left it (every other migration made): once with no
// key to clean (every key is read through), once where a thousandth of the words have a twin
// holding a U+200B, as imported headwords and web pages gave them, each merged into its word.
//
//   history_migration_keys_read_open_ms  the open that finds no key to clean
//   history_migration_keys_twins         the twins
//   history_migration_keys_open_ms       the open that merges them
//   history_migration_keys_step_ms       that open up to the end of its cleaning, which holds the
//                                        database's write lock
//   history_migration_keys_merged        1 when every twin was merged into its word
//
// KIVOMAR_BENCH_HISTORY_WORDS sets the history's length (default 1,000,000). The file is made in
// the temporary folder; making it is not timed.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "common/error.h"
#include "engine/history/history.h"
#include "large_history.h"
#include "stats.h"

namespace fs = std::filesystem;
using engine::history::History;

namespace {

constexpr const char* kBench = "history_migration_bench";

// Turns a file of this version into one of the version before the sync columns: every index but
// the first one and the sync columns go.
bool make_old(const fs::path& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return false;
  std::string drops;
  {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                       "AND name != 'idx_history_last'",
                       -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW)
      drops += std::string("DROP INDEX ") + reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)) + ";";
    sqlite3_finalize(stmt);
  }
  char* error = nullptr;
  const std::string sql = drops +
                          "ALTER TABLE history DROP COLUMN dirty; ALTER TABLE history DROP COLUMN pending_count;"
                          "ALTER TABLE history DROP COLUMN updated_at; ALTER TABLE history DROP COLUMN deleted_at;"
                          "ALTER TABLE history DROP COLUMN known_at; VACUUM;";
  const bool made = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
  if (!made) std::fprintf(stderr, "%s: %s\n", kBench, error ? error : "?");
  sqlite3_free(error);
  sqlite3_close(db);
  return made;
}

// Gives the file the version before the cleaning of keys and, when `every` is not 0, a twin
// holding a U+200B to every `every`th word; the number of twins, -1 on a failure.
int add_twins(const fs::path& file, int every) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return -1;
  char* error = nullptr;
  std::string sql = "PRAGMA user_version = 0;";
  if (every > 0)
    sql += "INSERT INTO history (lang, word, reading, gloss, context, examples, count, first_at, last_at) "
           "SELECT lang, word || char(8203), reading, gloss, context, examples, 1, first_at, last_at "
           "FROM history WHERE id % " + std::to_string(every) + " = 0;";
  const bool made = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
  if (!made) std::fprintf(stderr, "%s: %s\n", kBench, error ? error : "?");
  sqlite3_free(error);
  const int twins = made ? (every > 0 ? sqlite3_changes(db) : 0) : -1;
  sqlite3_close(db);
  return twins;
}

}  // namespace

int main() {
  const int words = bench::longHistoryWords();
  const fs::path dir = fs::temp_directory_path() / ("kv-migration-bench-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "history.db";
  if (!bench::writeHistory(file, bench::longHistoryShape(words), kBench) || !make_old(file)) {
    fs::remove_all(dir);
    return 1;
  }
  common::Result<std::shared_ptr<History>> first = common::fail("not opened");
  double first_ms = 0;
  double longest_step_ms = 0;
  const auto t0 = bench::Clock::now();
  std::thread first_open([&] {
    auto step_start = bench::Clock::now();
    History::MigrationObserver steps;
    steps.in_step = [&](std::string_view) {
      longest_step_ms = std::max(longest_step_ms, bench::ms_since(step_start));
      step_start = bench::Clock::now();
    };
    first = History::open(file, common::system_clock(), {}, steps);
    first_ms = bench::ms_since(t0);
  });
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const auto t1 = bench::Clock::now();
  auto second = History::open(file);
  const double second_ms = bench::ms_since(t1);
  first_open.join();
  if (!first) std::fprintf(stderr, "%s: first open: %s\n", kBench, common::error_text(first.error()).c_str());
  if (!second) std::fprintf(stderr, "%s: second open: %s\n", kBench, common::error_text(second.error()).c_str());
  bool sees = false;
  if (second) {
    auto totals = (*second)->totals();
    auto pending = (*second)->sync_pending();
    sees = totals && totals->words == words && pending && *pending;
  }
  std::printf("history_migration_words: %d\n", words);
  std::printf("history_migration_first_open_ms: %.0f\n", first_ms);
  std::printf("history_migration_longest_step_ms: %.0f\n", longest_step_ms);
  std::printf("history_migration_second_open_ms: %.0f\n", second_ms);
  std::printf("history_migration_second_opened: %d\n", second ? 1 : 0);
  std::printf("history_migration_second_sees_it: %d\n", sees ? 1 : 0);
  const bool first_opened = first.has_value();
  first = common::fail("closed");
  second = common::fail("closed");

  double read_open_ms = -1;
  if (add_twins(file, 0) == 0) {
    const auto t = bench::Clock::now();
    auto read = History::open(file);
    read_open_ms = bench::ms_since(t);
    if (!read)
      std::fprintf(stderr, "%s: open with no key to clean: %s\n", kBench, common::error_text(read.error()).c_str());
  }
  const int twins = add_twins(file, 1000);
  double keys_step_ms = 0;
  History::MigrationObserver steps;
  const auto t2 = bench::Clock::now();
  steps.in_step = [&](std::string_view what) {
    if (what == "keys") keys_step_ms = bench::ms_since(t2);
  };
  auto cleaned = History::open(file, common::system_clock(), {}, steps);
  const double keys_open_ms = bench::ms_since(t2);
  if (!cleaned)
    std::fprintf(stderr, "%s: open after the update: %s\n", kBench, common::error_text(cleaned.error()).c_str());
  bool merged = false;
  if (cleaned) {
    auto totals = (*cleaned)->totals();
    merged = twins > 0 && totals && totals->words == words;
  }
  std::printf("history_migration_keys_read_open_ms: %.0f\n", read_open_ms);
  std::printf("history_migration_keys_twins: %d\n", twins);
  std::printf("history_migration_keys_open_ms: %.0f\n", keys_open_ms);
  std::printf("history_migration_keys_step_ms: %.0f\n", keys_step_ms);
  std::printf("history_migration_keys_merged: %d\n", merged ? 1 : 0);
  cleaned = common::fail("closed");
  fs::remove_all(dir);
  return first_opened && sees && merged ? 0 : 1;
}
