/*
 * Wraps SQLite connections, prepared statements and transactions in owning types that hand
 * failures back as Result values. `Database::prepare` lends out a Statement, reusing an idle one
 * with the same SQL, and the Statement's destructor returns it to the cache. A Transaction
 * likewise rolls back when dropped without a commit. Both keep a plain pointer to their Database,
 * which must therefore outlive them.
 */
#include "common/sqlite.h"

#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

namespace common::sql {

// ---- Errors ----

namespace {

// Returns an errno only for a missing permission or a read-only file system. Other failures count
// as 0: a "-wal" file that doesn't exist (ENOENT), for example, says nothing about why a write
// failed.
int system_write_check(const char* path) {
  if (::access(path, W_OK) == 0) return 0;
  const int error = errno;
  return error == EACCES || error == EPERM || error == EROFS ? error : 0;
}

// Atomic because connections on several threads may read it while it is being replaced.
std::atomic<WriteCheck> write_check{&system_write_check};

// The I/O errors of writing a file (not of reading, locking or mapping one).
bool write_failed(int code) {
  // These are extended codes; the plain SQLITE_IOERR falls to the default, so callers must pass
  // the extended one.
  switch (code) {
    case SQLITE_IOERR_WRITE:
    case SQLITE_IOERR_FSYNC:
    case SQLITE_IOERR_DIR_FSYNC:
    case SQLITE_IOERR_TRUNCATE:
    case SQLITE_IOERR_DELETE:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Returns the check that was in place, so a caller can put it back; null restores the system one.
WriteCheck set_write_check(WriteCheck check) { return write_check.exchange(check ? check : &system_write_check); }

// For a failed write, adds to the message the first of the database, its WAL and its rollback
// journal that the check reports as not writable. Other codes keep their message as it is.
Error sqlite_error(sqlite3* db, int code, std::string message) {
  const char* main = db && write_failed(code) ? sqlite3_db_filename(db, "main") : nullptr;
  // The name is null or empty for an in-memory or temporary database, which has no file to check.
  if (main && *main) {
    const WriteCheck check = write_check.load();
    for (const char* suffix : {"", "-wal", "-journal"}) {
      const std::string file = std::string(main) + suffix;
      if (const int error = check(file.c_str())) {
        message += fmt::format(" ({} cannot be written: {})", file, std::generic_category().message(error));
        break;
      }
    }
  }
  return Error::sqlite(code, std::move(message));
}

// ---- Statement ----

Statement::Statement(sqlite3_stmt* stmt, Database* owner, std::string sql)
    : stmt_(stmt), owner_(owner), sql_(std::move(sql)) {}

Statement::Statement(Statement&& o) noexcept
    : stmt_(std::exchange(o.stmt_, nullptr)), owner_(std::exchange(o.owner_, nullptr)), sql_(std::move(o.sql_)) {}

// Destroys the old value and builds the new one in the same place, so the old statement goes back
// to its cache or is finalized first. The self-check matters: without it the object would be moved
// from after its own destruction.
Statement& Statement::operator=(Statement&& o) noexcept {
  if (this != &o) {
    this->~Statement();
    new (this) Statement(std::move(o));
  }
  return *this;
}

// A moved-from Statement has a null `stmt_` and does nothing here.
Statement::~Statement() {
  if (!stmt_) return;
  // Reset comes before the return to the cache: a statement left in the middle of its rows would
  // keep its read transaction open, and old bindings would show up in the next use.
  if (owner_) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    owner_->give_back(stmt_, std::move(sql_));
  } else {
    sqlite3_finalize(stmt_);
  }
}

Error Statement::error() const {
  sqlite3* db = sqlite3_db_handle(stmt_);
  return sqlite_error(db, sqlite3_extended_errcode(db), sqlite3_errmsg(db));
}

// Reads the message from the connection, so it must run right after the failed bind, before
// another SQLite call replaces it.
static std::unexpected<Error> bind_result(int rc, sqlite3_stmt* stmt, int index) {
  sqlite3* db = sqlite3_db_handle(stmt);
  return std::unexpected(Error::sqlite(rc, fmt::format("binding parameter {}: {}", index, sqlite3_errmsg(db))));
}

Result<void> Statement::bind(int index, std::nullptr_t) {
  int rc = sqlite3_bind_null(stmt_, index);
  if (rc != SQLITE_OK) return bind_result(rc, stmt_, index);
  return {};
}

Result<void> Statement::bind(int index, int64_t value) {
  int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) return bind_result(rc, stmt_, index);
  return {};
}

Result<void> Statement::bind(int index, double value) {
  int rc = sqlite3_bind_double(stmt_, index, value);
  if (rc != SQLITE_OK) return bind_result(rc, stmt_, index);
  return {};
}

Result<void> Statement::bind(int index, std::string_view text) {
  // SQLite stores NULL for a null pointer; an empty view (which may have one) is the empty text.
  const char* data = text.data() ? text.data() : "";
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away once this
  // returns.
  int rc = sqlite3_bind_text64(stmt_, index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) return bind_result(rc, stmt_, index);
  return {};
}

// Binds without a copy (SQLITE_STATIC): the text must stay alive and unchanged until the parameter
// is bound again, the bindings are cleared or the statement is finalized.
Result<void> Statement::bind(int index, BorrowedText text) {
  const char* data = text.text.data() ? text.text.data() : "";
  int rc = sqlite3_bind_text64(stmt_, index, data, text.text.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (rc != SQLITE_OK) return bind_result(rc, stmt_, index);
  return {};
}

Result<void> Statement::bind(int index, Blob blob) {
  // A zero-length blob is still a blob, not NULL.
  static const uint8_t empty = 0;
  const void* data = blob.bytes.empty() ? &empty : blob.bytes.data();
  int rc = sqlite3_bind_blob64(stmt_, index, data, blob.bytes.size(), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) return bind_result(rc, stmt_, index);
  return {};
}

// True means a row is ready to read, false that the statement has finished.
Result<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(error());
}

// Steps to the end and drops any rows. The statement isn't reset here, so call `reset` or `rewind`
// before binding again; SQLite refuses to bind to a statement that has been stepped and not reset.
Result<void> Statement::run() {
  while (true) {
    auto r = step();
    if (!r) return std::unexpected(std::move(r).error());
    if (!*r) return {};
  }
}

// Also sets the parameters back to NULL, unlike `rewind`, which keeps them for another run with
// the same values.
void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

void Statement::rewind() { sqlite3_reset(stmt_); }

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

std::string Statement::column_name(int col) const {
  const char* name = sqlite3_column_name(stmt_, col);
  return name ? name : "";
}

bool Statement::is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

static const char* type_name(int t) {
  switch (t) {
    case SQLITE_INTEGER: return "integer";
    case SQLITE_FLOAT: return "real";
    case SQLITE_TEXT: return "text";
    case SQLITE_BLOB: return "blob";
    default: return "null";
  }
}

Error Statement::type_error(int col, const char* expected) const {
  // Checked first because a column out of range has no name or type to report.
  if (col < 0 || col >= column_count())
    return Error::msg(fmt::format("column index {} out of range", col));
  return Error::msg(fmt::format("column {} (`{}`): expected {}, found {}", col, column_name(col), expected,
                                type_name(sqlite3_column_type(stmt_, col))));
}

// NULL gives an empty optional and other types an error; nothing is converted, so the text "5" is
// refused.
Result<std::optional<int64_t>> Statement::opt_int64(int col) const {
  int t = sqlite3_column_type(stmt_, col);
  if (t == SQLITE_INTEGER) return sqlite3_column_int64(stmt_, col);  // a column out of range reads as NULL
  if (col >= column_count()) return std::unexpected(type_error(col, "integer"));
  if (t == SQLITE_NULL) return std::nullopt;
  if (t != SQLITE_INTEGER) return std::unexpected(type_error(col, "integer"));
  return sqlite3_column_int64(stmt_, col);
}

// Here NULL is an error too, such as "column 0 (`id`): expected integer, found null".
Result<int64_t> Statement::int64(int col) const {
  auto r = opt_int64(col);
  if (!r) return std::unexpected(std::move(r).error());
  if (!*r) return std::unexpected(type_error(col, "integer"));
  return **r;
}

Result<std::optional<double>> Statement::opt_real(int col) const {
  int t = sqlite3_column_type(stmt_, col);
  if (col >= column_count()) return std::unexpected(type_error(col, "real"));
  if (t == SQLITE_NULL) return std::nullopt;
  // Integers are accepted as well, so a stored 3 reads as 3.0.
  if (t != SQLITE_FLOAT && t != SQLITE_INTEGER) return std::unexpected(type_error(col, "real"));
  return sqlite3_column_double(stmt_, col);
}

Result<double> Statement::real(int col) const {
  auto r = opt_real(col);
  if (!r) return std::unexpected(std::move(r).error());
  if (!*r) return std::unexpected(type_error(col, "real"));
  return **r;
}

// The view points into SQLite's own memory and is valid only until the statement is stepped, reset
// or finalized. Use `opt_text` or `text` for a copy that lasts longer.
Result<std::optional<std::string_view>> Statement::opt_text_view(int col) const {
  int t = sqlite3_column_type(stmt_, col);
  if (t == SQLITE_TEXT) {  // a column out of range reads as NULL
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    // Asked for after the text, so that it counts the bytes of the UTF-8 form; using it as the
    // length also keeps any NUL inside the text.
    int n = sqlite3_column_bytes(stmt_, col);
    return std::string_view(p ? p : "", static_cast<size_t>(n));
  }
  if (col >= column_count()) return std::unexpected(type_error(col, "text"));
  if (t == SQLITE_NULL) return std::nullopt;
  return std::unexpected(type_error(col, "text"));
}

Result<std::string_view> Statement::text_view(int col) const {
  auto r = opt_text_view(col);
  if (!r) return std::unexpected(std::move(r).error());
  if (!*r) return std::unexpected(type_error(col, "text"));
  return **r;
}

Result<std::optional<std::string>> Statement::opt_text(int col) const {
  auto r = opt_text_view(col);
  if (!r) return std::unexpected(std::move(r).error());
  if (!*r) return std::nullopt;
  return std::string(**r);
}

Result<std::string> Statement::text(int col) const {
  auto r = text_view(col);
  if (!r) return std::unexpected(std::move(r).error());
  return std::string(*r);
}

Result<std::optional<std::vector<uint8_t>>> Statement::opt_blob(int col) const {
  int t = sqlite3_column_type(stmt_, col);
  if (col >= column_count()) return std::unexpected(type_error(col, "blob"));
  if (t == SQLITE_NULL) return std::nullopt;
  // Text is accepted too and gives its raw bytes.
  if (t != SQLITE_BLOB && t != SQLITE_TEXT) return std::unexpected(type_error(col, "blob"));
  const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, col));
  int n = sqlite3_column_bytes(stmt_, col);
  // A zero-length blob comes as a null pointer with n = 0, which makes an empty vector, distinct
  // from the empty optional for NULL.
  return std::vector<uint8_t>(p, p + n);
}

Result<std::vector<uint8_t>> Statement::blob(int col) const {
  auto r = opt_blob(col);
  if (!r) return std::unexpected(std::move(r).error());
  if (!*r) return std::unexpected(type_error(col, "blob"));
  return std::move(**r);
}

// ---- Transaction ----

Transaction::Transaction(Transaction&& o) noexcept : db_(std::exchange(o.db_, nullptr)) {}

Transaction::~Transaction() {
  // A destructor can't report a failure, so the result is dropped.
  if (db_) (void)rollback();
}

// `db_` is cleared only on success. After a failure such as SQLITE_BUSY the transaction is still
// held, so the caller may try again or let it roll back.
Result<void> Transaction::commit() {
  if (!db_) return fail("transaction already finished");
  Database* db = db_;
  auto r = db->run_cached("COMMIT");
  if (r) db_ = nullptr;  // on failure the destructor still rolls back
  return r;
}

Result<void> Transaction::rollback() {
  if (!db_) return {};
  // Cleared before the attempt, so a rollback is tried once at most, and a later `commit` reports
  // the transaction as finished.
  Database* db = std::exchange(db_, nullptr);
  // A failed statement may already have rolled the transaction back.
  if (sqlite3_get_autocommit(db->handle())) return {};
  return db->run_cached("ROLLBACK");
}

// ---- Database ----

Database::Database(sqlite3* db, std::string path, size_t capacity)
    : db_(db), path_(std::move(path)), capacity_(capacity) {}

// Idle statements are finalized before the close. sqlite3_close_v2 puts off the real close while a
// statement from `prepare_uncached` is still alive.
Database::~Database() {
  for (auto& idle : idle_) sqlite3_finalize(idle.stmt);
  sqlite3_close_v2(db_);
}

Result<std::unique_ptr<Database>> Database::open(const std::string& path, const OpenOptions& options) {
  int flags = 0;
  switch (options.mode) {
    case OpenMode::ReadOnly: flags = SQLITE_OPEN_READONLY; break;
    case OpenMode::ReadWrite: flags = SQLITE_OPEN_READWRITE; break;
    case OpenMode::ReadWriteCreate: flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
  }
  if (options.uri) flags |= SQLITE_OPEN_URI;
  // SQLite then takes no lock of its own on the connection, so only one thread at a time may use
  // it or its statements.
  flags |= SQLITE_OPEN_NOMUTEX;
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle, which carries the message and must be closed;
    // it is null only when memory ran out.
    std::string message = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    sqlite3_close_v2(raw);
    return std::unexpected(Error::sqlite(rc, message));
  }
  // Makes result codes extended, which `write_failed` needs to tell a failed write from other I/O
  // errors.
  sqlite3_extended_result_codes(raw, 1);
  std::unique_ptr<Database> db(new Database(raw, path, options.statement_cache));
  if (options.on_busy) {
    db->busy_timeout_ms_ = options.busy_timeout_ms;
    db->on_busy_ = options.on_busy;
    // SQLite keeps this raw pointer; it stays valid because the Database lives on the heap and
    // isn't moved when the unique_ptr is.
    sqlite3_busy_handler(raw, &Database::busy_wait, db.get());
  } else {
    sqlite3_busy_timeout(raw, options.busy_timeout_ms);
  }
  // Skipped for a read-only connection, which can't change the journal mode.
  if (options.wal && options.mode != OpenMode::ReadOnly) {
    KV_TRYV(db->exec("PRAGMA journal_mode=WAL"));
    KV_TRYV(db->exec("PRAGMA synchronous=NORMAL"));
  }
  // SQLite holds this setting per connection, not in the file, so each open has to make it.
  if (options.foreign_keys) KV_TRYV(db->exec("PRAGMA foreign_keys=ON"));
  return db;
}

// SQLite passes the number of earlier calls for the same lock. Returning 1 makes it try again, 0
// makes it give up with SQLITE_BUSY.
int Database::busy_wait(void* self, int attempts) {
  // SQLite's own steps for its busy timeout: short sleeps first, then 100 ms at a time.
  static constexpr int kDelays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
  // Each entry is the sum of the delays before it (kTotals[3] = 1 + 2 + 5 = 8), so the two tables
  // must change together.
  static constexpr int kTotals[] = {0, 1, 3, 8, 18, 33, 53, 78, 103, 128, 178, 228};
  constexpr int kSteps = static_cast<int>(std::size(kDelays));
  auto* db = static_cast<Database*>(self);
  // Called once per wait, before the first sleep.
  if (attempts == 0) db->on_busy_();
  int delay = kDelays[std::min(attempts, kSteps - 1)];
  // Past the table each step adds 100 ms: attempt 13 has waited 228 + 100 * 2 = 428.
  const int64_t waited = attempts < kSteps ? kTotals[attempts]
                                           : kTotals[kSteps - 1] + int64_t{delay} * (attempts - (kSteps - 1));
  // The last sleep is cut to fit the timeout. With 250 ms, attempt 11 has waited 228 and sleeps 22
  // instead of 100; attempt 12 then gets a negative rest and gives up.
  if (waited + delay > db->busy_timeout_ms_) {
    delay = static_cast<int>(db->busy_timeout_ms_ - waited);
    if (delay <= 0) return 0;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  return 1;
}

Error Database::last_error() const { return sqlite_error(db_, sqlite3_extended_errcode(db_), sqlite3_errmsg(db_)); }

Result<void> Database::exec(std::string_view sql) {
  // sqlite3_exec needs a terminated string, which a view doesn't promise.
  std::string owned(sql);
  char* message = nullptr;
  int rc = sqlite3_exec(db_, owned.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errstr(rc);
    // SQLite allocated the message, so it is freed here, after the copy.
    sqlite3_free(message);
    return std::unexpected(sqlite_error(db_, rc, std::move(text)));
  }
  return {};
}

// The null owner makes the Statement finalize itself instead of going to the cache. Only the first
// statement in the text is compiled.
Result<Statement> Database::prepare_uncached(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(last_error());
  // Blank text or a lone comment compiles without an error but yields no statement.
  if (!stmt) return fail("empty SQL statement");
  return Statement(stmt, nullptr, std::string(sql));
}

// A cached statement leaves the list and the index while it is lent out, so two live Statements
// never share a handle. Asking for the same SQL again meanwhile compiles a second one.
Result<Statement> Database::prepare(std::string_view sql) {
  std::string key(sql);
  auto it = index_.find(key);
  if (it != index_.end()) {
    sqlite3_stmt* stmt = it->second->stmt;
    // The list node goes first, since it is reached through the index entry erased next.
    idle_.erase(it->second);
    index_.erase(it);
    return Statement(stmt, this, std::move(key));
  }
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v3(db_, key.data(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                              nullptr);
  if (rc != SQLITE_OK) return std::unexpected(last_error());
  if (!stmt) return fail("empty SQL statement");
  return Statement(stmt, this, std::move(key));
}

void Database::give_back(sqlite3_stmt* stmt, std::string sql) {
  if (capacity_ == 0) {
    sqlite3_finalize(stmt);
    return;
  }
  // The front is the most recently used. `sql` is copied here because the next line moves it into
  // the index.
  idle_.push_front(Idle{sql, stmt});
  index_.emplace(std::move(sql), idle_.begin());
  while (idle_.size() > capacity_) {
    auto last = std::prev(idle_.end());
    // Several idle statements can share one SQL text, so only the index entry that points to this
    // very node is removed; erasing by key would lose the others.
    auto range = index_.equal_range(last->sql);
    for (auto i = range.first; i != range.second; ++i) {
      if (i->second == last) {
        index_.erase(i);
        break;
      }
    }
    sqlite3_finalize(last->stmt);
    idle_.erase(last);
  }
}

Result<void> Database::run_cached(std::string_view sql) {
  auto stmt = KV_TRY(prepare(sql));
  // The result is ready before `stmt` is destroyed, which resets it and returns it to the cache.
  return stmt.run();
}

// Immediate takes the write lock now, so a busy database shows up here; a plain BEGIN takes it
// only at the first write.
Result<Transaction> Database::begin(Begin kind) {
  KV_TRYV(run_cached(kind == Begin::Immediate ? "BEGIN IMMEDIATE" : "BEGIN"));
  return Transaction(this);
}

Result<bool> Database::has_column(std::string_view table, std::string_view column) {
  auto stmt = KV_TRY(prepare("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2"));
  KV_TRYV(stmt.bind_all(table, column));
  return stmt.step();
}

// Views don't count, and the name must match in case.
Result<bool> Database::has_table(std::string_view table) {
  auto stmt = KV_TRY(prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1"));
  KV_TRYV(stmt.bind_all(table));
  return stmt.step();
}

// Yields 0 if SQLite doesn't supply a version. Compare values from the same connection only.
uint32_t Database::data_version() const {
  unsigned int version = 0;
  sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION, &version);
  return version;
}

int64_t Database::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
int64_t Database::changes() const { return sqlite3_changes64(db_); }

}  // namespace common::sql
