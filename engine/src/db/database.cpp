// Opening the dictionary database: folders, connection settings, schema and "schema_version".
#include "engine/db/database.h"

#include <system_error>

#include <fmt/format.h>

#include "common/log.h"

namespace engine::db {

namespace fs = std::filesystem;
using common::Result;

const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta (
    key TEXT PRIMARY KEY,
    value TEXT
);
CREATE TABLE IF NOT EXISTS dictionaries (
    id INTEGER PRIMARY KEY,
    title TEXT NOT NULL UNIQUE,
    revision TEXT,
    format INTEGER,
    sequenced INTEGER DEFAULT 0,
    author TEXT,
    url TEXT,
    description TEXT,
    attribution TEXT,
    styles TEXT,
    enabled INTEGER NOT NULL DEFAULT 1,
    priority INTEGER NOT NULL DEFAULT 0,
    term_count INTEGER DEFAULT 0,
    kanji_count INTEGER DEFAULT 0
);
CREATE TABLE IF NOT EXISTS terms (
    id INTEGER PRIMARY KEY,
    dict INTEGER NOT NULL REFERENCES dictionaries(id) ON DELETE CASCADE,
    expression TEXT NOT NULL,
    reading TEXT NOT NULL,
    def_tags TEXT,
    rules TEXT,
    score INTEGER DEFAULT 0,
    glossary TEXT NOT NULL,
    sequence INTEGER DEFAULT -1,
    term_tags TEXT
);
CREATE INDEX IF NOT EXISTS idx_terms_dict_expression ON terms(dict, expression);
CREATE INDEX IF NOT EXISTS idx_terms_dict_reading ON terms(dict, reading);
CREATE TABLE IF NOT EXISTS term_meta (
    id INTEGER PRIMARY KEY,
    dict INTEGER NOT NULL REFERENCES dictionaries(id) ON DELETE CASCADE,
    expression TEXT NOT NULL,
    mode TEXT NOT NULL,
    data TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_term_meta_expression ON term_meta(expression);
CREATE TABLE IF NOT EXISTS tags (
    dict INTEGER NOT NULL REFERENCES dictionaries(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    category TEXT,
    sort_order INTEGER DEFAULT 0,
    notes TEXT,
    score INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_tags_name ON tags(name);
CREATE TABLE IF NOT EXISTS kanji (
    dict INTEGER NOT NULL REFERENCES dictionaries(id) ON DELETE CASCADE,
    character TEXT NOT NULL,
    onyomi TEXT,
    kunyomi TEXT,
    tags TEXT,
    meanings TEXT,
    stats TEXT
);
CREATE INDEX IF NOT EXISTS idx_kanji_character ON kanji(character);
CREATE TABLE IF NOT EXISTS kanji_meta (
    dict INTEGER NOT NULL REFERENCES dictionaries(id) ON DELETE CASCADE,
    character TEXT NOT NULL,
    mode TEXT NOT NULL,
    data TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_kanji_meta_character ON kanji_meta(character);
)sql";

namespace {

// Databases written before the terms indexes led with the dictionary have the indexes on
// terms(expression) and terms(reading) as well; the schema batch has just built their successors,
// so they go (once: a database without them is not written to).
Result<void> drop_single_column_term_indexes(common::sql::Database& db) {
  {
    // Reset before anything is dropped: a statement still running on the connection would lock
    // the schema.
    auto stmt = KV_TRY(db.prepare(
        "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name IN ('idx_terms_expression', "
        "'idx_terms_reading')"));
    if (!KV_TRY(stmt.step()) || KV_TRY(stmt.int64(0)) == 0) return {};
  }
  auto tx = KV_TRY(db.begin(common::sql::Begin::Immediate));
  KV_TRYV(db.exec("DROP INDEX IF EXISTS idx_terms_expression; DROP INDEX IF EXISTS idx_terms_reading;"));
  return tx.commit();
}

}  // namespace

Result<std::unique_ptr<common::sql::Database>> open(const fs::path& path) {
  // Folders first, so a fresh data folder needs no set-up elsewhere.
  if (path.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected(common::Error::os(ec.value()).context(fmt::format("create {}", path.parent_path().string())));
  }

  common::sql::OpenOptions options;
  options.mode = common::sql::OpenMode::ReadWriteCreate;
  options.uri = true;
  options.busy_timeout_ms = 5000;
  // Write-ahead logging and foreign keys are set below, in the order the schema needs.
  options.wal = false;
  options.foreign_keys = false;
  auto db = KV_TRY(common::sql::Database::open(path.string(), options));

  KV_TRYV(db->exec("PRAGMA journal_mode = WAL"));
  KV_TRYV(db->exec("PRAGMA synchronous = NORMAL"));
  KV_TRYV(db->exec(fmt::format("PRAGMA journal_size_limit = {}", kJournalSizeLimit)));
  KV_TRYV(db->exec(kSchema));
  KV_TRYV(drop_single_column_term_indexes(*db));
  // Per connection: the cascading deletes of a dictionary's rows rely on it.
  KV_TRYV(db->exec("PRAGMA foreign_keys = ON"));
  {
    auto stmt = KV_TRY(db->prepare("INSERT OR IGNORE INTO meta(key, value) VALUES ('schema_version', ?1)"));
    KV_TRYV(stmt.bind_all("1"));
    KV_TRYV(stmt.run());
  }
  KV_TRYV(register_glossary_dictionary(*db));
  return db;
}

void checkpoint(common::sql::Database& db) {
  auto stmt = db.prepare("PRAGMA wal_checkpoint(TRUNCATE)");
  common::Result<bool> done = stmt ? stmt->step() : std::unexpected(stmt.error());
  // One row: busy flag, log frames, frames copied. A busy checkpoint leaves the log as it was.
  if (done && *done && stmt->int64(0).value_or(1) == 0) return;
  common::log::warn("engine", "checkpoint of the dictionary database's log: {}",
                    done ? std::string("the log is in use") : common::error_text(done.error()));
}

}  // namespace engine::db
