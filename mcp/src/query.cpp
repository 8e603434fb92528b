// The "query" tool and the read-only connection to history.db.
//
// The SQL comes from the AI client, so these guards bound what it can do: the file is opened
// read-only (and extensions, attachments and untrusted schema code are switched off on the
// connection); an authorizer lets a statement compile only when it does nothing but select, reads
// only the tables history, review_log and card (and SQLite's own tables) and calls only the
// functions a reader needs; the connection's limits bound the length of values, SQL text and
// patterns, and a heap limit the memory SQLite takes for one query; a progress handler stops a
// statement still running after the deadline; and the result is capped at a row limit, a budget of
// text bytes and a budget of reply bytes.
//
// One call of an SQL function can run far past the deadline inside a single step of the statement,
// where no progress handler or interrupt reaches it (trim with a long character set over a long
// text, json_patch of two large objects, printf's %c repeated two billion times: seconds to
// minutes each). So the statement is stepped in a child process of the server, which sends its
// rows back over a pipe: the answer comes by the deadline whatever the step does, and a child still
// running then is killed, so nothing of the query goes on using the processor or memory after it.
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "common/text.h"
#include "engine/history/history.h"
#include "mcp/tools.h"

namespace mcp {

using common::Json;
using common::Result;

namespace {

struct StmtDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// A short English description of a primary result code, for failures while opening.
const char* code_description(int code) {
  switch (code & 0xff) {
    case SQLITE_ERROR: return "SQL error or missing database";
    case SQLITE_INTERNAL: return "Internal logic error in SQLite";
    case SQLITE_PERM: return "Access permission denied";
    case SQLITE_ABORT: return "Callback routine requested an abort";
    case SQLITE_BUSY: return "The database file is locked";
    case SQLITE_LOCKED: return "A table in the database is locked";
    case SQLITE_NOMEM: return "A malloc() failed";
    case SQLITE_READONLY: return "Attempt to write a readonly database";
    case SQLITE_INTERRUPT: return "Operation terminated by sqlite3_interrupt()";
    case SQLITE_IOERR: return "Some kind of disk I/O error occurred";
    case SQLITE_CORRUPT: return "The database disk image is malformed";
    case SQLITE_NOTFOUND: return "Unknown opcode in sqlite3_file_control()";
    case SQLITE_FULL: return "Insertion failed because database is full";
    case SQLITE_CANTOPEN: return "Unable to open the database file";
    case SQLITE_PROTOCOL: return "Database lock protocol error";
    case SQLITE_SCHEMA: return "The database schema changed";
    case SQLITE_TOOBIG: return "String or BLOB exceeds size limit";
    case SQLITE_CONSTRAINT: return "Abort due to constraint violation";
    case SQLITE_MISMATCH: return "Data type mismatch";
    case SQLITE_MISUSE: return "Library used incorrectly";
    case SQLITE_NOLFS: return "Uses OS features not supported on host";
    case SQLITE_AUTH: return "Authorization denied";
    case SQLITE_RANGE: return "2nd parameter to sqlite3_bind out of range";
    case SQLITE_NOTADB: return "File opened that is not a database file";
    default: return "Unknown error code";
  }
}

// A failure of SQLite while opening or checking: its message, with the result code as the cause.
common::Error open_failure(sqlite3* db, int rc) {
  const int code = db ? sqlite3_extended_errcode(db) : rc;
  std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return common::Error::msg(fmt::format("Error code {}: {}", code, code_description(code))).context(message);
}

// Whether the check statement gives a row; SQLite failures come back as errors.
Result<bool> has_row(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  StmtPtr stmt(raw);
  if (rc != SQLITE_OK) return common::fail(open_failure(db, rc));
  rc = sqlite3_step(stmt.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return common::fail(open_failure(db, rc));
}

// One SQLite failure of a query, before it is turned into the text the client reads.
struct QueryFailure {
  std::string message;
};

QueryFailure sqlite_failure(sqlite3* db) { return {sqlite3_errmsg(db)}; }

common::Error timeout_error() {
  return common::Error::msg(fmt::format("the query ran longer than {} seconds and was stopped", kQueryDeadlineSeconds));
}

common::Error query_error_text(const QueryFailure& failure) {
  const std::string& m = failure.message;
  if (m.find("not authorized to use function") != std::string::npos) {
    return common::Error::msg(
        m + ". Queries may call only SQLite's core, date, JSON, aggregate and window functions.");
  }
  if (m.find("not authorized") != std::string::npos || m.find("readonly") != std::string::npos) {
    return common::Error::msg(
        m + ". Only SELECT statements over the tables history, review_log and card are allowed.");
  }
  if (m.find("interrupted") != std::string::npos) return timeout_error();
  if (m.find("out of memory") != std::string::npos) {
    return common::Error::msg(fmt::format("the query needed more than {} MB of memory and was stopped",
                                          kQueryHeapBytes >> 20));
  }
  if (m.find("string or blob too big") != std::string::npos) {
    return common::Error::msg(fmt::format("{}: a value may hold at most {} bytes", m, kQueryMaxValueBytes));
  }
  return common::Error::msg(m);
}

// The limits of one statement, from before it is compiled until it is finalized: the heap limit,
// the deadline and the progress handler that enforces it. Their end puts the connection's handler
// and the heap limits back as they were.
struct Run {
  Run(sqlite3* db, std::shared_ptr<common::Clock> clock) : db(db), clock(std::move(clock)) {
    previous_soft = sqlite3_soft_heap_limit64(-1);
    previous_hard = sqlite3_hard_heap_limit64(-1);
    sqlite3_hard_heap_limit64(sqlite3_memory_used() + kQueryHeapBytes);
  }
  ~Run() {
    stmt.reset();
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    sqlite3_hard_heap_limit64(previous_hard);
    sqlite3_soft_heap_limit64(previous_soft);
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  sqlite3* db;
  std::shared_ptr<common::Clock> clock;
  common::Instant deadline{};
  StmtPtr stmt;
  int64_t previous_soft = 0;
  int64_t previous_hard = 0;
};

// Progress handler: nonzero interrupts the running statement.
int query_deadline(void* data) {
  const auto* run = static_cast<const Run*>(data);
  return run->clock->now() > run->deadline ? 1 : 0;
}

// The length of a result value as the reply writes it, with its separator.
size_t reply_size(const Json& value) {
  if (value.is_null()) return 5;
  if (value.is_number_integer()) return fmt::formatted_size("{}", value.get<int64_t>()) + 1;
  if (!value.is_string()) return value.dump().size() + 1;
  size_t n = 3;  // the quotation marks and the separator
  for (unsigned char c : value.get_ref<const std::string&>()) {
    if (c == '"' || c == '\\' || c == '\b' || c == '\t' || c == '\n' || c == '\f' || c == '\r')
      n += 2;
    else
      n += c < 0x20 ? 6 : 1;
  }
  return n;
}

bool starts_with(const char* text, std::string_view prefix) {
  return std::string_view(text).substr(0, prefix.size()) == prefix;
}

Json column_value(sqlite3_stmt* stmt, int col, size_t& text_bytes) {
  switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER: return Json(static_cast<int64_t>(sqlite3_column_int64(stmt, col)));
    case SQLITE_FLOAT: {
      double v = sqlite3_column_double(stmt, col);
      if (!std::isfinite(v)) return Json(nullptr);
      return Json(v);
    }
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
      int n = sqlite3_column_bytes(stmt, col);
      std::string text = common::sanitize_utf8(std::string_view(p ? p : "", static_cast<size_t>(n)));
      text_bytes += text.size();
      return Json(std::move(text));
    }
    case SQLITE_BLOB: return Json(fmt::format("<{} bytes>", sqlite3_column_bytes(stmt, col)));
    default: return Json(nullptr);
  }
}

}  // namespace

bool query_function_allowed(std::string_view name) {
  // Compared without regard to ASCII case, as SQLite resolves function names. Names that newer
  // SQLite versions add to these families are listed too.
  static constexpr std::string_view kAllowed[] = {
      "->", "->>", "abs", "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "avg", "ceil", "ceiling",
      "char", "coalesce", "concat", "concat_ws", "cos", "cosh", "count", "cume_dist", "current_date",
      "current_time", "current_timestamp", "date", "datetime", "degrees", "dense_rank", "exp", "first_value",
      "floor", "format", "glob", "group_concat", "hex", "ifnull", "iif", "instr", "json", "json_array",
      "json_array_length", "json_error_position", "json_extract", "json_group_array", "json_group_object",
      "json_insert", "json_object", "json_patch", "json_pretty", "json_quote", "json_remove", "json_replace",
      "json_set", "json_type", "json_valid", "julianday", "lag", "last_value", "lead", "length", "like",
      "likelihood", "likely", "ln", "log", "log10", "log2", "lower", "ltrim", "max", "median", "min", "mod",
      "nth_value", "ntile", "nullif", "octet_length", "percent_rank", "percentile", "percentile_cont",
      "percentile_disc", "pi", "pow", "power", "printf", "quote", "radians", "random", "rank", "replace",
      "round", "row_number", "rtrim", "sign", "sin", "sinh", "soundex", "sqrt", "strftime", "string_agg",
      "substr", "substring", "sum", "tan", "tanh", "time", "timediff", "total", "trim", "trunc", "typeof",
      "unhex", "unicode", "unistr", "unistr_quote", "unixepoch", "unlikely", "upper",
  };
  return std::any_of(std::begin(kAllowed), std::end(kAllowed),
                     [&](std::string_view allowed) { return common::equal_ignoring_ascii_case(allowed, name); });
}

int query_authorizer(void*, int action, const char* arg1, const char* arg2, const char*, const char*) {
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE: return SQLITE_OK;
    case SQLITE_FUNCTION: return arg2 && query_function_allowed(arg2) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_READ: {
      if (!arg1 || !arg2) return SQLITE_DENY;
      // A read that takes no column (count(*)) reveals only the number of rows.
      if (*arg2 == '\0') return SQLITE_OK;
      std::string_view table(arg1);
      if (table == "history" || table == "review_log" || table == "card" || starts_with(arg1, "sqlite_")) {
        return SQLITE_OK;
      }
      // The rows of the JSON table-valued functions: the keys and values of the JSON they are given.
      if (table == "json_each" || table == "json_tree") return SQLITE_OK;
      return SQLITE_DENY;
    }
    default: return SQLITE_DENY;
  }
}

Result<QueryDb*> open_query_db(ServerState& state) {
  if (state.query_db) return state.query_db.get();
  const auto path = state.data_dir / "history.db";
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return common::fail(std::string(kMissingDataText));

  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  auto db = std::make_unique<QueryDb>(raw);  // closes on every failure below
  if (rc != SQLITE_OK) return common::fail(open_failure(raw, rc));
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, 5000);
  // Nothing the client sends may reach files or code beyond this one database.
  sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_limit(raw, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_limit(raw, SQLITE_LIMIT_LENGTH, kQueryMaxValueBytes);
  sqlite3_limit(raw, SQLITE_LIMIT_SQL_LENGTH, kQueryMaxSqlBytes);
  sqlite3_limit(raw, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, kQueryMaxPatternBytes);

  if (!KV_TRY(has_row(raw, "SELECT 1 FROM pragma_table_info('history') WHERE name = 'dirty'")) ||
      !KV_TRY(has_row(raw, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'card'"))) {
    return common::fail(std::string(kMissingDataText));
  }
  // SQLite builds the tables of json_each and json_tree on their first use in a connection by
  // compiling schema code, which the authorizer would refuse (as an update of sqlite_master); built
  // here, before it is installed, they stay for the connection's life, and a query that uses them
  // needs only the reads of their rows.
  KV_TRYV(has_row(raw, "SELECT 1 FROM json_each('[]')"));
  KV_TRYV(has_row(raw, "SELECT 1 FROM json_tree('[]')"));
  // Installed after the checks, which it would refuse. Never keep the connection without it.
  rc = sqlite3_set_authorizer(raw, query_authorizer, nullptr);
  if (rc != SQLITE_OK) return common::fail(open_failure(raw, rc));
  state.query_db = std::move(db);
  return state.query_db.get();
}

Result<CollectedRows> collect_rows(sqlite3_stmt* stmt, uint64_t limit) {
  CollectedRows out;
  const int columns = sqlite3_column_count(stmt);
  size_t text_bytes = 0;
  size_t reply_bytes = 0;
  uint64_t taken = 0;
  while (true) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) return out;
    if (rc != SQLITE_ROW) return common::fail(query_error_text(sqlite_failure(sqlite3_db_handle(stmt))));
    if (taken == limit || text_bytes > kTextBudget) {
      out.truncated = true;
      return out;
    }
    // The row is given up as soon as it would carry the reply past its budget, before the rest of
    // its values are converted.
    Json row = Json::array();
    size_t row_text = 0;
    reply_bytes += 2;  // the row's brackets
    for (int c = 0; c < columns; ++c) {
      Json value = column_value(stmt, c, row_text);
      reply_bytes += reply_size(value);
      if (reply_bytes > kReplyBudget) {
        out.truncated = true;
        return out;
      }
      row.push_back(std::move(value));
    }
    text_bytes += row_text;
    out.rows.push_back(std::move(row));
    ++taken;
  }
}

namespace {

// The child's side: steps the statement and writes {"rows", "truncated"} or {"error"} to `fd`.
[[noreturn]] void step_in_child(sqlite3_stmt* stmt, uint64_t limit, int fd) {
  std::string message;
  try {
    auto rows = collect_rows(stmt, limit);
    message = rows ? common::write_json(Json{{"rows", std::move(rows->rows)}, {"truncated", rows->truncated}})
                   : common::write_json(Json{{"error", common::error_text(rows.error())}});
  } catch (const std::exception& e) {
    message = common::write_json(Json{{"error", std::string("internal error: ") + e.what()}});
  }
  std::string_view rest(message);
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    rest.remove_prefix(static_cast<size_t>(n));
  }
  // Nothing of the server's may run here: no exit handlers, no destructors, no buffered output.
  ::_exit(0);
}

// What the parent reads from the child, on a thread of its own so the wait can keep the deadline.
struct Reading {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;  // under `mutex`: the child closed the pipe
  std::string bytes;
};

// Steps the statement in a child process and waits for its rows until `answer_by` on the clock;
// a child still running then is killed. The rows, the statement's failure, or the timeout.
Result<CollectedRows> step_in_child_process(Run& run, uint64_t limit, common::Instant answer_by) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return common::fail(common::Error::os(errno).context("starting the query"));
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int e = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return common::fail(common::Error::os(e).context("starting the query"));
  }
  if (pid == 0) {
    ::close(fds[0]);
    step_in_child(run.stmt.get(), limit, fds[1]);
  }
  ::close(fds[1]);
  auto reading = std::make_shared<Reading>();
  std::thread reader([reading, fd = fds[0]] {
    std::string bytes;
    char chunk[65536];
    while (true) {
      ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      bytes.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    {
      std::lock_guard lock(reading->mutex);
      reading->bytes = std::move(bytes);
      reading->done = true;
    }
    reading->cv.notify_all();
  });
  bool finished = false;
  {
    std::unique_lock lock(reading->mutex);
    finished = run.clock->wait_until(lock, reading->cv, answer_by, [&] { return reading->done; });
  }
  // A child that has not answered by now is stopped where it stands; its end closes the pipe.
  if (!finished) ::kill(pid, SIGKILL);
  reader.join();
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!finished) return common::fail(timeout_error());
  auto message = common::parse_json_value(reading->bytes);
  if (!message || !message->is_object()) return common::fail("internal error: the query stopped without an answer");
  if (auto error = message->find("error"); error != message->end() && error->is_string()) {
    return common::fail(error->get<std::string>());
  }
  CollectedRows out;
  out.rows = std::move((*message)["rows"]);
  out.truncated = (*message)["truncated"].is_boolean() && (*message)["truncated"].get<bool>();
  if (!out.rows.is_array()) return common::fail("internal error: the query stopped without an answer");
  return out;
}

}  // namespace

Result<Json> run_query(ServerState& state, const Json& arguments) {
  const Json* sql_value = nullptr;
  const Json* limit_value = nullptr;
  if (arguments.is_object()) {
    auto s = arguments.find("sql");
    if (s != arguments.end() && s->is_string()) sql_value = &*s;
    auto l = arguments.find("limit");
    if (l != arguments.end()) limit_value = &*l;
  }
  if (!sql_value) return common::fail("`sql` is required");
  uint64_t limit = kDefaultRowLimit;
  if (limit_value && limit_value->is_number_unsigned()) limit = limit_value->get<uint64_t>();

  sqlite3* db = KV_TRY(open_query_db(state))->handle();
  if (limit == 0) limit = 1;
  if (limit > kMaxRowLimit) limit = kMaxRowLimit;

  std::string_view text = common::trim_whitespace(sql_value->get_ref<const std::string&>());
  while (!text.empty() && text.back() == ';') text.remove_suffix(1);
  const std::string sql(text);

  // From here until the statement is done SQLite's memory is bounded, compiling included.
  auto run = std::make_unique<Run>(db, state.clock);
  sqlite3_stmt* raw = nullptr;
  // Only the first statement is compiled; whatever follows it is never run.
  int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
  run->stmt.reset(raw);
  if (rc != SQLITE_OK) {
    QueryFailure failure = sqlite_failure(db);
    int offset = sqlite3_error_offset(db);
    if ((rc & 0xff) == SQLITE_ERROR && offset >= 0) {
      failure.message = fmt::format("{} in {} at offset {}", failure.message, sql, offset);
    }
    return common::fail(query_error_text(failure));
  }
  sqlite3_stmt* stmt = run->stmt.get();
  if (!stmt || !sqlite3_stmt_readonly(stmt) || sqlite3_column_count(stmt) == 0) {
    return common::fail("Only SELECT statements are allowed.");
  }
  Json columns = Json::array();
  for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
    const char* name = sqlite3_column_name(stmt, c);
    columns.push_back(name ? name : "");
  }
  if (int needed = sqlite3_bind_parameter_count(stmt); needed > 0) {
    return common::fail(query_error_text(
        {fmt::format("Wrong number of parameters passed to query. Got {}, needed {}", 0, needed)}));
  }

  run->deadline = state.clock->now() + state.query_deadline;
  sqlite3_progress_handler(db, kProgressInterval, query_deadline, run.get());
  Result<CollectedRows> collected = step_in_child_process(*run, limit, run->deadline + kAnswerGrace);
  run.reset();  // the other tools read through this connection without a deadline or heap limit
  if (!collected) return std::unexpected(std::move(collected).error());

  const uint64_t count = collected->rows.size();
  return Json{{"columns", std::move(columns)},
              {"rowCount", count},
              {"rows", std::move(collected->rows)},
              {"truncated", collected->truncated}};
}

Json history_summary(sqlite3* db, std::string_view lang, std::string_view word, std::string_view reading) {
  auto summary = engine::history::word_summary(db, lang, word, reading);
  if (!summary || !*summary) return nullptr;
  return Json{{"count", (*summary)->count}, {"last_at", (*summary)->last_at}, {"known", (*summary)->known}};
}

}  // namespace mcp
