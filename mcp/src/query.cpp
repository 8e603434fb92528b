// The "query" tool and the read-only connection to history.db.
//
// The SQL comes from the AI client, so four guards bound what it can do: the file is opened
// read-only (and extensions, attachments and untrusted schema code are switched off on the
// connection); an authorizer lets a statement compile only when it does nothing but select and reads
// only the tables history, review_log and card (and SQLite's own tables); a progress handler stops a
// statement still running after the deadline; and the result is capped at a row limit and a budget
// of text bytes.
#include <sqlite3.h>
#include <sys/stat.h>

#include <cmath>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "common/text.h"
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

common::Error query_error_text(const QueryFailure& failure) {
  const std::string& m = failure.message;
  if (m.find("not authorized") != std::string::npos || m.find("readonly") != std::string::npos) {
    return common::Error::msg(
        m + ". Only SELECT statements over the tables history, review_log and card are allowed.");
  }
  if (m.find("interrupted") != std::string::npos) {
    return common::Error::msg(
        fmt::format("the query ran longer than {} seconds and was stopped", kQueryDeadlineSeconds));
  }
  return common::Error::msg(m);
}

struct Deadline {
  const common::Clock* clock;
  common::Instant at;
};

// Progress handler: nonzero interrupts the running statement.
int query_deadline(void* data) {
  const auto* deadline = static_cast<const Deadline*>(data);
  return deadline->clock->now() > deadline->at ? 1 : 0;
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

int query_authorizer(void*, int action, const char* arg1, const char* arg2, const char*, const char*) {
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE: return SQLITE_OK;
    case SQLITE_READ: {
      if (!arg1 || !arg2) return SQLITE_DENY;
      // A read that takes no column (count(*)) reveals only the number of rows.
      if (*arg2 == '\0') return SQLITE_OK;
      std::string_view table(arg1);
      if (table == "history" || table == "review_log" || table == "card" || starts_with(arg1, "sqlite_")) {
        return SQLITE_OK;
      }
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

  if (!KV_TRY(has_row(raw, "SELECT 1 FROM pragma_table_info('history') WHERE name = 'dirty'")) ||
      !KV_TRY(has_row(raw, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'card'"))) {
    return common::fail(std::string(kMissingDataText));
  }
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
  uint64_t taken = 0;
  while (true) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) return out;
    if (rc != SQLITE_ROW) return common::fail(query_error_text(sqlite_failure(sqlite3_db_handle(stmt))));
    if (taken == limit || text_bytes > kTextBudget) {
      out.truncated = true;
      return out;
    }
    Json row = Json::array();
    for (int c = 0; c < columns; ++c) row.push_back(column_value(stmt, c, text_bytes));
    out.rows.push_back(std::move(row));
    ++taken;
  }
}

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

  QueryDb* conn = KV_TRY(open_query_db(state));
  sqlite3* db = conn->handle();
  if (limit == 0) limit = 1;
  if (limit > kMaxRowLimit) limit = kMaxRowLimit;

  std::string_view text = common::trim_whitespace(sql_value->get_ref<const std::string&>());
  while (!text.empty() && text.back() == ';') text.remove_suffix(1);
  const std::string sql(text);

  sqlite3_stmt* raw = nullptr;
  // Only the first statement is compiled; whatever follows it is never run.
  int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
  StmtPtr stmt(raw);
  if (rc != SQLITE_OK) {
    QueryFailure failure = sqlite_failure(db);
    int offset = sqlite3_error_offset(db);
    if ((rc & 0xff) == SQLITE_ERROR && offset >= 0) {
      failure.message = fmt::format("{} in {} at offset {}", failure.message, sql, offset);
    }
    return common::fail(query_error_text(failure));
  }
  if (!stmt || !sqlite3_stmt_readonly(stmt.get()) || sqlite3_column_count(stmt.get()) == 0) {
    return common::fail("Only SELECT statements are allowed.");
  }
  Json columns = Json::array();
  for (int c = 0; c < sqlite3_column_count(stmt.get()); ++c) {
    const char* name = sqlite3_column_name(stmt.get(), c);
    columns.push_back(name ? name : "");
  }

  Deadline deadline{state.clock.get(), state.clock->now() + state.query_deadline};
  sqlite3_progress_handler(db, kProgressInterval, query_deadline, &deadline);
  Result<CollectedRows> collected;
  if (int needed = sqlite3_bind_parameter_count(stmt.get()); needed > 0) {
    collected = common::fail(query_error_text(
        {fmt::format("Wrong number of parameters passed to query. Got {}, needed {}", 0, needed)}));
  } else {
    collected = collect_rows(stmt.get(), limit);
  }
  // The other tools read through this connection without a deadline.
  sqlite3_progress_handler(db, 0, nullptr, nullptr);
  if (!collected) return std::unexpected(std::move(collected).error());

  const uint64_t count = collected->rows.size();
  return Json{{"columns", std::move(columns)},
              {"rowCount", count},
              {"rows", std::move(collected->rows)},
              {"truncated", collected->truncated}};
}

Json history_summary(sqlite3* db, std::string_view lang, std::string_view word, std::string_view reading) {
  static const char* const kSql =
      "SELECT count, last_at, known_at IS NOT NULL FROM history\n"
      "         WHERE lang = ?1 AND word = ?2 AND deleted_at IS NULL\n"
      "         ORDER BY reading = ?3 DESC, count DESC LIMIT 1";
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, kSql, -1, &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return nullptr;
  }
  StmtPtr stmt(raw);
  auto bind = [&](int i, std::string_view v) {
    return sqlite3_bind_text(stmt.get(), i, v.data() ? v.data() : "", static_cast<int>(v.size()),
                             SQLITE_TRANSIENT) == SQLITE_OK;
  };
  if (!bind(1, lang) || !bind(2, word) || !bind(3, reading)) return nullptr;
  if (sqlite3_step(stmt.get()) != SQLITE_ROW) return nullptr;
  for (int c = 0; c < 3; ++c) {
    if (sqlite3_column_type(stmt.get(), c) != SQLITE_INTEGER) return nullptr;
  }
  return Json{{"count", static_cast<int64_t>(sqlite3_column_int64(stmt.get(), 0))},
              {"last_at", static_cast<int64_t>(sqlite3_column_int64(stmt.get(), 1))},
              {"known", sqlite3_column_int64(stmt.get(), 2) != 0}};
}

}  // namespace mcp
