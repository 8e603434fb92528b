// The JLPT level table: loading `jlpt.db` and choosing a level for an entry.
#include "engine/ja/jlpt.h"

#include <sqlite3.h>

namespace engine::ja::lookup {

common::Result<JlptLevels> JlptLevels::load(common::sql::Database& jlpt) {
  JlptLevels out;
  // Row order decides ties between levels, so the rows are read as the table holds them.
  auto stmt = KV_TRY(jlpt.prepare_uncached("SELECT expression, reading, level FROM jlpt ORDER BY rowid"));
  while (KV_TRY(stmt.step())) {
    // Only a text headword can equal an entry's expression.
    if (sqlite3_column_type(stmt.handle(), 0) != SQLITE_TEXT) continue;
    // The entry is made before the other columns are checked, so one unreadable row marks its
    // headword, and both lookups then give no level for it, whatever its other rows hold.
    Rows& rows = out.rows_[KV_TRY(stmt.text(0))];
    if (sqlite3_column_type(stmt.handle(), 1) != SQLITE_TEXT || sqlite3_column_type(stmt.handle(), 2) != SQLITE_TEXT) {
      rows.unreadable = true;
      continue;
    }
    rows.readings_and_levels.emplace_back(KV_TRY(stmt.text(1)), KV_TRY(stmt.text(2)));
  }
  return out;
}

std::optional<std::string> JlptLevels::listed_level(std::string_view expression, std::string_view reading) const {
  auto found = rows_.find(expression);
  // An empty reading is turned away here, as it could otherwise equal an empty piece of the list.
  if (found == rows_.end() || found->second.unreadable || reading.empty()) return std::nullopt;
  for (const auto& [readings, level] : found->second.readings_and_levels) {
    std::string_view rest = readings;
    while (true) {
      const size_t sep = rest.find("; ");
      // Without a separator `sep` is npos and `substr` takes all that remains, so the last piece
      // is compared before the loop ends. For "あした; あす", あす matches on the second pass.
      if (rest.substr(0, sep) == reading) return level;
      if (sep == std::string_view::npos) break;
      rest.remove_prefix(sep + 2);
    }
  }
  return std::nullopt;
}

// Prefers the level listed for this very reading; failing that, it chooses among all rows of the
// headword by the second byte of the level, so N5 beats N3.
std::optional<std::string> JlptLevels::level(std::string_view expression, std::string_view reading) const {
  auto found = rows_.find(expression);
  if (found == rows_.end() || found->second.unreadable) return std::nullopt;
  const auto& rows = found->second.readings_and_levels;
  if (rows.empty()) return std::nullopt;
  if (auto listed = listed_level(expression, reading)) return listed;
  auto second_byte = [](const std::string& level) {
    return level.size() < 2 ? 0 : static_cast<int>(static_cast<unsigned char>(level[1]));
  };
  const std::string* best = nullptr;
  for (const auto& [readings, level] : rows) {
    // With `>=` the later row wins a tie, which is why `load` fixes the row order.
    if (best == nullptr || second_byte(level) >= second_byte(*best)) best = &level;
  }
  return *best;
}

}  // namespace engine::ja::lookup
