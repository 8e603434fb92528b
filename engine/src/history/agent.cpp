// The journal of changes made by AI clients (table mcp_log): the MCP server's changes, each
// written with its journal row, and the application's count and undo of all of them at once.
// Actions and what prev holds: "add" (a new word; its count right after), "repeat" (one more
// lookup of a live word; its last_at before), "known" and "pinned" (the mark before), "delete"
// (the pin before).
#include <sqlite3.h>

#include <string>
#include <vector>

#include "engine/history/history.h"

namespace engine::history {

using common::Result;
using common::sql::Begin;
using common::sql::Database;

namespace {

struct JournalRow {
  int64_t at = 0;
  std::string action;
  std::string lang;
  std::string word;
  std::string reading;
  std::optional<int64_t> prev;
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
                       std::string_view reading, std::optional<int64_t> prev) {
  {
    auto prune = KV_TRY(db.prepare("DELETE FROM mcp_log WHERE at < ?1"));
    // Wide arithmetic: `at` comes from the clock and must not overflow near the type's minimum.
    const __int128 cutoff = static_cast<__int128>(at) - kJournalAge;
    KV_TRYV(prune.bind_all(cutoff < INT64_MIN ? INT64_MIN : static_cast<int64_t>(cutoff)));
    KV_TRYV(prune.run());
  }
  auto insert = KV_TRY(
      db.prepare("INSERT INTO mcp_log (at, action, lang, word, reading, prev) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
  KV_TRYV(insert.bind_all(at, action, lang, word, reading, prev));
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
    KV_TRYV(record_on(*db_, record, now));
    auto stmt = KV_TRY(db_->prepare("SELECT count FROM history WHERE lang = ?1 AND word = ?2 AND reading = ?3"));
    KV_TRYV(stmt.bind_all(record.lang, record.word, record.reading));
    if (!KV_TRY(stmt.step())) return common::fail("the recorded word is missing from the history");
    const int64_t count = KV_TRY(stmt.int64(0));
    KV_TRYV(agent_log(*db_, now, "add", record.lang, record.word, record.reading, count));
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
    auto stmt = KV_TRY(db.prepare("SELECT at, action, lang, word, reading, prev FROM mcp_log ORDER BY id DESC"));
    while (KV_TRY(stmt.step())) {
      JournalRow row;
      row.at = KV_TRY(stmt.int64(0));
      row.action = KV_TRY(stmt.text(1));
      row.lang = KV_TRY(stmt.text(2));
      row.word = KV_TRY(stmt.text(3));
      row.reading = KV_TRY(stmt.text(4));
      row.prev = KV_TRY(stmt.opt_int64(5));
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
