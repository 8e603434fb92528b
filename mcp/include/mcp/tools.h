// The tools of `kivomar-mcp`: dispatch and permissions, and the operations behind each tool.
//
// `call_tool` matches the tool name, reads settings.json in the configuration folder afresh with
// the application's own reader (the switches "mcpRead" and "mcpWrite" count only as the JSON value
// true in a file the application would use) and hands the arguments to
// the tool. Read tools: "query" (read-only SQL over history.db), "lookup", "analyze_sentence",
// "related_words". Write tools: "add_word", "set_known", "set_pinned", "delete_word", each applied
// item by item, every change marked dirty for the next sync and journalled for the application's
// undo.
//
// Tools keep what they open in the `ServerState` slots: the engine (`load_engine`), the read-only
// history connection (`open_query_db`) and the read-write `History` (`open_history_rw`).
// Single-threaded, like the server.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "mcp/state.h"

struct sqlite3;
struct sqlite3_stmt;

namespace engine {
class Engine;
}
namespace engine::english {
struct EnglishEntry;
}
namespace engine::history {
class History;
}

namespace mcp {

// The refusals send the user to the settings page by the names it shows (common/ai_settings_labels.h).
inline constexpr std::string_view kReadRefusal =
    "Kivomar's AI connection is turned off. Ask the user to open Kivomar's settings (tray icon → 設定), go "
    "to「AI 連接」, tick「讓 AI 讀我的學習資料」and press「儲存設定」.";
inline constexpr std::string_view kWriteRefusal =
    "The user has not allowed AI changes to their Kivomar data. If they want this change, ask them to open "
    "Kivomar's settings (tray icon → 設定), go to「AI 連接」, tick「也讓 AI 幫我修改」and press「儲存設定」.";

// ---- dispatch ----

common::Result<common::Json> call_tool(ServerState& state, std::string_view name, const common::Json& arguments);
// Succeeds when settings.json grants "mcpRead" (and "mcpWrite" for a write tool).
common::Result<void> check_permissions(const std::filesystem::path& config_dir, bool write);

// ---- argument helpers shared by the tools ----

// "ja" when absent or not a string; an error for any other string than "ja" and "en".
common::Result<std::string> tool_lang(const common::Json& value);
// A JSON string literal of the text (quotes, backslashes and control characters escaped).
std::string quoted(std::string_view text);
// Text trimmed of Unicode white space at both ends.
std::string trimmed(std::string_view text);

// ---- query tool and the read-only history connection ----

inline constexpr uint64_t kDefaultRowLimit = 200;
inline constexpr uint64_t kMaxRowLimit = 2000;
inline constexpr size_t kTextBudget = 200000;
inline constexpr int kProgressInterval = 2000;
inline constexpr int kQueryDeadlineSeconds = 5;

// Limits of the query connection, so that no statement an AI client sends can take the server's
// memory or time: the longest text or blob one value may have; the longest SQL text; the longest
// LIKE or GLOB pattern (matching costs the pattern's length times the text's); the memory SQLite
// may take for one query above what it held before; the size of a result's rows written as JSON
// (the row that would pass it is withheld, as at the row limit); and how long after the deadline
// the answer waits for the process that steps the statement before it stops that process.
inline constexpr int kQueryMaxValueBytes = 100000;
inline constexpr int kQueryMaxSqlBytes = 100000;
inline constexpr int kQueryMaxPatternBytes = 1000;
inline constexpr int64_t kQueryHeapBytes = 32 << 20;
inline constexpr size_t kReplyBudget = 1000000;
inline constexpr std::chrono::milliseconds kAnswerGrace{20};

struct CollectedRows {
  common::Json rows = common::Json::array();
  bool truncated = false;
};

// The "query" tool. The statement is compiled here and stepped in a child process of the server,
// which is killed when it has not answered by the deadline (plus kAnswerGrace): no step of it runs
// on after the answer.
common::Result<common::Json> run_query(ServerState& state, const common::Json& arguments);
common::Result<QueryDb*> open_query_db(ServerState& state);
// Steps the statement, converting at most `limit` rows within the text budget.
common::Result<CollectedRows> collect_rows(sqlite3_stmt* stmt, uint64_t limit);
int query_authorizer(void* data, int action, const char* arg1, const char* arg2, const char* db_name,
                     const char* trigger);
// Whether a statement may call the SQL function of that name: SQLite's core scalar, math, date,
// JSON, aggregate and window functions; never one that loads code, reads files or internals.
bool query_function_allowed(std::string_view name);
// {"count", "known", "last_at"} of the word's best live row, or null (also on any failure).
common::Json history_summary(sqlite3* db, std::string_view lang, std::string_view word, std::string_view reading);

// ---- engine and read tools ----

common::Result<engine::Engine*> load_engine(ServerState& state);
common::Result<common::Json> lookup_words(ServerState& state, const common::Json& arguments);
std::optional<engine::english::EnglishEntry> lookup_english_word(const engine::Engine& engine, std::string_view word);
common::Result<common::Json> analyze_text(ServerState& state, const common::Json& arguments);
// The record of one word of a sentence payload; none for a symbol.
std::optional<common::Json> word_record(const common::Json& word, sqlite3* db);
// The text cut into sentences at line breaks and after 。！？!?, trimmed, empty ones dropped.
std::vector<std::string> split_sentences(std::string_view text);
common::Result<common::Json> find_related_words(ServerState& state, const common::Json& arguments);

// ---- write tools ----

inline constexpr std::string_view kWriteNote =
    "The user can undo AI changes in Kivomar's settings (AI 連接 → 復原 AI 的修改). Changes reach the "
    "user's other devices at Kivomar's next sync.";
inline constexpr size_t kContextMax = 200;

common::Result<engine::history::History*> open_history_rw(ServerState& state);
// The whole write call for a tool whose "items" passed the argument checks.
common::Result<common::Json> run_write(ServerState& state, std::string_view tool, const common::Json& items);
common::Result<common::Json> apply_write(std::string_view word, const common::Json& item, std::string_view tool,
                                         const engine::Engine* engine, engine::history::History& history, int64_t now,
                                         uint64_t& changed);

// ---- the payload add_word records ----

common::Json japanese_word_payload(const common::Json& entry, std::string_view context);
common::Json english_word_payload(const engine::english::EnglishEntry& entry, std::string_view context);

}  // namespace mcp
