/*
 * Turns SQL results into text that tests can compare, and sets up an engine on a database in a
 * temporary folder. The overloads for an Engine lock its connection and pass it to the one for a
 * Database, which does the reading. Importing through Store first writes the archive into that
 * folder.
 */
#include "support/store_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fmt/format.h>

namespace kvtest {

std::vector<std::vector<std::string>> query(common::sql::Database& db, const std::string& sql) {
  std::vector<std::vector<std::string>> rows;
  auto stmt = db.prepare_uncached(sql);
  if (!stmt) {
    // ADD_FAILURE marks the test as failed but lets it run on, so the caller still gets a result,
    // here an empty one.
    ADD_FAILURE() << sql << ": " << common::error_text(stmt.error());
    return rows;
  }
  while (true) {
    auto step = stmt->step();
    if (!step) {
      ADD_FAILURE() << sql << ": " << common::error_text(step.error());
      break;
    }
    // A false step means there are no more rows. After an error, the rows read before it are still
    // returned.
    if (!*step) break;
    std::vector<std::string> row;
    sqlite3_stmt* h = stmt->handle();
    for (int c = 0; c < sqlite3_column_count(h); ++c) {
      switch (sqlite3_column_type(h, c)) {
        case SQLITE_NULL: row.emplace_back("NULL"); break;
        case SQLITE_INTEGER: row.push_back(std::to_string(sqlite3_column_int64(h, c))); break;
        case SQLITE_FLOAT: row.push_back(fmt::format("{}", sqlite3_column_double(h, c))); break;
        case SQLITE_BLOB: row.push_back(fmt::format("<blob {}>", sqlite3_column_bytes(h, c))); break;
        default:
          // Taking the length from SQLite keeps text with a NUL inside whole.
          row.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(h, c)),
                           static_cast<size_t>(sqlite3_column_bytes(h, c)));
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<std::vector<std::string>> query(const engine::Engine& engine, const std::string& sql) {
  // `conn` holds the lock until all rows are copied out.
  auto conn = engine.db->lock();
  return query(*conn, sql);
}

std::string query_value(const engine::Engine& engine, const std::string& sql) {
  auto rows = query(engine, sql);
  // An SQL error ends here as well, with the failure already recorded; a NULL value comes back as
  // "NULL".
  if (rows.empty() || rows[0].empty()) return "";
  return rows[0][0];
}

Store::Store() {
  auto e = engine::Engine::open_with(db_path(), dir_.path() / "missing" / "en-dict.db", std::nullopt);
  // Throwing stops the test at once, since engine() would otherwise dereference a null pointer.
  if (!e) throw std::runtime_error("opening the engine: " + common::error_text(e.error()));
  engine_ = std::move(*e);
}

std::filesystem::path Store::write(const YomitanArchive& archive, const std::string& name) {
  return archive.write(dir_.path() / name);
}

common::Result<engine::import::ImportSummary> Store::import(const YomitanArchive& archive, const std::string& name) {
  return engine_->import_dictionary(write(archive, name), nullptr);
}

}  // namespace kvtest
