// The write half of the journal of changes made by AI clients (table mcp_log of history.db).
//
// The application counts the journal's rows and undoes all of them at once
// (`History::agent_changes`, `History::agent_undo`); the row format is the contract between the two
// programs: action "add" (a word that had no live row; prev = the row's count right after the
// recording), "repeat" (one more lookup of a live word; prev = its last_at before), "known" (prev =
// the old known_at), "pinned" (prev = the old pinned_at), "delete" (prev = the old pinned_at).
//
// `agent_find_rows` and `agent_log` run on the connection of a `History` whose lock the caller
// holds, inside the caller's transaction. `agent_add_word` takes the lock itself and records the
// word and its journal row in one transaction, so a kept change always has its journal row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"

namespace common::sql {
class Database;
}
namespace engine::history {
class History;
struct LookupRecord;
}  // namespace engine::history

namespace mcp::agent {

// Journal rows older than this are forgotten by the next append.
inline constexpr int64_t kJournalAge = 2'592'000;  // 30 days

struct FoundRow {
  int64_t id = 0;
  std::string reading;
  std::optional<int64_t> known_at;
  std::optional<int64_t> pinned_at;
};

// The one live row of (lang, word[, reading]): "not in the history" without one, "several readings
// in the history (…); pass `reading`" with several and no reading.
common::Result<FoundRow> agent_find_rows(common::sql::Database& db, std::string_view lang, std::string_view word,
                                         const std::optional<std::string>& reading);
// Prunes journal rows older than 30 days before `at`, then appends one row.
common::Result<void> agent_log(common::sql::Database& db, int64_t at, std::string_view action, std::string_view lang,
                               std::string_view word, std::string_view reading, std::optional<int64_t> prev);
// Records the word as looked up at `now` (as the application's recording does) and journals "add"
// when it had no live row before, "repeat" when it had; returns whether it was new. All in one
// transaction.
common::Result<bool> agent_add_word(engine::history::History& history, const engine::history::LookupRecord& record,
                                    int64_t now);

}  // namespace mcp::agent
