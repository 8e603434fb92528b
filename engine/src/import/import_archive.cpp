// The import of one Yomitan archive into the dictionary database.
#include "import/import_archive.h"

#include <fmt/format.h>

#include "engine/db/database.h"
#include "engine/import/bank_rows.h"

namespace engine::import {

using common::Json;
using common::Result;

namespace {

// Reads a bank file row by row and writes each row as it comes (see bank_rows.h).
Result<void> import_bank(common::sql::Database& db, const Archive& archive, const std::string& name, int64_t dict,
                         int64_t format, ImportSummary& summary) {
  const BankKind kind = bank_kind(name);
  auto writer = KV_TRY(BankWriter::open(db, dict, kind, format));
  KV_TRYV(read_bank_rows(archive, name, [&](const Json& row) { return writer.add(row); }));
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
  for (uint32_t i = 0; i < total; ++i) {
    KV_TRYV(import_bank(db, archive, banks[i], dict, index.format, summary));
    if (progress) progress(i + 1, total);
  }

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
