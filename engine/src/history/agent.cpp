// The reading side of the journal of changes made by AI clients (table mcp_log): counting the
// changes and undoing all of them at once. The MCP server writes the journal. Actions and what prev
// holds: "add" (a new word; its count right after), "repeat" (one more lookup of a live word; its
// last_at before), "known" and "pinned" (the mark before), "delete" (the pin before).
#include "engine/history/history.h"

namespace engine::history {

using common::Result;
using common::sql::Begin;

namespace {

struct JournalRow {
  int64_t at = 0;
  std::string action;
  std::string lang;
  std::string word;
  std::string reading;
  std::optional<int64_t> prev;
};

// A repeated lookup of a word under review, eight hours or more after the one before, logged a
// "lookup" review at the time of the change: it goes too, and the card is computed again, unless
// the entry has already reached the cloud.
Result<void> drop_lookup_review(common::sql::Database& db, const JournalRow& row) {
  auto stmt = KV_TRY(db.prepare(
      "DELETE FROM review_log WHERE id = (SELECT id FROM review_log WHERE lang = ?1 AND word = ?2 AND "
      "reading = ?3 AND source = 'lookup' AND reviewed_at = ?4 AND synced = 0 LIMIT 1)"));
  KV_TRYV(stmt.bind_all(row.lang, row.word, row.reading, row.at));
  KV_TRYV(stmt.run());
  if (db.changes() > 0) KV_TRYV(review::rebuild_card(db, row.lang, row.word, row.reading));
  return {};
}

}  // namespace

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
    std::optional<common::sql::Statement> stmt;
    if (row.action == "pinned" && live) {
      stmt = KV_TRY(db.prepare("UPDATE history SET pinned_at = ?1, updated_at = ?2, dirty = 1 WHERE id = ?3"));
      KV_TRYV(stmt->bind_all(row.prev, now, live->first));
    } else if (row.action == "known" && live) {
      stmt = KV_TRY(db.prepare("UPDATE history SET known_at = ?1, updated_at = ?2, dirty = 1 WHERE id = ?3"));
      KV_TRYV(stmt->bind_all(row.prev, now, live->first));
    } else if (row.action == "delete" && !live) {
      stmt = KV_TRY(db.prepare(
          "UPDATE history SET deleted_at = NULL, pinned_at = ?4, updated_at = ?5, dirty = 1 "
          "WHERE lang = ?1 AND word = ?2 AND reading = ?3 AND deleted_at IS NOT NULL"));
      KV_TRYV(stmt->bind_all(row.lang, row.word, row.reading, row.prev, now));
    } else if (row.action == "add" && live && row.prev && *row.prev == live->second) {
      stmt = KV_TRY(db.prepare(
          "UPDATE history SET deleted_at = ?1, pinned_at = NULL, updated_at = ?1, dirty = 1 WHERE id = ?2"));
      KV_TRYV(stmt->bind_all(now, live->first));
    } else if (row.action == "repeat" && live) {
      // The lookup the AI added is taken back; its time too, unless the word was looked up since.
      stmt = KV_TRY(db.prepare(
          "UPDATE history SET count = MAX(count - 1, 1), pending_count = MAX(pending_count - 1, 0), "
          "last_at = CASE WHEN last_at = ?1 AND ?2 IS NOT NULL THEN ?2 ELSE last_at END, updated_at = ?3, "
          "dirty = 1 WHERE id = ?4"));
      KV_TRYV(stmt->bind_all(row.at, row.prev, now, live->first));
    }
    if (stmt) {
      KV_TRYV(stmt->run());
      changed += static_cast<uint64_t>(db.changes());
    }
    if (row.action == "repeat" && live) KV_TRYV(drop_lookup_review(db, row));
  }
  KV_TRYV(db.exec("DELETE FROM mcp_log"));
  KV_TRYV(tx.commit());
  return changed;
}

}  // namespace engine::history
