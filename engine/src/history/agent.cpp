// The journal of changes made by AI clients (table mcp_log): the MCP server's changes, each
// written with its journal row, and the application's count and undo of all of them at once.
// Actions and what prev holds: "add" (a word that had no live row; its count right after),
// "repeat" (one more lookup of a live word; its last_at before), "known" and "pinned" (the mark
// before), "delete" (the pin before). An "add" also keeps, in replaced, the row it replaced: none,
// or a deleted row with the state the recording changed, so that the undo puts the word back as
// it was however many deletions and additions of the same word came after it. Journal rows written
// before that column existed have no replaced state and are undone as they always were.
#include <sqlite3.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/json.h"
#include "engine/history/history.h"

namespace engine::history {

using common::Result;
using common::sql::Begin;
using common::sql::Database;

namespace {

// What an AI's recording of a word that had no live row replaced: no row at all, or a deleted row
// with the state the recording changes (its lookups, its last lookup and its details). Its pin is
// kept too, as the row's state before; the recording itself leaves the pin alone.
struct Replaced {
  bool absent = true;
  int64_t count = 0;
  std::optional<int64_t> pinned_at;
  int64_t last_at = 0;
  std::string gloss;
  std::string context;
  std::optional<std::string> level;
  std::string examples = "[]";
};

std::string replaced_to_json(const Replaced& r) {
  if (r.absent) return common::write_json(common::Json{{"row", "absent"}});
  return common::write_json(common::Json{{"row", "deleted"},
                                         {"count", r.count},
                                         {"pinned_at", r.pinned_at ? common::Json(*r.pinned_at) : common::Json()},
                                         {"last_at", r.last_at},
                                         {"gloss", r.gloss},
                                         {"context", r.context},
                                         {"level", r.level ? common::Json(*r.level) : common::Json()},
                                         {"examples", r.examples}});
}

// The stored replaced state; none when the text is not one this program writes (a damaged row is
// then undone as a row without it).
std::optional<Replaced> replaced_from_json(std::string_view text) {
  auto json = common::parse_json_value(text);
  if (!json || !json->is_object()) return std::nullopt;
  const common::Json& j = *json;
  auto member = [&](const char* key) -> const common::Json* {
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
  };
  const common::Json* row = member("row");
  if (!row || !row->is_string()) return std::nullopt;
  Replaced r;
  if (*row == "absent") return r;
  if (*row != "deleted") return std::nullopt;
  r.absent = false;
  const common::Json* count = member("count");
  const common::Json* pinned = member("pinned_at");
  const common::Json* last = member("last_at");
  const common::Json* gloss = member("gloss");
  const common::Json* context = member("context");
  const common::Json* level = member("level");
  const common::Json* examples = member("examples");
  if (!count || !count->is_number_integer() || !last || !last->is_number_integer() || !pinned ||
      !(pinned->is_null() || pinned->is_number_integer()) || !gloss || !gloss->is_string() || !context ||
      !context->is_string() || !level || !(level->is_null() || level->is_string()) || !examples ||
      !examples->is_string())
    return std::nullopt;
  r.count = count->get<int64_t>();
  if (!pinned->is_null()) r.pinned_at = pinned->get<int64_t>();
  r.last_at = last->get<int64_t>();
  r.gloss = gloss->get<std::string>();
  r.context = context->get<std::string>();
  if (!level->is_null()) r.level = level->get<std::string>();
  r.examples = examples->get<std::string>();
  return r;
}

struct JournalRow {
  int64_t at = 0;
  std::string action;
  std::string lang;
  std::string word;
  std::string reading;
  std::optional<int64_t> prev;
  std::optional<Replaced> replaced;  // "add" rows written with it
};

// The one live row an AI client's item names.
struct FoundRow {
  int64_t id = 0;
  std::string reading;
  std::optional<int64_t> known_at;
  std::optional<int64_t> pinned_at;
};

Result<FoundRow> agent_find_row(Database& db, std::string_view lang, std::string_view word,
                                const std::optional<std::string>& reading) {
  auto stmt = KV_TRY(db.prepare(
      "SELECT id, reading, known_at, pinned_at FROM history\n"
      "WHERE lang = ?1 AND word = ?2 AND deleted_at IS NULL AND (?3 IS NULL OR reading = ?3)"));
  KV_TRYV(stmt.bind_all(lang, word, reading));
  std::vector<FoundRow> rows;
  while (KV_TRY(stmt.step())) {
    FoundRow row;
    row.id = KV_TRY(stmt.int64(0));
    row.reading = KV_TRY(stmt.text(1));
    row.known_at = KV_TRY(stmt.opt_int64(2));
    row.pinned_at = KV_TRY(stmt.opt_int64(3));
    rows.push_back(std::move(row));
  }
  if (rows.empty()) return common::fail("not in the history");
  if (rows.size() > 1) {
    std::string readings;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (i) readings += ", ";
      readings += rows[i].reading;
    }
    return common::fail("several readings in the history (" + readings + "); pass `reading`");
  }
  return std::move(rows.front());
}

// Forgets journal rows older than kJournalAge before `at`, then appends one row.
Result<void> agent_log(Database& db, int64_t at, std::string_view action, std::string_view lang, std::string_view word,
                       std::string_view reading, std::optional<int64_t> prev,
                       const std::optional<std::string>& replaced = std::nullopt) {
  {
    auto prune = KV_TRY(db.prepare("DELETE FROM mcp_log WHERE at < ?1"));
    // Wide arithmetic: `at` comes from the clock and must not overflow near the type's minimum.
    const __int128 cutoff = static_cast<__int128>(at) - kJournalAge;
    KV_TRYV(prune.bind_all(cutoff < INT64_MIN ? INT64_MIN : static_cast<int64_t>(cutoff)));
    KV_TRYV(prune.run());
  }
  auto insert = KV_TRY(db.prepare(
      "INSERT INTO mcp_log (at, action, lang, word, reading, prev, replaced) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"));
  KV_TRYV(insert.bind_all(at, action, lang, word, reading, prev, replaced));
  return insert.run();
}

// A repeated lookup of a word under review, eight hours or more after the one before, logged a
// "lookup" review at the time of the change: it goes too, and the card is computed again, unless
// the entry has already reached the cloud.
Result<void> drop_lookup_review(Database& db, const JournalRow& row) {
  auto stmt = KV_TRY(db.prepare(
      "DELETE FROM review_log WHERE id = (SELECT id FROM review_log WHERE lang = ?1 AND word = ?2 AND "
      "reading = ?3 AND source = 'lookup' AND reviewed_at = ?4 AND synced = 0 LIMIT 1)"));
  KV_TRYV(stmt.bind_all(row.lang, row.word, row.reading, row.at));
  KV_TRYV(stmt.run());
  if (db.changes() > 0) KV_TRYV(review::rebuild_card(db, row.lang, row.word, row.reading));
  return {};
}

// Takes back an AI's recording of a word that had no live row. When the word has not been looked up
// since (`as_left`), the row goes back to what the recording replaced: deleted again with the
// lookups, last lookup, details and pin it had, or, for a word that had no row, deleted with no
// lookups, so that a later lookup of the user's counts from one. A word looked up since stays, less
// the AI's one lookup. The lookup leaves the lookups not yet sent too; sent ones stay with the cloud.
// The deletion is dated now, after the AI's lookup that the cloud may already hold, and every
// change marks the row for the sync.
Result<void> undo_add(Database& db, const Replaced& replaced, bool as_left, int64_t id, int64_t now) {
  if (!as_left) {
    auto stmt = KV_TRY(db.prepare(
        "UPDATE history SET count = MAX(count - 1, 1), pending_count = MAX(pending_count - 1, 0), updated_at = ?1, "
        "dirty = 1 WHERE id = ?2"));
    KV_TRYV(stmt.bind_all(now, id));
    return stmt.run();
  }
  if (replaced.absent) {
    auto stmt = KV_TRY(db.prepare(
        "UPDATE history SET deleted_at = ?1, pinned_at = NULL, count = 0, pending_count = MAX(pending_count - 1, 0), "
        "updated_at = ?1, dirty = 1 WHERE id = ?2"));
    KV_TRYV(stmt.bind_all(now, id));
    return stmt.run();
  }
  auto stmt = KV_TRY(db.prepare(
      "UPDATE history SET deleted_at = ?1, pinned_at = ?2, count = ?3, pending_count = MAX(pending_count - 1, 0), "
      "last_at = ?4, gloss = ?5, context = ?6, level = ?7, examples = ?8, updated_at = ?1, dirty = 1 WHERE id = ?9"));
  KV_TRYV(stmt.bind_all(now, replaced.pinned_at, replaced.count, replaced.last_at, replaced.gloss, replaced.context,
                        replaced.level, replaced.examples, id));
  return stmt.run();
}

}  // namespace

Result<AgentChange> History::agent_set_mark(Mark mark, std::string_view lang, std::string_view word,
                                            const std::optional<std::string>& reading, bool wanted, int64_t now) {
  const bool known = mark == Mark::Known;
  std::lock_guard guard(mutex_);
  auto tx = KV_TRY(db_->begin(Begin::Immediate));
  const FoundRow row = KV_TRY(agent_find_row(*db_, lang, word, reading));
  const std::optional<int64_t>& before = known ? row.known_at : row.pinned_at;
  AgentChange change{before.has_value() != wanted, row.reading};
  if (change.changed) {
    KV_TRYV(write_mark(*db_, mark, row.id, wanted ? std::optional<int64_t>(now) : std::nullopt, now));
    KV_TRYV(agent_log(*db_, now, known ? "known" : "pinned", lang, word, row.reading, before));
  }
  KV_TRYV(tx.commit());
  return change;
}

Result<AgentChange> History::agent_delete(std::string_view lang, std::string_view word,
                                          const std::optional<std::string>& reading, int64_t now) {
  std::lock_guard guard(mutex_);
  auto tx = KV_TRY(db_->begin(Begin::Immediate));
  const FoundRow row = KV_TRY(agent_find_row(*db_, lang, word, reading));
  KV_TRYV(soft_delete(*db_, row.id, now));
  KV_TRYV(agent_log(*db_, now, "delete", lang, word, row.reading, row.pinned_at));
  KV_TRYV(tx.commit());
  return AgentChange{true, row.reading};
}

Result<bool> History::agent_add_word(const LookupRecord& record, int64_t now) {
  std::lock_guard guard(mutex_);
  auto tx = KV_TRY(db_->begin(Begin::Immediate));
  // One more lookup of a live word takes nothing of the record but the lookup itself, so that the
  // undo can give the row back as it was; a word that comes (back) into the history takes it whole.
  std::optional<int64_t> live_last_at;
  {
    auto stmt = KV_TRY(db_->prepare(
        "SELECT last_at FROM history WHERE lang = ?1 AND word = ?2 AND reading = ?3 AND deleted_at IS NULL"));
    KV_TRYV(stmt.bind_all(record.lang, record.word, record.reading));
    if (KV_TRY(stmt.step())) live_last_at = KV_TRY(stmt.int64(0));
  }
  if (live_last_at) {
    LookupRecord lookup;
    lookup.lang = record.lang;
    lookup.word = record.word;
    lookup.reading = record.reading;
    KV_TRYV(record_on(*db_, lookup, now));
    KV_TRYV(agent_log(*db_, now, "repeat", record.lang, record.word, record.reading, live_last_at));
  } else {
    // The row the recording replaces: none, or a deleted one, which it brings back.
    Replaced replaced;
    {
      auto stmt = KV_TRY(db_->prepare(
          "SELECT count, pinned_at, last_at, gloss, context, level, examples FROM history "
          "WHERE lang = ?1 AND word = ?2 AND reading = ?3"));
      KV_TRYV(stmt.bind_all(record.lang, record.word, record.reading));
      if (KV_TRY(stmt.step())) {
        replaced.absent = false;
        replaced.count = KV_TRY(stmt.int64(0));
        replaced.pinned_at = KV_TRY(stmt.opt_int64(1));
        replaced.last_at = KV_TRY(stmt.int64(2));
        replaced.gloss = KV_TRY(stmt.text(3));
        replaced.context = KV_TRY(stmt.text(4));
        replaced.level = KV_TRY(stmt.opt_text(5));
        replaced.examples = KV_TRY(stmt.text(6));
      }
    }
    KV_TRYV(record_on(*db_, record, now));
    auto stmt = KV_TRY(db_->prepare("SELECT count FROM history WHERE lang = ?1 AND word = ?2 AND reading = ?3"));
    KV_TRYV(stmt.bind_all(record.lang, record.word, record.reading));
    if (!KV_TRY(stmt.step())) return common::fail("the recorded word is missing from the history");
    const int64_t count = KV_TRY(stmt.int64(0));
    KV_TRYV(agent_log(*db_, now, "add", record.lang, record.word, record.reading, count, replaced_to_json(replaced)));
  }
  KV_TRYV(tx.commit());
  return !live_last_at.has_value();
}

Result<int64_t> History::agent_changes() {
  std::lock_guard guard(mutex_);
  auto stmt = KV_TRY(db_->prepare("SELECT COUNT(*) FROM mcp_log"));
  if (!KV_TRY(stmt.step())) return int64_t{0};
  return stmt.int64(0);
}

Result<uint64_t> History::agent_undo(int64_t now) {
  std::lock_guard guard(mutex_);
  auto& db = *db_;
  // The write lock comes first, so the MCP server cannot journal a change between the read of the
  // journal and its deletion.
  auto tx = KV_TRY(db.begin(Begin::Immediate));
  std::vector<JournalRow> rows;
  {
    auto stmt =
        KV_TRY(db.prepare("SELECT at, action, lang, word, reading, prev, replaced FROM mcp_log ORDER BY id DESC"));
    while (KV_TRY(stmt.step())) {
      JournalRow row;
      row.at = KV_TRY(stmt.int64(0));
      row.action = KV_TRY(stmt.text(1));
      row.lang = KV_TRY(stmt.text(2));
      row.word = KV_TRY(stmt.text(3));
      row.reading = KV_TRY(stmt.text(4));
      row.prev = KV_TRY(stmt.opt_int64(5));
      if (row.action == "add" && !stmt.is_null(6)) row.replaced = replaced_from_json(KV_TRY(stmt.text_view(6)));
      rows.push_back(std::move(row));
    }
  }
  uint64_t changed = 0;
  for (const JournalRow& row : rows) {
    std::optional<std::pair<int64_t, int64_t>> live;  // id, count
    {
      auto stmt = KV_TRY(db.prepare(
          "SELECT id, count FROM history WHERE lang = ?1 AND word = ?2 AND reading = ?3 AND deleted_at IS NULL"));
      KV_TRYV(stmt.bind_all(row.lang, row.word, row.reading));
      if (KV_TRY(stmt.step())) live.emplace(KV_TRY(stmt.int64(0)), KV_TRY(stmt.int64(1)));
    }
    const bool mark = row.action == "pinned" || row.action == "known";
    if (mark && live) {
      KV_TRYV(write_mark(db, row.action == "known" ? Mark::Known : Mark::Pinned, live->first, row.prev, now));
    } else if (row.action == "delete" && !live) {
      auto stmt = KV_TRY(db.prepare(
          "UPDATE history SET deleted_at = NULL, pinned_at = ?4, updated_at = ?5, dirty = 1 "
          "WHERE lang = ?1 AND word = ?2 AND reading = ?3 AND deleted_at IS NOT NULL"));
      KV_TRYV(stmt.bind_all(row.lang, row.word, row.reading, row.prev, now));
      KV_TRYV(stmt.run());
    } else if (row.action == "add" && row.replaced && live) {
      KV_TRYV(undo_add(db, *row.replaced, row.prev && *row.prev == live->second, live->first, now));
    } else if (row.action == "add" && live && row.prev && *row.prev == live->second) {
      KV_TRYV(soft_delete(db, live->first, now));
    } else if (row.action == "repeat" && live) {
      // The lookup the AI added is taken back; its time too, unless the word was looked up since.
      auto stmt = KV_TRY(db.prepare(
          "UPDATE history SET count = MAX(count - 1, 1), pending_count = MAX(pending_count - 1, 0), "
          "last_at = CASE WHEN last_at = ?1 AND ?2 IS NOT NULL THEN ?2 ELSE last_at END, updated_at = ?3, "
          "dirty = 1 WHERE id = ?4"));
      KV_TRYV(stmt.bind_all(row.at, row.prev, now, live->first));
      KV_TRYV(stmt.run());
    } else {
      continue;
    }
    changed += static_cast<uint64_t>(db.changes());
    if (row.action == "repeat" && live) KV_TRYV(drop_lookup_review(db, row));
  }
  KV_TRYV(db.exec("DELETE FROM mcp_log"));
  KV_TRYV(tx.commit());
  return changed;
}

Result<std::optional<WordSummary>> word_summary(sqlite3* db, std::string_view lang, std::string_view word,
                                                std::string_view reading) {
  static constexpr const char* kSql =
      "SELECT count, last_at, known_at IS NOT NULL FROM history "
      "WHERE lang = ?1 AND word = ?2 AND deleted_at IS NULL "
      "ORDER BY reading = ?3 DESC, count DESC LIMIT 1";
  auto failed = [&] { return common::fail(common::Error::sqlite(sqlite3_extended_errcode(db), sqlite3_errmsg(db))); };
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, kSql, -1, &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return failed();
  }
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
  int index = 0;
  for (std::string_view text : {lang, word, reading}) {
    if (sqlite3_bind_text(raw, ++index, text.data() ? text.data() : "", static_cast<int>(text.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
      return failed();
  }
  const int rc = sqlite3_step(raw);
  if (rc == SQLITE_DONE) return std::optional<WordSummary>();
  if (rc != SQLITE_ROW) return failed();
  for (int c = 0; c < 3; ++c) {
    if (sqlite3_column_type(raw, c) != SQLITE_INTEGER) return common::fail("the history row holds no number there");
  }
  return WordSummary{sqlite3_column_int64(raw, 0), sqlite3_column_int64(raw, 1), sqlite3_column_int64(raw, 2) != 0};
}

}  // namespace engine::history
