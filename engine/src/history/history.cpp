// history.db: opening, schema and migrations, tombstone purge, and the lookup history.
#include "engine/history/history.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include <fmt/format.h>

#include "common/log.h"
#include "common/text.h"
#include "history/stored_keys.h"

namespace engine::history {

using common::Result;
using common::sql::Begin;
using common::sql::Database;

namespace {

constexpr std::string_view kTarget = "engine";

// The base table as the first version of the program created it; later columns come from the
// migrations below so that every database ends up with the same column order.
constexpr std::string_view kCreateHistory =
    "CREATE TABLE IF NOT EXISTS history ("
    "id INTEGER PRIMARY KEY, "
    "lang TEXT NOT NULL, "
    "word TEXT NOT NULL, "
    "reading TEXT NOT NULL DEFAULT '', "
    "gloss TEXT NOT NULL DEFAULT '', "
    "context TEXT NOT NULL DEFAULT '', "
    "level TEXT, "
    "count INTEGER NOT NULL DEFAULT 1, "
    "first_at INTEGER NOT NULL, "
    "last_at INTEGER NOT NULL, "
    "UNIQUE(lang, word, reading));"
    "CREATE INDEX IF NOT EXISTS idx_history_last ON history(last_at);";

constexpr std::string_view kSyncColumns =
    "ALTER TABLE history ADD COLUMN known_at INTEGER;"
    "ALTER TABLE history ADD COLUMN deleted_at INTEGER;"
    "ALTER TABLE history ADD COLUMN updated_at INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE history ADD COLUMN pending_count INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE history ADD COLUMN dirty INTEGER NOT NULL DEFAULT 0;"
    "UPDATE history SET pending_count = count, dirty = 1;";

constexpr std::string_view kSyncState =
    "CREATE INDEX IF NOT EXISTS idx_history_dirty ON history(dirty) WHERE dirty = 1;"
    "CREATE TABLE IF NOT EXISTS sync_state (key TEXT PRIMARY KEY, value TEXT NOT NULL);";

constexpr std::string_view kReviewTables =
    "CREATE TABLE IF NOT EXISTS review_log ("
    "id TEXT PRIMARY KEY, "
    "lang TEXT NOT NULL, "
    "word TEXT NOT NULL, "
    "reading TEXT NOT NULL, "
    "rating INTEGER NOT NULL, "
    "source TEXT NOT NULL, "
    "reviewed_at INTEGER NOT NULL, "
    "elapsed_ms INTEGER NOT NULL DEFAULT 0, "
    "device TEXT NOT NULL DEFAULT '', "
    "synced INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX IF NOT EXISTS idx_review_key ON review_log(lang, word, reading, reviewed_at);"
    "CREATE INDEX IF NOT EXISTS idx_review_unsynced ON review_log(synced) WHERE synced = 0;"
    "CREATE INDEX IF NOT EXISTS idx_review_at ON review_log(reviewed_at);"
    "CREATE TABLE IF NOT EXISTS card ("
    "lang TEXT NOT NULL, "
    "word TEXT NOT NULL, "
    "reading TEXT NOT NULL, "
    "stability REAL NOT NULL, "
    "difficulty REAL NOT NULL, "
    "last_review INTEGER NOT NULL, "
    "due INTEGER NOT NULL, "
    "reps INTEGER NOT NULL, "
    "lapses INTEGER NOT NULL, "
    "PRIMARY KEY (lang, word, reading));"
    "CREATE INDEX IF NOT EXISTS idx_card_due ON card(due);";

constexpr std::string_view kMcpLog =
    "CREATE TABLE IF NOT EXISTS mcp_log ("
    "id INTEGER PRIMARY KEY, "
    "at INTEGER NOT NULL, "
    "action TEXT NOT NULL, "
    "lang TEXT NOT NULL, "
    "word TEXT NOT NULL, "
    "reading TEXT NOT NULL, "
    "prev INTEGER);";

constexpr std::string_view kFolderColumns =
    "(id INTEGER PRIMARY KEY, "
    "uid TEXT NOT NULL UNIQUE, "
    "name TEXT NOT NULL, "
    "created_at INTEGER NOT NULL, "
    "updated_at INTEGER NOT NULL DEFAULT 0, "
    "deleted_at INTEGER, "
    "dirty INTEGER NOT NULL DEFAULT 0, "
    "merged_into TEXT)";

constexpr std::string_view kFolderWords =
    "CREATE TABLE IF NOT EXISTS folder_words ("
    "folder INTEGER NOT NULL, "
    "lang TEXT NOT NULL, "
    "word TEXT NOT NULL, "
    "reading TEXT NOT NULL, "
    "added_at INTEGER NOT NULL, "
    "updated_at INTEGER NOT NULL DEFAULT 0, "
    "removed_at INTEGER, "
    "dirty INTEGER NOT NULL DEFAULT 0, "
    "PRIMARY KEY (folder, lang, word, reading)) WITHOUT ROWID;";

// A lower-case UUID version 4 text, evaluated by SQLite once per row.
constexpr std::string_view kSqlUuid =
    "lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4' || substr(lower(hex(randomblob(2))), 2) "
    "|| '-' || substr('89ab', 1 + abs(random()) % 4, 1) || substr(lower(hex(randomblob(2))), 2) || '-' || "
    "lower(hex(randomblob(6)))";

constexpr std::string_view kFolderWordsSync =
    "ALTER TABLE folder_words ADD COLUMN updated_at INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE folder_words ADD COLUMN removed_at INTEGER;"
    "ALTER TABLE folder_words ADD COLUMN dirty INTEGER NOT NULL DEFAULT 0;"
    "UPDATE folder_words SET updated_at = added_at, dirty = 1;";

// The indexes the words window reads a long history through, both over the live words only and
// each in the order of one list (ties: the later row first): a search walks the first in order of
// the last lookup and tests its texts there, without reading the rows (their contexts and examples
// are most of the table); lists by count read the second in order, and the totals either.
constexpr std::string_view kListIndexes =
    "CREATE INDEX IF NOT EXISTS idx_history_search ON history(last_at, id, count, lang, word, reading, gloss) "
    "WHERE deleted_at IS NULL;"
    "CREATE INDEX IF NOT EXISTS idx_history_count ON history(count, last_at) WHERE deleted_at IS NULL;";

// Indexes that keep the work of a start, and of the popup's side list, in proportion to what they
// find rather than to the length of the history: the live pinned words in the order of the side
// list (newest pin first) with the columns it shows, the deletions and removals the purge looks for
// at every open, and the live words whose examples the start's backfill fills in.
//
// No migration drops an index: an earlier version, still running beside this one, may name its
// indexes in INDEXED BY (the live words' keys in idx_history_live, led by the language, and in
// idx_history_live_word, led by the word, for the folders' counts), and a statement that names an
// index that is gone fails. A file that has them keeps them; a file made here never gets them
// (an earlier version makes them when it opens the file).
constexpr std::string_view kBoundedIndexes =
    "CREATE INDEX IF NOT EXISTS idx_history_pinned ON history(pinned_at, id, lang, word, reading, gloss) "
    "WHERE deleted_at IS NULL AND pinned_at IS NOT NULL;"
    "CREATE INDEX IF NOT EXISTS idx_history_deleted ON history(deleted_at) WHERE deleted_at IS NOT NULL;"
    "CREATE INDEX IF NOT EXISTS idx_history_no_examples ON history(lang, word, reading) "
    "WHERE examples = '[]' AND deleted_at IS NULL;"
    "CREATE INDEX IF NOT EXISTS idx_folder_words_removed ON folder_words(removed_at) WHERE removed_at IS NOT NULL;"
    "CREATE INDEX IF NOT EXISTS idx_folders_deleted ON folders(deleted_at) WHERE deleted_at IS NOT NULL;";

// The two indexes the folders' counts of live words are read from, each holding every column the
// count reads (the column of its condition too: SQLite reads the row for it otherwise), both in the
// same order of the word's key: the memberships in use, and the live words. The count walks the
// first in order and looks each key up in the second, so the look-ups move forward through it and
// each of its pages is read from the file once, whatever the number of folders. The word leads, so
// a look-up tells the keys apart at their first column (the language would match in most of them).
// They serve where an index of the live words without the deletion time (idx_history_live_word,
// kept, see above) sent every look-up back to the table for it.
constexpr std::string_view kFolderCountIndexes =
    "CREATE INDEX IF NOT EXISTS idx_folder_words_live ON folder_words(word, reading, lang, folder, removed_at) "
    "WHERE removed_at IS NULL;"
    "CREATE INDEX IF NOT EXISTS idx_history_live_key ON history(word, reading, lang, deleted_at) "
    "WHERE deleted_at IS NULL;";

constexpr std::string_view kFolderIndexes =
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_folders_live_name ON folders(name) WHERE deleted_at IS NULL;"
    "CREATE INDEX IF NOT EXISTS idx_folders_dirty ON folders(dirty) WHERE dirty = 1;"
    "CREATE INDEX IF NOT EXISTS idx_folder_words_word ON folder_words(lang, word, reading);"
    "CREATE INDEX IF NOT EXISTS idx_folder_words_dirty ON folder_words(dirty) WHERE dirty = 1;";

Result<bool> column_exists(Database& db, std::string_view table, std::string_view column) {
  auto stmt = KV_TRY(db.prepare("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2"));
  KV_TRYV(stmt.bind_all(table, column));
  return stmt.step();
}

// Whether every one of the named tables and indexes exists.
Result<bool> objects_exist(Database& db, const std::vector<std::string_view>& names) {
  for (std::string_view name : names) {
    auto stmt = KV_TRY(db.prepare("SELECT 1 FROM sqlite_master WHERE name = ?1"));
    KV_TRYV(stmt.bind_all(name));
    if (!KV_TRY(stmt.step())) return false;
  }
  return true;
}

// Keeps two programs from migrating one file at the same time, and lets the second wait for the
// first while its migration takes long (a history of a million words takes many seconds, longer
// than any program waits for the database's write lock): an exclusive lock (flock) on a file beside
// the database, named after it with "-migration" appended. A program holds it from the first
// migration step it finds to do to the end of its migration, and removes the file before letting
// go; the system lets go of it when the program ends, however it ends. A program whose file needs
// nothing never takes it. The wait is bounded: a holder that is stopped or hung (a suspended AI
// client's server) must not keep a start waiting for ever, so past the limit the open fails and
// the program goes on without history.
class MigrationLock {
 public:
  MigrationLock(Database& db, const History::MigrationObserver& observer, std::shared_ptr<common::Clock> clock)
      : observer_(observer), clock_(std::move(clock)) {
    // SQLite's own name of the file (a "file:" URI is resolved); none for a database in memory.
    const char* file = sqlite3_db_filename(db.handle(), "main");
    if (file && *file) path_ = std::string(file) + "-migration";
  }
  MigrationLock(const MigrationLock&) = delete;
  MigrationLock& operator=(const MigrationLock&) = delete;
  ~MigrationLock() {
    if (fd_ < 0) return;
    ::unlink(path_.c_str());
    ::close(fd_);
  }

  // Takes the lock, once. While another program holds it, looks again every kPoll until
  // `observer.wait_limit` has passed on the clock (saying once in the log that it waits), then
  // fails naming the migration. Where the lock file cannot be made (a folder that cannot be written
  // to, a link in its place, which is never followed), the migration goes on under the database's
  // write lock alone.
  Result<void> take() {
    if (fd_ >= 0 || path_.empty()) return {};
    std::optional<common::Instant> deadline;
    while (true) {
      const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
      if (fd < 0) {
        if (errno == ELOOP)
          common::log::warn(kTarget, "{} is a symbolic link: migrating without it", path_);
        path_.clear();
        return {};
      }
      while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
          ::close(fd);
          path_.clear();
          return {};
        }
        if (!deadline) {
          deadline = clock_->now() + observer_.wait_limit;
          common::log::info(kTarget, "another program is migrating {} (it holds {}); waiting up to {} s for it",
                            path_.substr(0, path_.size() - kSuffix.size()), path_, seconds(observer_.wait_limit));
          if (observer_.waiting) observer_.waiting();
        }
        if (clock_->now() >= *deadline) {
          ::close(fd);
          return common::fail(fmt::format(
              "another program's migration of this file did not end within {} s (it holds {}); the history "
              "opens once that program has ended",
              seconds(observer_.wait_limit), path_));
        }
        std::this_thread::sleep_for(kPoll);
      }
      // The holder waited for removes the file before it lets go: the lock is then on a file no
      // other program will open, and is taken again on the file now in its place.
      struct stat held {}, named {};
      if (::fstat(fd, &held) != 0 || ::lstat(path_.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
          held.st_dev != named.st_dev) {
        ::close(fd);
        continue;
      }
      fd_ = fd;
      return {};
    }
  }

 private:
  static constexpr std::string_view kSuffix = "-migration";
  // How often a waiting open looks whether the holder has let go (real time; the limit is on the
  // clock).
  static constexpr std::chrono::milliseconds kPoll{50};

  static int64_t seconds(common::Duration d) { return std::chrono::duration_cast<std::chrono::seconds>(d).count(); }

  const History::MigrationObserver& observer_;
  std::shared_ptr<common::Clock> clock_;
  std::string path_;
  int fd_ = -1;
};

// Runs one migration step when `done` says the file lacks it, in its own write transaction: a
// failure part-way leaves the file as it was before the step, so the next open runs the step
// again. `done` is asked first without a lock, so an open that finds the step made takes no write
// lock (another program may hold it for a long while); again once the migration lock is held, so
// that a program that waited for another's migration finds the step made and takes no write lock
// either; and once more with the write lock held, so that two processes opening the file at once
// cannot both migrate it (a program of an earlier version takes no migration lock).
template <class Done, class Step>
Result<void> run_step(Database& db, MigrationLock& lock, const History::MigrationObserver& observer,
                      std::string_view what, Done&& done, Step&& step) {
  const std::string context = fmt::format("migrating history.db ({})", what);
  if (KV_TRY_CTX(done(), context)) return {};
  KV_TRYV_CTX(lock.take(), context);
  if (KV_TRY_CTX(done(), context)) return {};
  auto tx = KV_TRY_CTX(db.begin(Begin::Immediate), context);
  if (!KV_TRY_CTX(done(), context)) {
    KV_TRYV_CTX(step(), context);
    if (observer.in_step) observer.in_step(what);
  }
  KV_TRYV_CTX(tx.commit(), context);
  return {};
}

// Refuses files that are not a history database before anything is written to them: a file that
// SQLite cannot read, or a database that holds tables but no usable history table (another
// program's database). An empty database is a new history.
Result<void> check_is_history(Database& db) {
  std::vector<std::string> tables;
  {
    auto stmt = KV_TRY(db.prepare("SELECT name FROM sqlite_master WHERE type = 'table'"));
    while (KV_TRY(stmt.step())) tables.push_back(KV_TRY(stmt.text(0)));
  }
  if (tables.empty()) return {};
  if (std::find(tables.begin(), tables.end(), "history") == tables.end())
    return common::fail("the file is a database of another kind (no history table)");
  for (std::string_view column : {"id", "lang", "word", "reading", "gloss", "context", "level", "count", "first_at",
                                  "last_at"}) {
    if (!KV_TRY(column_exists(db, "history", column)))
      return common::fail(fmt::format("the file is a database of another kind (history has no column {})", column));
  }
  return {};
}

Result<void> migrate(Database& db, const History::MigrationObserver& observer, std::shared_ptr<common::Clock> clock) {
  auto have = [&](std::vector<std::string_view> names) { return [&db, names] { return objects_exist(db, names); }; };
  auto have_column = [&](std::string_view table, std::string_view column) {
    return [&db, table, column] { return column_exists(db, table, column); };
  };
  auto run = [&](std::string_view sql) { return [&db, sql]() -> Result<void> { return db.exec(sql); }; };
  const int64_t now = std::max<int64_t>(clock->wall_ms(), 0) / 1000;
  MigrationLock lock(db, observer, std::move(clock));
  auto migration_step = [&](std::string_view what, auto&& done, auto&& step) {
    return run_step(db, lock, observer, what, done, step);
  };
  KV_TRYV(migration_step("history table", have({"history", "idx_history_last"}), run(kCreateHistory)));
  KV_TRYV(migration_step("examples", have_column("history", "examples"),
                         run("ALTER TABLE history ADD COLUMN examples TEXT NOT NULL DEFAULT '[]'")));
  KV_TRYV(migration_step("pins", have_column("history", "pinned_at"),
                         run("ALTER TABLE history ADD COLUMN pinned_at INTEGER")));
  KV_TRYV(migration_step("sync columns", have_column("history", "dirty"), run(kSyncColumns)));
  KV_TRYV(migration_step("sync state", have({"idx_history_dirty", "sync_state"}), run(kSyncState)));
  KV_TRYV(migration_step("review tables",
                         have({"review_log", "idx_review_key", "idx_review_unsynced", "idx_review_at", "card",
                               "idx_card_due"}),
                         run(kReviewTables)));
  KV_TRYV(migration_step("AI-change journal", have({"mcp_log"}), run(kMcpLog)));
  // What an AI's recording replaced, so that its undo is exact; rows from before have none.
  KV_TRYV(migration_step("AI-change journal states", have_column("mcp_log", "replaced"),
                         run("ALTER TABLE mcp_log ADD COLUMN replaced TEXT")));
  const std::string create_folders = fmt::format("CREATE TABLE IF NOT EXISTS folders {};{}", kFolderColumns, kFolderWords);
  KV_TRYV(migration_step("folder tables", have({"folders", "folder_words"}), run(create_folders)));
  // First-version folders (id, name, created_at): rebuilt with a fresh uid per folder.
  const std::string rebuild_folders = fmt::format(
      "CREATE TABLE folders_v2 {};"
      "INSERT INTO folders_v2 (id, uid, name, created_at, updated_at, dirty) "
      "SELECT id, {}, name, created_at, created_at, 1 FROM folders;"
      "DROP TABLE folders;"
      "ALTER TABLE folders_v2 RENAME TO folders;",
      kFolderColumns, kSqlUuid);
  KV_TRYV(migration_step("folder ids", have_column("folders", "uid"), run(rebuild_folders)));
  KV_TRYV(migration_step("folder memberships", have_column("folder_words", "dirty"), run(kFolderWordsSync)));
  KV_TRYV(migration_step("folder indexes",
                         have({"idx_folders_live_name", "idx_folders_dirty", "idx_folder_words_word",
                               "idx_folder_words_dirty"}),
                         run(kFolderIndexes)));
  KV_TRYV(migration_step("list indexes", have({"idx_history_search", "idx_history_count"}), run(kListIndexes)));
  KV_TRYV(migration_step("pin, deletion, backfill and membership indexes",
                         have({"idx_history_pinned", "idx_history_deleted", "idx_history_no_examples",
                               "idx_folder_words_removed", "idx_folders_deleted"}),
                         run(kBoundedIndexes)));
  KV_TRYV(migration_step("folder count indexes", have({"idx_folder_words_live", "idx_history_live_key"}),
                         run(kFolderCountIndexes)));
  // Keys stored before the rule for keys, cleaned once by it (stored_keys.h). The file's
  // user_version says that they were: a mark in the file's header, where no reader of its tables
  // (an AI client's query among them) meets it.
  auto keys_cleaned = [&db]() -> Result<bool> {
    auto stmt = KV_TRY(db.prepare_uncached("PRAGMA user_version"));
    return KV_TRY(stmt.step()) && KV_TRY(stmt.int64(0)) >= kKeysCleanedVersion;
  };
  KV_TRYV(migration_step("keys", keys_cleaned, [&db, now]() -> Result<void> {
    KV_TRYV(clean_stored_keys(db, now));
    return db.exec(fmt::format("PRAGMA user_version = {}", kKeysCleanedVersion));
  }));
  return {};
}

// Removes tombstones older than the cutoff, but only those the cloud already has (dirty = 0): an
// unsynced deletion stays until a sync has carried it. Folders with updated_at 0 are placeholders
// of the sync and never purged here.
Result<void> purge_tombstones(Database& db, int64_t cutoff) {
  static constexpr std::string_view kStatements[] = {
      "DELETE FROM folder_words WHERE (lang, word, reading) IN ("
      "SELECT lang, word, reading FROM history WHERE deleted_at IS NOT NULL AND deleted_at < ?1 AND dirty = 0)",
      "DELETE FROM folder_words WHERE removed_at IS NOT NULL AND removed_at < ?1 AND dirty = 0",
      "DELETE FROM folder_words WHERE folder IN ("
      "SELECT id FROM folders WHERE deleted_at IS NOT NULL AND deleted_at < ?1 AND dirty = 0 AND updated_at > 0)",
      "DELETE FROM folders WHERE deleted_at IS NOT NULL AND deleted_at < ?1 AND dirty = 0 AND updated_at > 0",
      "DELETE FROM history WHERE deleted_at IS NOT NULL AND deleted_at < ?1 AND dirty = 0",
  };
  // Asked first without a lock: most opens find nothing to purge and then take no write lock.
  {
    auto due = KV_TRY(db.prepare(
        "SELECT EXISTS (SELECT 1 FROM history WHERE deleted_at IS NOT NULL AND deleted_at < ?1 AND dirty = 0) "
        "OR EXISTS (SELECT 1 FROM folder_words WHERE removed_at IS NOT NULL AND removed_at < ?1 AND dirty = 0) "
        "OR EXISTS (SELECT 1 FROM folders WHERE deleted_at IS NOT NULL AND deleted_at < ?1 AND dirty = 0 "
        "AND updated_at > 0)"));
    KV_TRYV(due.bind_all(cutoff));
    if (!KV_TRY(due.step()) || KV_TRY(due.int64(0)) == 0) return {};
  }
  auto tx = KV_TRY(db.begin(Begin::Immediate));
  for (auto sql : kStatements) {
    auto stmt = KV_TRY(db.prepare(sql));
    KV_TRYV(stmt.bind_all(cutoff));
    KV_TRYV(stmt.run());
  }
  return tx.commit();
}

bool is_busy(const common::Error& error) {
  const std::optional<int> code = error.sqlite_code();
  return code && (*code & 0xff) == SQLITE_BUSY;
}

// Switches the file to write-ahead logging. Changing the journal mode needs the file to itself;
// while another process is opening the same new file at that moment SQLite answers "database is
// locked" without waiting, so the switch is retried for as long as the busy timeout would wait.
Result<void> enable_wal(Database& db) {
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + milliseconds(5000);
  while (true) {
    auto mode = [&]() -> Result<std::string> {
      auto stmt = KV_TRY(db.prepare_uncached("PRAGMA journal_mode=WAL"));
      if (!KV_TRY(stmt.step())) return std::string();
      return stmt.text(0);
    }();
    if (mode && *mode == "wal") return {};
    const bool busy = !mode && is_busy(mode.error());
    if (!mode && !busy) return std::unexpected(std::move(mode).error());
    if (steady_clock::now() >= deadline) {
      if (!mode) return std::unexpected(std::move(mode).error());
      return common::fail(fmt::format("the journal mode stayed {}", *mode));
    }
    std::this_thread::sleep_for(milliseconds(10));
  }
}

// The LIKE pattern of a user query: trimmed, with "\", "%" and "_" escaped by "\", between "%".
std::string like_pattern(std::string_view query) {
  std::string out = "%";
  for (char c : common::trim_whitespace(query)) {
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  out += '%';
  return out;
}

constexpr std::string_view kItemColumns =
    "id, lang, word, reading, gloss, context, level, examples, count, first_at, last_at, pinned_at IS NOT NULL, "
    "known_at IS NOT NULL";

Result<HistoryItem> read_item(const common::sql::Statement& s) {
  HistoryItem item;
  item.id = KV_TRY(s.int64(0));
  item.lang = KV_TRY(s.text(1));
  item.word = KV_TRY(s.text(2));
  item.reading = KV_TRY(s.text(3));
  item.gloss = KV_TRY(s.text(4));
  item.context = KV_TRY(s.text(5));
  item.level = KV_TRY(s.opt_text(6));
  item.examples = parse_examples(KV_TRY(s.opt_text(7)).value_or(std::string()));
  item.count = KV_TRY(s.int64(8));
  item.first_at = KV_TRY(s.int64(9));
  item.last_at = KV_TRY(s.int64(10));
  item.pinned = KV_TRY(s.int64(11)) != 0;
  item.known = KV_TRY(s.int64(12)) != 0;
  return item;
}

// The live words of one folder, as a condition on history.id (?4 the folder): the folder's
// memberships lead, so a small folder of a long history is found without walking the history.
constexpr std::string_view kInFolder =
    "id IN (SELECT h.id FROM folder_words w JOIN history h "
    "ON h.lang = w.lang AND h.word = w.word AND h.reading = w.reading "
    "WHERE w.folder = ?4 AND w.removed_at IS NULL)";

// The live words of a language (?1, NULL for all) whose word, reading or gloss holds the query
// (?2, its LIKE pattern), optionally of a folder (?4); at most ?3, newest first or by count (then
// newest), of two words looked up in the same second the later row first.
Result<std::vector<HistoryItem>> run_list(Database& db, std::optional<int64_t> folder, std::string_view query,
                                          const std::optional<std::string>& lang, bool by_count, int64_t limit) {
  // A blank query matches every word: no text is tested.
  const bool search = !common::trim_whitespace(query).empty();
  std::string where = "deleted_at IS NULL AND (?1 IS NULL OR lang = ?1)";
  if (search) where += " AND (word LIKE ?2 ESCAPE '\\' OR reading LIKE ?2 ESCAPE '\\' OR gloss LIKE ?2 ESCAPE '\\')";
  if (folder) where += fmt::format(" AND {}", kInFolder);
  const std::string_view order = by_count ? "count DESC, last_at DESC, id DESC" : "last_at DESC, id DESC";
  std::string sql;
  if (search && !folder) {
    // The matching words are found in the search index alone, in either order; only the rows
    // listed are read whole.
    sql = fmt::format(
        "SELECT {0} FROM history WHERE id IN (SELECT id FROM history INDEXED BY idx_history_search WHERE {1} "
        "ORDER BY {2} LIMIT ?3) ORDER BY {2}",
        kItemColumns, where, order);
  } else {
    sql = fmt::format("SELECT {} FROM history WHERE {} ORDER BY {} LIMIT ?3", kItemColumns, where, order);
  }
  // The text varies per call, so it stays out of the statement cache.
  auto stmt = KV_TRY(db.prepare_uncached(sql));
  KV_TRYV(stmt.bind(1, lang));
  if (search) KV_TRYV(stmt.bind(2, like_pattern(query)));
  KV_TRYV(stmt.bind(3, limit));
  if (folder) KV_TRYV(stmt.bind(4, *folder));
  std::vector<HistoryItem> items;
  while (KV_TRY(stmt.step())) items.push_back(KV_TRY(read_item(stmt)));
  return items;
}

Result<void> read_sidebar(common::sql::Statement& stmt, std::vector<SidebarWord>& out) {
  while (KV_TRY(stmt.step())) {
    SidebarWord w;
    w.id = KV_TRY(stmt.int64(0));
    w.pinned = KV_TRY(stmt.int64(1)) != 0;
    w.lang = KV_TRY(stmt.text(2));
    w.word = KV_TRY(stmt.text(3));
    w.reading = KV_TRY(stmt.text(4));
    w.gloss = KV_TRY(stmt.text(5));
    out.push_back(std::move(w));
  }
  return {};
}

}  // namespace

// ---- open ----

History::History(std::filesystem::path path, std::unique_ptr<Database> db, std::shared_ptr<common::Clock> clock,
                 BusyObserver on_busy)
    : path_(std::move(path)), db_(std::move(db)), clock_(std::move(clock)), on_busy_(std::move(on_busy)) {}

int64_t History::now() const {
  int64_t t = clock_->wall_ms();
  return t < 0 ? 0 : t / 1000;
}

Result<std::shared_ptr<History>> History::open(const std::filesystem::path& path, std::shared_ptr<common::Clock> clock,
                                               BusyObserver on_busy, const MigrationObserver& migration) {
  if (!clock) clock = common::system_clock();
  const std::string shown = path.string();
  if (path.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
      return std::unexpected(common::Error::os(ec.value()).context(
          fmt::format("creating the folder {}", path.parent_path().string())));
    }
  }
  common::sql::OpenOptions options;
  options.mode = common::sql::OpenMode::ReadWriteCreate;
  options.busy_timeout_ms = 5000;
  options.wal = false;  // set below, once the file is known to be ours
  options.uri = true;
  options.on_busy = on_busy;
  auto db = KV_TRY_CTX(Database::open(shown, options), fmt::format("opening {}", shown));
  KV_TRYV_CTX(register_key_rule(*db), fmt::format("opening {}", shown));
  KV_TRYV_CTX(check_is_history(*db), fmt::format("opening {}: not a history database", shown));
  KV_TRYV_CTX(enable_wal(*db), fmt::format("opening {}: setting write-ahead logging", shown));
  KV_TRYV_CTX(db->exec("PRAGMA synchronous=NORMAL"), fmt::format("opening {}: setting synchronous mode", shown));
  KV_TRYV_CTX(migrate(*db, migration, clock), fmt::format("opening {}", shown));
  std::shared_ptr<History> history(new History(path, std::move(db), std::move(clock), std::move(on_busy)));
  const int64_t cutoff = history->now() - kTombstoneAge;
  if (auto purged = purge_tombstones(*history->db_, cutoff); !purged) {
    // Purging is housekeeping: a lock another program holds for longer than the wait must not keep
    // the history closed; the deletions go at a later open.
    if (!is_busy(purged.error()))
      return std::unexpected(std::move(purged).error().context(fmt::format("opening {}: purging old deletions", shown)));
    common::log::info(kTarget, "{}: old deletions are purged at a later open ({})", shown,
                      common::error_text(purged.error()));
  }
  return history;
}

// ---- lookup history ----

Result<std::optional<int64_t>> History::record_on(Database& db, const LookupRecord& record, int64_t now) {
  const std::string examples = examples_to_json(record.examples);
  std::optional<std::pair<int64_t, bool>> before;  // previous last_at, known or deleted
  std::optional<int64_t> live_last_at;
  {
    auto stmt = KV_TRY(db.prepare(
        "SELECT last_at, known_at IS NOT NULL OR deleted_at IS NOT NULL, deleted_at IS NULL FROM history "
        "WHERE lang = ?1 AND word = ?2 AND reading = ?3"));
    KV_TRYV(stmt.bind_all(record.lang, record.word, record.reading));
    if (KV_TRY(stmt.step())) {
      before.emplace(KV_TRY(stmt.int64(0)), KV_TRY(stmt.int64(1)) != 0);
      if (KV_TRY(stmt.int64(2)) != 0) live_last_at = before->first;
    }
  }
  {
    auto stmt = KV_TRY(db.prepare(
        "INSERT INTO history (lang, word, reading, gloss, context, level, examples, first_at, last_at, "
        "pending_count, dirty) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8, 1, 1) "
        "ON CONFLICT(lang, word, reading) DO UPDATE SET "
        "count = count + 1, "
        "pending_count = pending_count + 1, "
        "dirty = 1, "
        "deleted_at = NULL, "
        "last_at = MAX(last_at, excluded.last_at), "
        "gloss = CASE WHEN excluded.gloss = '' THEN gloss ELSE excluded.gloss END, "
        "level = COALESCE(excluded.level, level), "
        "examples = CASE WHEN excluded.examples = '[]' THEN examples ELSE excluded.examples END, "
        "context = CASE WHEN excluded.context = '' THEN context ELSE excluded.context END"));
    KV_TRYV(stmt.bind_all(record.lang, record.word, record.reading, record.gloss, common::one_line(record.context),
                          record.level, examples, now));
    KV_TRYV(stmt.run());
  }
  if (before && !before->second) {
    // Wide arithmetic: times come from outside and must not overflow the gap test.
    const __int128 gap = static_cast<__int128>(now) - before->first;
    if (gap >= kLookupReviewGap) KV_TRYV(review::log_lookup_review(db, record.lang, record.word, record.reading, now));
  }
  return live_last_at;
}

Result<LookupRecord> History::with_recordable_keys(const LookupRecord& record) {
  LookupRecord keyed = record;
  keyed.lang = KV_TRY(sync_store::recordable_key("lang", record.lang));
  keyed.word = KV_TRY(sync_store::recordable_key("word", record.word));
  keyed.reading = KV_TRY(sync_store::recordable_key("reading", record.reading));
  return keyed;
}

Result<void> History::record(const LookupRecord& record, int64_t now) {
  const LookupRecord keyed = KV_TRY(with_recordable_keys(record));
  std::lock_guard guard(mutex_);
  auto tx = KV_TRY(db_->begin(Begin::Immediate));
  KV_TRYV(record_on(*db_, keyed, now));
  return tx.commit();
}

Result<std::vector<HistoryItem>> History::list(std::string_view query, const std::optional<std::string>& lang,
                                               bool by_count, int64_t limit) {
  std::lock_guard guard(mutex_);
  return run_list(*db_, std::nullopt, query, lang, by_count, limit);
}

Result<std::vector<HistoryItem>> History::list_folder(int64_t folder, std::string_view query,
                                                      const std::optional<std::string>& lang, bool by_count,
                                                      int64_t limit) {
  std::lock_guard guard(mutex_);
  return run_list(*db_, folder, query, lang, by_count, limit);
}

namespace {

// `read` on a thread of its own, or, where no thread can be started, when its result is asked for.
template <class F>
auto start_apart(F read) -> std::future<decltype(read())> {
  try {
    return std::async(std::launch::async, read);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, read);
  }
}

}  // namespace

template <class T>
Result<T> History::read_apart(Result<T> (*read)(Database&)) {
  common::sql::OpenOptions options;
  options.mode = common::sql::OpenMode::ReadOnly;
  options.busy_timeout_ms = 5000;
  options.uri = true;
  options.on_busy = on_busy_;
  if (auto reader = Database::open(path_.string(), options)) return read(**reader);
  std::lock_guard guard(mutex_);
  return read(*db_);
}

Result<HistoryPage> History::page(std::optional<int64_t> folder, std::string_view query,
                                  const std::optional<std::string>& lang, bool by_count, int64_t limit) {
  // Started before the page is read, so the writes before this call are in what they read.
  auto totals = start_apart([this] { return read_apart(&History::read_totals); });
  auto folders = start_apart([this] { return read_apart(&History::read_folders); });
  HistoryPage page;
  {
    std::lock_guard guard(mutex_);
    page.items = KV_TRY(run_list(*db_, folder, query, lang, by_count, limit));
    std::vector<int64_t> ids;
    ids.reserve(page.items.size());
    for (const HistoryItem& item : page.items) ids.push_back(item.id);
    page.memberships = KV_TRY(read_memberships(*db_, ids));
  }
  page.totals = KV_TRY(totals.get());
  page.folders = KV_TRY(folders.get());
  return page;
}

Result<std::vector<int64_t>> History::list_ids(std::optional<int64_t> folder) {
  std::lock_guard guard(mutex_);
  auto stmt = KV_TRY(db_->prepare(folder ? fmt::format("SELECT id FROM history WHERE deleted_at IS NULL AND {} "
                                                       "ORDER BY last_at DESC, id DESC",
                                                       kInFolder)
                                         : std::string("SELECT id FROM history WHERE deleted_at IS NULL "
                                                       "ORDER BY last_at DESC, id DESC")));
  if (folder) KV_TRYV(stmt.bind(4, *folder));
  std::vector<int64_t> ids;
  while (KV_TRY(stmt.step())) ids.push_back(KV_TRY(stmt.int64(0)));
  return ids;
}

Result<std::vector<HistoryItem>> History::items(const std::vector<int64_t>& ids) {
  std::lock_guard guard(mutex_);
  auto stmt = KV_TRY(db_->prepare(fmt::format("SELECT {} FROM history WHERE id = ?1 AND deleted_at IS NULL", kItemColumns)));
  // One read transaction: the page is one state of the history.
  auto tx = KV_TRY(db_->begin(Begin::Deferred));
  std::vector<HistoryItem> items;
  items.reserve(ids.size());
  for (const int64_t id : ids) {
    KV_TRYV(stmt.bind(1, id));
    if (KV_TRY(stmt.step())) items.push_back(KV_TRY(read_item(stmt)));
    stmt.rewind();
  }
  KV_TRYV(tx.commit());
  return items;
}

Result<std::vector<SidebarWord>> History::sidebar_words(int64_t limit) {
  std::lock_guard guard(mutex_);
  std::vector<SidebarWord> out;
  {
    auto pinned = KV_TRY(db_->prepare(
        "SELECT id, pinned_at IS NOT NULL, lang, word, reading, gloss FROM history "
        "WHERE deleted_at IS NULL AND pinned_at IS NOT NULL ORDER BY pinned_at DESC, id DESC"));
    KV_TRYV(read_sidebar(pinned, out));
  }
  {
    auto recent = KV_TRY(db_->prepare(
        "SELECT id, pinned_at IS NOT NULL, lang, word, reading, gloss FROM history "
        "WHERE deleted_at IS NULL AND pinned_at IS NULL ORDER BY last_at DESC LIMIT ?1"));
    KV_TRYV(recent.bind_all(limit));
    KV_TRYV(read_sidebar(recent, out));
  }
  return out;
}

Result<Totals> History::totals() {
  std::lock_guard guard(mutex_);
  return read_totals(*db_);
}

Result<Totals> History::read_totals(Database& db) {
  auto stmt = KV_TRY(db.prepare("SELECT COUNT(*), COALESCE(SUM(count), 0) FROM history WHERE deleted_at IS NULL"));
  Totals t;
  if (KV_TRY(stmt.step())) {
    t.words = KV_TRY(stmt.int64(0));
    t.lookups = KV_TRY(stmt.int64(1));
  }
  return t;
}

Result<int64_t> History::live_words() {
  std::lock_guard guard(mutex_);
  // SQLite counts a whole table from its smallest index without reading the rows; the deleted ones
  // come from their own index. One read transaction, so both counts see the same history.
  auto tx = KV_TRY(db_->begin(Begin::Deferred));
  auto stmt = KV_TRY(db_->prepare(
      "SELECT (SELECT COUNT(*) FROM history) - (SELECT COUNT(*) FROM history WHERE deleted_at IS NOT NULL)"));
  const int64_t words = KV_TRY(stmt.step()) ? KV_TRY(stmt.int64(0)) : 0;
  KV_TRYV(tx.commit());
  return words;
}

Result<void> History::write_mark(Database& db, Mark mark, int64_t id, std::optional<int64_t> value, int64_t now) {
  auto stmt = KV_TRY(db.prepare(mark == Mark::Known
                                    ? "UPDATE history SET known_at = ?1, updated_at = ?2, dirty = 1 WHERE id = ?3"
                                    : "UPDATE history SET pinned_at = ?1, updated_at = ?2, dirty = 1 WHERE id = ?3"));
  KV_TRYV(stmt.bind_all(value, now, id));
  return stmt.run();
}

Result<void> History::soft_delete(Database& db, int64_t id, int64_t now) {
  auto stmt = KV_TRY(
      db.prepare("UPDATE history SET deleted_at = ?1, pinned_at = NULL, updated_at = ?1, dirty = 1 WHERE id = ?2"));
  KV_TRYV(stmt.bind_all(now, id));
  return stmt.run();
}

Result<void> History::set_pinned(int64_t id, bool pinned, int64_t now) {
  std::lock_guard guard(mutex_);
  return write_mark(*db_, Mark::Pinned, id, pinned ? std::optional<int64_t>(now) : std::nullopt, now);
}

Result<void> History::delete_word(int64_t id) {
  std::lock_guard guard(mutex_);
  return soft_delete(*db_, id, now());
}

Result<void> History::clear() {
  std::lock_guard guard(mutex_);
  auto stmt = KV_TRY(db_->prepare(
      "UPDATE history SET deleted_at = ?1, pinned_at = NULL, updated_at = ?1, dirty = 1 "
      "WHERE deleted_at IS NULL AND NOT EXISTS ("
      "SELECT 1 FROM folder_words w JOIN folders f ON f.id = w.folder AND f.deleted_at IS NULL "
      "WHERE w.removed_at IS NULL AND w.lang = history.lang AND w.word = history.word AND w.reading = history.reading)"));
  KV_TRYV(stmt.bind_all(now()));
  return stmt.run();
}

Result<int64_t> History::restore(const HistoryItem& item) {
  std::lock_guard guard(mutex_);
  Database& db = *db_;
  const int64_t t = now();
  {
    auto stmt = KV_TRY(db.prepare(
        "UPDATE history SET deleted_at = NULL, updated_at = ?1, dirty = 1, "
        "pinned_at = CASE WHEN ?5 THEN COALESCE(pinned_at, ?1) ELSE pinned_at END "
        "WHERE lang = ?2 AND word = ?3 AND reading = ?4"));
    KV_TRYV(stmt.bind_all(t, item.lang, item.word, item.reading, item.pinned));
    KV_TRYV(stmt.run());
  }
  if (db.changes() == 0) {
    auto stmt = KV_TRY(db.prepare(
        "INSERT INTO history (lang, word, reading, gloss, context, level, examples, count, first_at, last_at, "
        "pinned_at, known_at, updated_at, pending_count, dirty) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?8, 1)"));
    KV_TRYV(stmt.bind_all(item.lang, item.word, item.reading, item.gloss, item.context, item.level,
                          examples_to_json(item.examples), item.count, item.first_at, item.last_at,
                          item.pinned ? std::optional<int64_t>(t) : std::nullopt,
                          item.known ? std::optional<int64_t>(t) : std::nullopt, t));
    KV_TRYV(stmt.run());
  }
  auto stmt = KV_TRY(db.prepare("SELECT id FROM history WHERE lang = ?1 AND word = ?2 AND reading = ?3"));
  KV_TRYV(stmt.bind_all(item.lang, item.word, item.reading));
  if (!KV_TRY(stmt.step())) return common::fail("the restored word is missing from the history");
  return stmt.int64(0);
}

Result<void> History::update_details(int64_t id, std::string_view gloss, const std::vector<HistoryExample>& examples) {
  const std::string text = examples_to_json(examples);
  std::lock_guard guard(mutex_);
  auto stmt = KV_TRY(db_->prepare("UPDATE history SET gloss = ?1, examples = ?2 WHERE id = ?3"));
  KV_TRYV(stmt.bind_all(gloss, text, id));
  return stmt.run();
}

Result<std::vector<MissingExamples>> History::missing_examples() {
  std::lock_guard guard(mutex_);
  auto stmt = KV_TRY(db_->prepare(
      "SELECT id, lang, word, reading FROM history INDEXED BY idx_history_no_examples "
      "WHERE examples = '[]' AND lang != 'kanji' AND deleted_at IS NULL"));
  std::vector<MissingExamples> out;
  while (KV_TRY(stmt.step())) {
    MissingExamples m;
    m.id = KV_TRY(stmt.int64(0));
    m.lang = KV_TRY(stmt.text(1));
    m.word = KV_TRY(stmt.text(2));
    m.reading = KV_TRY(stmt.text(3));
    out.push_back(std::move(m));
  }
  return out;
}

// ---- review ----

Result<void> History::set_device_id(std::string_view id) {
  std::lock_guard guard(mutex_);
  auto stmt = KV_TRY(db_->prepare("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('device', ?1)"));
  KV_TRYV(stmt.bind_all(id));
  return stmt.run();
}

}  // namespace engine::history
