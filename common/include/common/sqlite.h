// A small SQLite wrapper: connections, cached statements, typed column reads and transactions.
//
// `Database` owns one connection (opened with explicit flags, a busy timeout and the pragmas the
// caller asks for) and a bounded cache of prepared statements keyed by their SQL text. `prepare`
// hands out a `Statement` borrowed from that cache; when the handle is dropped the statement is
// reset, its bindings cleared, and it goes back to the cache (the least recently used idle
// statement is finalised when the cache is over its bound). Every outside value is bound as a
// parameter, never spliced into SQL.
//
// Column reads are typed: reading text where the column holds an integer is an error that names
// the column, never a silent conversion (but an integer may be read as a double).
//
// Threading: a Database and its statements belong to one thread at a time; callers that share a
// connection hold their own lock around every use. A Database must outlive its statements.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace common::sql {

enum class OpenMode { ReadOnly, ReadWrite, ReadWriteCreate };

struct OpenOptions {
  OpenMode mode = OpenMode::ReadWriteCreate;
  int busy_timeout_ms = 5000;
  bool wal = false;                // journal_mode=WAL and synchronous=NORMAL
  bool foreign_keys = false;       // foreign_keys=ON
  size_t statement_cache = 64;     // idle statements kept per connection
  bool uri = false;                // the path is a "file:" URI
  // Called on the waiting thread each time a statement starts waiting for a lock another
  // connection holds; the wait itself is the busy timeout's, as without it.
  std::function<void()> on_busy;
};

// Why the file at `path` cannot be written: EACCES, EPERM or EROFS, or 0 when it can be written or
// is not there.
using WriteCheck = int (*)(const char* path);
// The check a failed write makes of the database's files (below): the system's answer (access(2))
// unless a test put another in its place. Returns the check it replaced.
WriteCheck set_write_check(WriteCheck check);

// The error of a call on `db` that failed with `code` and `message`. A write that the system
// refused through a file opened before it became read-only or immutable (chmod, chattr +i, a file
// system remounted read-only) reaches SQLite as a failed write, which it reports as a failing disk
// does ("disk I/O error"): after an I/O error of a write, the database file and its journals are
// checked, and the first that cannot be written is named: "disk I/O error (/path/history.db
// cannot be written: Operation not permitted)".
Error sqlite_error(sqlite3* db, int code, std::string message);

// A blob parameter or value.
struct Blob {
  std::span<const uint8_t> bytes;
};

// A text parameter that SQLite reads where it lies instead of copying it, for bulk writes that
// bind every parameter of every row: the bytes must stay alive and unchanged until the parameter
// is bound again, the bindings are cleared (`reset`) or the statement is dropped.
struct BorrowedText {
  std::string_view text;
};

class Database;

// A prepared statement. Obtained from `Database::prepare` (cached) or `prepare_uncached`.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  ~Statement();

  // Parameters are numbered from 1.
  Result<void> bind(int index, std::nullptr_t);
  Result<void> bind(int index, int64_t value);
  Result<void> bind(int index, int value) { return bind(index, int64_t{value}); }
  Result<void> bind(int index, bool value) { return bind(index, int64_t{value}); }
  Result<void> bind(int index, double value);
  Result<void> bind(int index, std::string_view text);
  Result<void> bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  Result<void> bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Result<void> bind(int index, Blob blob);
  Result<void> bind(int index, BorrowedText text);
  template <class T>
  Result<void> bind(int index, const std::optional<T>& value) {
    if (!value) return bind(index, nullptr);
    return bind(index, *value);
  }
  // Binds every argument in order from parameter 1.
  template <class... A>
  Result<void> bind_all(const A&... args) {
    int index = 0;
    Result<void> r;
    ((r = r ? bind(++index, args) : r), ...);
    return r;
  }

  // Steps once: true when a row is ready, false when done.
  Result<bool> step();
  // Steps to the end, ignoring rows.
  Result<void> run();
  // Clears the cursor and the bindings so the statement can be used again.
  void reset();
  // Clears the cursor only, for a statement whose parameters are all bound again before its next
  // step (bound values are not released row by row).
  void rewind();

  int column_count() const;
  std::string column_name(int col) const;
  bool is_null(int col) const;
  Result<int64_t> int64(int col) const;
  Result<std::optional<int64_t>> opt_int64(int col) const;
  Result<double> real(int col) const;  // an integer column reads as a double too
  Result<std::optional<double>> opt_real(int col) const;
  Result<std::string> text(int col) const;
  Result<std::optional<std::string>> opt_text(int col) const;
  // The same as views into the row, valid until the statement steps again or is reset.
  Result<std::string_view> text_view(int col) const;
  Result<std::optional<std::string_view>> opt_text_view(int col) const;
  Result<std::vector<uint8_t>> blob(int col) const;  // a text column reads as its bytes too
  Result<std::optional<std::vector<uint8_t>>> opt_blob(int col) const;

  sqlite3_stmt* handle() const { return stmt_; }

 private:
  friend class Database;
  Statement(sqlite3_stmt* stmt, Database* owner, std::string sql);
  Error error() const;
  Error type_error(int col, const char* expected) const;

  sqlite3_stmt* stmt_ = nullptr;
  Database* owner_ = nullptr;  // set when the statement returns to the cache
  std::string sql_;
};

enum class Begin { Deferred, Immediate };

// Rolls back on destruction unless committed.
class Transaction {
 public:
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();
  Result<void> commit();
  Result<void> rollback();

 private:
  friend class Database;
  explicit Transaction(Database* db) : db_(db) {}
  Database* db_;
};

class Database {
 public:
  static Result<std::unique_ptr<Database>> open(const std::string& path, const OpenOptions& options = {});
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs one or more statements without results.
  Result<void> exec(std::string_view sql);
  // A statement from the cache (prepared on a miss).
  Result<Statement> prepare(std::string_view sql);
  // A statement outside the cache, finalised when dropped.
  Result<Statement> prepare_uncached(std::string_view sql);

  Result<Transaction> begin(Begin kind = Begin::Deferred);

  // Whether `table` has a column named `column` (through pragma_table_info).
  Result<bool> has_column(std::string_view table, std::string_view column);
  // Whether a table of that name exists.
  Result<bool> has_table(std::string_view table);

  // A number that moves with every commit to the main database, made through this connection or
  // any other (another connection's commit is noticed when this one next starts reading). Equal
  // values before and after mean nothing changed in between.
  uint32_t data_version() const;

  int64_t last_insert_rowid() const;
  int64_t changes() const;
  size_t cached_statements() const { return idle_.size(); }
  sqlite3* handle() const { return db_; }
  const std::string& path() const { return path_; }

  // The error of the connection's last failed call.
  Error last_error() const;

 private:
  friend class Statement;
  friend class Transaction;
  Database(sqlite3* db, std::string path, size_t cache_capacity);
  // The busy handler that waits as SQLite's busy timeout does and tells `on_busy_` first.
  static int busy_wait(void* self, int attempts);
  // Runs one statement without results through the statement cache, so a transaction's BEGIN and
  // COMMIT are not parsed again every time.
  Result<void> run_cached(std::string_view sql);
  void give_back(sqlite3_stmt* stmt, std::string sql);

  sqlite3* db_;
  std::string path_;
  size_t capacity_;
  int busy_timeout_ms_ = 0;
  std::function<void()> on_busy_;
  struct Idle {
    std::string sql;
    sqlite3_stmt* stmt;
  };
  std::list<Idle> idle_;  // most recently used first
  std::unordered_multimap<std::string, std::list<Idle>::iterator> index_;
};

}  // namespace common::sql
