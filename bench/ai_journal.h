// A journal of AI changes on a long history, for the benchmarks of the AI undo: the changes made
// on a history file (bench/large_history.h) as the MCP server makes them, and the state the undo
// must give back.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace bench {

namespace journal_detail {

inline bool exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return true;
  std::fprintf(stderr, "AI journal: %s\n", error ? error : "?");
  sqlite3_free(error);
  return false;
}

}  // namespace journal_detail

// The first column of the first row as text ("" when none).
inline std::string scalarText(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(stmt, 0);
    out = text ? reinterpret_cast<const char*>(text) : "";
  }
  sqlite3_finalize(stmt);
  return out;
}

// What the undo must give back: the live words with their lookups, times and marks.
inline constexpr const char* kLiveState =
    "SELECT count(*) || ' ' || total(count) || ' ' || total(pending_count) || ' ' || total(last_at) || ' ' || "
    "total(ifnull(pinned_at, 0)) || ' ' || total(ifnull(known_at, 0)) FROM history WHERE deleted_at IS NULL";

// A journal as an AI client leaves it: `existing` words of the history, spread over it, each
// pinned, marked known and looked up once more, and then pinned and unpinned `toggles` times
// more; `added` new words brought in.
struct Journal {
  int existing = 0;
  int added = 0;
  int toggles = 0;
  int rows() const { return existing * (3 + toggles) + added; }
  int words() const { return existing + added; }
};

// Makes the AI's changes of `journal` on `file` as the MCP server makes them; the live state
// before them goes to `before`. False on failure.
inline bool addAiChanges(const std::filesystem::path& file, const Journal& journal, std::string& before) {
  using journal_detail::exec;
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return false;
  before = scalarText(db, kLiveState);
  const int64_t total = std::stoll(scalarText(db, "SELECT count(*) FROM history"));
  const int64_t step = total / journal.existing;
  const int64_t at = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  auto t = [&](int k) { return std::to_string(at + k); };
  // After the first pin (t(1)), odd toggles unpin and even ones pin again.
  const std::string toggled = journal.toggles % 2 ? "NULL" : t(1);
  const std::string sql =
      "BEGIN;"
      "CREATE TEMP TABLE pick AS SELECT id, lang, word, reading, pinned_at, known_at, last_at FROM history "
      "WHERE id % " + std::to_string(step) + " = 0 LIMIT " + std::to_string(journal.existing) + ";"
      // The AI changes the words in an order of its own, not in the order the user met them.
      "CREATE TEMP TABLE shuffled AS SELECT * FROM pick ORDER BY (id * 7919) % 1000003;"
      "INSERT INTO mcp_log (at, action, lang, word, reading, prev) SELECT " + t(1) +
      ", 'pinned', lang, word, reading, pinned_at FROM shuffled;"
      "INSERT INTO mcp_log (at, action, lang, word, reading, prev) SELECT " + t(2) +
      ", 'known', lang, word, reading, known_at FROM shuffled;"
      "INSERT INTO mcp_log (at, action, lang, word, reading, prev) SELECT " + t(3) +
      ", 'repeat', lang, word, reading, last_at FROM shuffled;"
      "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " + std::to_string(journal.toggles) +
      ") INSERT INTO mcp_log (at, action, lang, word, reading, prev) SELECT " + t(4) +
      " + i, 'pinned', lang, word, reading, CASE WHEN i % 2 THEN " + t(1) + " END FROM k, shuffled "
      "WHERE " + std::to_string(journal.toggles) + " > 0 ORDER BY i;"
      "UPDATE history SET pinned_at = " + toggled + ", known_at = " + t(2) +
      ", count = count + 1, pending_count = pending_count + 1, last_at = " + t(3) +
      ", dirty = 1 WHERE id IN (SELECT id FROM pick);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(journal.added) +
      ") INSERT INTO history (lang, word, reading, gloss, examples, first_at, last_at, pending_count, dirty) "
      "SELECT 'ja', '新語' || i, '', 'a new word', "
      "'[{\"text\":\"新語です\",\"translation\":\"a new word\",\"keyword\":\"新語\"}]', " + t(4) + ", " + t(4) +
      ", 1, 1 FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(journal.added) +
      ") INSERT INTO mcp_log (at, action, lang, word, reading, prev, replaced) "
      "SELECT " + t(4) + ", 'add', 'ja', '新語' || i, '', 1, '{\"row\":\"absent\"}' FROM n;"
      "COMMIT;";
  const bool made = exec(db, sql);
  const bool complete = made && std::stoll(scalarText(db, "SELECT count(*) FROM mcp_log")) == journal.rows();
  sqlite3_close(db);
  return complete;
}

}  // namespace bench
