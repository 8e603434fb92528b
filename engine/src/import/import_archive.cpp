// The import of one Yomitan archive into the dictionary database.
#include "import/import_archive.h"

#include <algorithm>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/db/database.h"
#include "engine/import/bank_rows.h"

namespace engine::import {

using common::Json;
using common::Result;

namespace {

// The table a bank kind writes into; none for banks that add no rows.
const char* bank_table(BankKind kind) {
  switch (kind) {
    case BankKind::Term: return "terms";
    case BankKind::TermMeta: return "term_meta";
    case BankKind::Tag: return "tags";
    case BankKind::Kanji: return "kanji";
    case BankKind::KanjiMeta: return "kanji_meta";
    case BankKind::Other: return nullptr;
  }
  return nullptr;
}

// The indexes of the tables an import writes into. Keeping an index up to date row by row costs
// several times what building it afresh in one sorted pass costs, so once an import has added
// many rows to a table compared with what the table held before, that table's indexes are dropped
// and built again from their stored definitions just before the commit. Both happen inside the
// import's transaction: a failed import gets its indexes back with the rollback, and other
// connections see them unchanged until the commit.
class IndexUpkeep {
 public:
  // Rows an import adds to a table before its indexes are weighed at all: small imports keep them.
  static constexpr uint64_t kFirstCheck = 1024;

  struct Table {
    std::string name;
    uint64_t added = 0;  // rows this import added
    uint64_t next_check = kFirstCheck;
    std::optional<uint64_t> before;  // rows the table held before this import
    bool dropped = false;
  };

  // The record of one table, kept for the whole import.
  Table& table(const char* name) {
    for (Table& t : tables_) {
      if (t.name == name) return t;
    }
    return tables_.emplace_back(Table{name});
  }

  // Called after each row the import adds to `t`.
  Result<void> row_added(common::sql::Database& db, Table& t) {
    if (++t.added < t.next_check || t.dropped) return {};
    t.next_check = t.added * 2;
    if (!t.before) {
      auto stmt = KV_TRY(db.prepare(fmt::format("SELECT count(*) FROM {}", t.name)));
      if (!KV_TRY(stmt.step())) return {};
      const auto now = static_cast<uint64_t>(std::max<int64_t>(0, KV_TRY(stmt.int64(0))));
      t.before = now > t.added ? now - t.added : 0;
    }
    // A rebuild sorts every row of the table once; keeping the indexes up to date costs about
    // four times as much per added row.
    if (t.added * 4 < *t.before) return {};
    t.dropped = true;
    std::vector<std::pair<std::string, std::string>> indexes;
    {
      auto stmt = KV_TRY(db.prepare(
          "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 AND sql IS NOT NULL"));
      KV_TRYV(stmt.bind_all(t.name));
      while (KV_TRY(stmt.step())) indexes.emplace_back(KV_TRY(stmt.text(0)), KV_TRY(stmt.text(1)));
    }
    for (auto& [name, sql] : indexes) {
      std::string quoted;
      for (char c : name) quoted.append(c == '"' ? 2 : 1, c);
      KV_TRYV(db.exec(fmt::format("DROP INDEX \"{}\"", quoted)));
      rebuild_.push_back(std::move(sql));
    }
    return {};
  }

  // Builds the dropped indexes again. Each stored definition runs as one statement: whatever a
  // damaged file keeps after it is never executed.
  Result<void> rebuild(common::sql::Database& db) {
    for (const std::string& sql : rebuild_) KV_TRYV(KV_TRY(db.prepare_uncached(sql)).run());
    rebuild_.clear();
    return {};
  }

 private:
  std::deque<Table> tables_;  // stable addresses
  std::vector<std::string> rebuild_;
};

// Reads a bank file row by row and writes each row as it comes (see bank_rows.h).
Result<void> import_bank(common::sql::Database& db, const Archive& archive, const std::string& name, int64_t dict,
                         int64_t format, ImportSummary& summary, IndexUpkeep& indexes) {
  const BankKind kind = bank_kind(name);
  auto writer = KV_TRY(BankWriter::open(db, dict, kind, format));
  IndexUpkeep::Table* table = nullptr;
  if (const char* t = bank_table(kind)) table = &indexes.table(t);
  KV_TRYV(read_bank_rows(archive, name, [&](const Json& row) -> Result<void> {
    const uint64_t before = writer.count();
    KV_TRYV(writer.add(row));
    if (table && writer.count() != before) KV_TRYV(indexes.row_added(db, *table));
    return {};
  }));
  switch (kind) {
    case BankKind::Term: summary.term_count += writer.count(); break;
    case BankKind::TermMeta: summary.term_meta_count += writer.count(); break;
    case BankKind::Tag: summary.tag_count += writer.count(); break;
    case BankKind::Kanji: summary.kanji_count += writer.count(); break;
    case BankKind::KanjiMeta:
    case BankKind::Other: break;
  }
  return {};
}

// Switches foreign-key checks off on the import's connection for as long as it lives, when asked.
class ForeignKeysOff {
 public:
  ForeignKeysOff(common::sql::Database& db, bool off) : db_(off ? &db : nullptr) {
    if (db_ && !db_->exec("PRAGMA foreign_keys = OFF")) db_ = nullptr;
  }
  ~ForeignKeysOff() {
    if (db_) (void)db_->exec("PRAGMA foreign_keys = ON");
  }
  ForeignKeysOff(const ForeignKeysOff&) = delete;
  ForeignKeysOff& operator=(const ForeignKeysOff&) = delete;

 private:
  common::sql::Database* db_;
};

struct KeptSettings {
  int64_t priority = 0;
  bool enabled = true;
};

}  // namespace

Result<ImportSummary> import_archive(common::sql::Database& db, const std::filesystem::path& path,
                                     const BankProgress& progress, std::optional<int64_t> replace) {
  auto archive = KV_TRY(Archive::open(path));
  auto index = KV_TRY(read_index(archive));

  std::optional<std::string> styles;
  if (archive.contains("styles.css")) {
    auto css = archive.read_member("styles.css", kMaxSmallMemberBytes);
    if (css) {
      styles = std::move(*css);
    } else if (css.error().opened) {
      return std::unexpected(std::move(css.error().error));
    }
  }

  {
    auto stmt = KV_TRY(db.prepare("SELECT id FROM dictionaries WHERE title = ?1"));
    KV_TRYV(stmt.bind_all(index.title));
    if (KV_TRY(stmt.step())) {
      int64_t existing = KV_TRY(stmt.int64(0));
      if (!replace || existing != *replace)
        return common::fail(fmt::format("dictionary \"{}\" is already imported", index.title));
    }
  }

  // Every row an import writes names the dictionary row it has just inserted, so checking that
  // reference row by row only costs time; the checks stay on where the import first deletes the
  // dictionary it replaces, whose rows go by cascade. The setting cannot change inside a
  // transaction, so it is switched around it.
  ForeignKeysOff unchecked(db, !replace);
  auto tx = KV_TRY(db.begin(common::sql::Begin::Deferred));

  std::optional<KeptSettings> kept;
  if (replace) {
    auto stmt = KV_TRY(db.prepare("SELECT priority, enabled FROM dictionaries WHERE id = ?1"));
    KV_TRYV(stmt.bind_all(*replace));
    if (KV_TRY(stmt.step())) kept = KeptSettings{KV_TRY(stmt.int64(0)), KV_TRY(stmt.int64(1)) != 0};
    stmt = KV_TRY(db.prepare("DELETE FROM dictionaries WHERE id = ?1"));
    KV_TRYV(stmt.bind_all(*replace));
    KV_TRYV(stmt.run());
  }

  int64_t dict = 0;
  {
    auto stmt = KV_TRY(db.prepare(
        "INSERT INTO dictionaries(title, revision, format, sequenced, author, url, description, attribution, styles, "
        "priority)\n"
        "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9,\n"
        "                 (SELECT COALESCE(MAX(priority), 0) + 1 FROM dictionaries))"));
    KV_TRYV(stmt.bind_all(index.title, index.revision, index.format, int64_t{index.sequenced ? 1 : 0}, index.author,
                          index.url, index.description, index.attribution, styles));
    KV_TRYV(stmt.run());
    dict = db.last_insert_rowid();
  }

  ImportSummary summary;
  summary.dictionary_id = dict;
  summary.title = index.title;
  summary.revision = index.revision;

  if (index.tag_meta) summary.tag_count += KV_TRY(import_tag_meta(db, dict, *index.tag_meta));

  auto banks = bank_file_names(zip_entry_names(archive));
  auto total = static_cast<uint32_t>(banks.size());
  IndexUpkeep indexes;
  for (uint32_t i = 0; i < total; ++i) {
    KV_TRYV(import_bank(db, archive, banks[i], dict, index.format, summary, indexes));
    if (progress) progress(i + 1, total);
  }
  KV_TRYV(indexes.rebuild(db));

  {
    auto stmt = KV_TRY(db.prepare("UPDATE dictionaries SET term_count = ?1, kanji_count = ?2 WHERE id = ?3"));
    KV_TRYV(stmt.bind_all(static_cast<int64_t>(summary.term_count), static_cast<int64_t>(summary.kanji_count), dict));
    KV_TRYV(stmt.run());
  }
  if (kept) {
    auto stmt = KV_TRY(db.prepare("UPDATE dictionaries SET priority = ?1, enabled = ?2 WHERE id = ?3"));
    KV_TRYV(stmt.bind_all(kept->priority, int64_t{kept->enabled ? 1 : 0}, dict));
    KV_TRYV(stmt.run());
  }
  KV_TRYV(tx.commit());
  // The whole transaction went through the write-ahead log; give that space back now.
  db::checkpoint(db);
  return summary;
}

}  // namespace engine::import
