// The journal of AI changes: finding the row an item names, appending journal rows, and recording
// a word on the AI's behalf.
#include "mcp/agent.h"

#include <vector>

#include "common/sqlite.h"
#include "engine/history/history.h"
#include "engine/history/records.h"
#include "engine/history/review.h"

namespace mcp::agent {

using common::Result;
using common::sql::Database;

Result<FoundRow> agent_find_rows(Database& db, std::string_view lang, std::string_view word,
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

Result<bool> agent_add_word(engine::history::History& history, const engine::history::LookupRecord& record,
                            int64_t now) {
  auto locked = history.lock();
  Database& db = locked.conn();
  // The recording and its journal row commit together: a word the AI added can always be undone,
  // and a failure never leaves the word recorded.
  auto tx = KV_TRY(db.begin(common::sql::Begin::Immediate));
  std::optional<int64_t> last_at;  // of the live row before this recording
  {
    auto stmt = KV_TRY(db.prepare(
        "SELECT last_at FROM history WHERE lang = ?1 AND word = ?2 AND reading = ?3 AND deleted_at IS NULL"));
    KV_TRYV(stmt.bind_all(record.lang, record.word, record.reading));
    if (KV_TRY(stmt.step())) last_at = KV_TRY(stmt.int64(0));
  }
  const bool existed = KV_TRY(engine::history::History::record_on(db, record, now));
  if (existed) {
    // One more lookup of a live word (also the same word a second time in one call): journalled
    // so that the undo takes it back and restores the time of the lookup before.
    KV_TRYV(agent_log(db, now, "repeat", record.lang, record.word, record.reading, last_at));
  } else {
    auto stmt = KV_TRY(db.prepare("SELECT count FROM history WHERE lang = ?1 AND word = ?2 AND reading = ?3"));
    KV_TRYV(stmt.bind_all(record.lang, record.word, record.reading));
    if (!KV_TRY(stmt.step())) return common::fail("the recorded word is missing from the history");
    const int64_t count = KV_TRY(stmt.int64(0));
    KV_TRYV(agent_log(db, now, "add", record.lang, record.word, record.reading, count));
  }
  KV_TRYV(tx.commit());
  return !existed;
}

}  // namespace mcp::agent
