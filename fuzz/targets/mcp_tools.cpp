// The MCP server's tool arguments: "tools/call" params of any shape reach every tool (history
// queries, word lookup, sentence analysis, related words and the history-changing tools) over a
// data folder that grants reading and writing, with a small imported dictionary, the analyser
// when Debian's IPADIC is installed, and a history database. Every call gives a well-formed tool
// result, a value or an error, and leaves history.db sound.
//
// Input: the "params" member of a "tools/call" request, as JSON text.
#include <unistd.h>

#include <cstdint>
#include <filesystem>

#include "common/json.h"
#include "common/sqlite.h"
#include "common/system.h"
#include "engine/engine.h"
#include "engine/history/history.h"
#include "mcp/server.h"
#include "support/fuzz_support.h"
#include "support/yomitan_fixture.h"

namespace {

using common::Json;

// Set once in LLVMFuzzerInitialize, before any input runs; the later opens of history.db build
// their path from it.
std::filesystem::path g_root;
// One state serves every input and is never freed, so rows written by one call are still there for
// the next, until empty_history() runs.
mcp::ServerState* g_state = nullptr;

// The entries are picked to give lookups something to tell apart: 紙 and 神 share the reading かみ
// with scores 5 and 0, 食べる and 降る carry the verb rules v1 and v5, and 学生 has a nested
// structured-content list where the others have plain strings.
kvtest::YomitanArchive small_dictionary() {
  Json terms = Json::array({
      Json::array({"食べる", "たべる", "v1", "v1", 10, Json::array({"to eat"}), 1, ""}),
      Json::array({"猫", "ねこ", "n", "", 0, Json::array({"cat"}), 2, ""}),
      Json::array({"紙", "かみ", "n", "", 5, Json::array({"paper"}), 3, ""}),
      Json::array({"神", "かみ", "n", "", 0, Json::array({"god"}), 4, ""}),
      Json::array({"学生", "がくせい", "n", "", 0,
                   Json::array({Json{{"type", "structured-content"},
                                     {"content", Json{{"tag", "ul"},
                                                      {"content", Json::array({Json{{"tag", "li"}, {"content", "student"}},
                                                                               Json{{"tag", "li"}, {"content", "pupil"}}})}}}}}),
                   5, ""}),
      Json::array({"雨", "あめ", "n", "", 0, Json::array({"rain"}), 7, ""}),
      Json::array({"降る", "ふる", "v5", "v5", 0, Json::array({"to fall (rain)"}), 8, ""}),
      Json::array({"今日", "きょう", "n", "", 0, Json::array({"today"}), 10, ""}),
  });
  kvtest::YomitanArchive archive("Small JA", "r1");
  archive.bank("term_bank_1.json", terms);
  archive.bank("term_meta_bank_1.json", Json::array({Json::array({"猫", "freq", 120})}));
  // 猫 is in the term, frequency and kanji banks alike, so a single word can reach all three kinds
  // of row.
  archive.bank("kanji_bank_1.json", Json::array({Json::array({"猫", "ビョウ", "ねこ", "", Json::array({"cat"}), Json::object()})}));
  return archive;
}

// Being noreturn, it lets callers use a result straight after "if (!x) die(...)" without an else
// branch.
[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "mcp_tools set-up: %s\n", what.c_str());
  std::abort();
}

// Keeps history.db small: the write tools add rows on every run.
void empty_history() {
  auto db = common::sql::Database::open((g_root / "data" / "history.db").string());
  if (!db) die(common::error_text(db.error()));
  // Only rows go; the file and its tables stay, so the shared state can carry on with the same
  // database.
  auto r = (*db)->exec("DELETE FROM folder_words; DELETE FROM review_log; DELETE FROM card; DELETE FROM mcp_log;"
                       " DELETE FROM history;");
  if (!r) die(common::error_text(r.error()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_root = fuzzsupport::scratch_dir() / "mcp-tools";
  const auto data = g_root / "data";
  std::filesystem::create_directories(data);
  std::filesystem::create_directories(g_root / "share");
  // Both grants are needed: without them the tool calls would end in a refusal and never reach the
  // databases.
  auto settings = common::write_file_atomic(data / "settings.json", R"({"mcpRead": true, "mcpWrite": true})");
  if (!settings) die(common::error_text(settings.error()));
  {
    // The history store and the engine live only in this block, so both are released before the
    // server state is set up over the same folder.
    auto history = engine::history::History::open(data / "history.db");
    if (!history) die(common::error_text(history.error()));
    auto engine = engine::Engine::open_with(data / "kivomar.db", g_root / "share" / "en-dict.db", std::nullopt);
    if (!engine) die(common::error_text(engine.error()));
    auto imported = (*engine)->import_dictionary(small_dictionary().write(g_root / "small.zip"), nullptr);
    if (!imported) die(common::error_text(imported.error()));
  }
  g_state = new mcp::ServerState();
  g_state->config_dir = data;
  g_state->data_dir = data;
  g_state->own_dir = g_root / "bin";
  g_state->resources_dir = g_root / "share";
  g_state->query_deadline = std::chrono::milliseconds(200);
  std::vector<std::filesystem::path> ipadic;
  // The folder is listed only if its sys.dic exists. Otherwise the list is assigned empty and the
  // set-up still succeeds, so the target also runs on machines without IPADIC.
  if (std::filesystem::exists("/var/lib/mecab/dic/ipadic-utf8/sys.dic")) ipadic.push_back("/var/lib/mecab/dic/ipadic-utf8");
  g_state->ipadic_candidates = ipadic;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static uint64_t runs = 0;
  // Counted before parsing, so inputs that turn out not to be JSON move the counter as well.
  if (++runs % 500 == 0) empty_history();

  auto params = common::parse_json_value(fuzzsupport::as_text(data, size));
  if (!params) return 0;
  // The id makes this a request and not a notification, so a reply is due. The params may be any
  // JSON value, even 5 or [], not just an object.
  const Json request{{"id", 1}, {"jsonrpc", "2.0"}, {"method", "tools/call"}, {"params", *params}};
  auto reply = mcp::handle_message(*g_state, request);
  FUZZ_CHECK(reply.has_value(), "no reply to a tools/call request");
  // Written out before the lookups below, because [] on a non-const object adds a missing key as
  // null; the messages thus show the reply as it came.
  const std::string text = common::write_json(*reply);
  // A refused or failed tool call must still come back as a result with isError true, not as a
  // JSON-RPC error member.
  auto result = reply->find("result");
  FUZZ_CHECK(result != reply->end() && result->is_object(), "tools/call without a result: {}", text);
  // Two members, with isError tested here and content below, leave no room for an extra one.
  FUZZ_CHECK(result->size() == 2 && (*result)["isError"].is_boolean(), "tool result of the wrong shape: {}", text);
  const Json& content = (*result)["content"];
  // The size is tested before content[0] is touched, as indexing an empty array would be
  // undefined.
  FUZZ_CHECK(content.is_array() && content.size() == 1 && content[0]["type"] == "text" && content[0]["text"].is_string(),
             "tool content of the wrong shape: {}", text);
  // Only a successful call has to carry JSON in its text; the text of an error is left unparsed.
  if (!(*result)["isError"].get<bool>()) {
    auto value = common::parse_json_value(content[0]["text"].get<std::string>());
    FUZZ_CHECK(value.has_value(), "tool value text is not JSON: {}", text);
  }

  // Run 1000 is also a multiple of 500, so the history was emptied at the start of this same run:
  // the check sees the file after those deletes and this one call. If the 1000th input is not
  // JSON, the check waits until run 2000.
  if (runs % 1000 == 0) {
    auto db = common::sql::Database::open((g_root / "data" / "history.db").string());
    FUZZ_CHECK(db.has_value(), "reopen history.db");
    auto stmt = (*db)->prepare("PRAGMA integrity_check");
    // SQLite answers with the single row "ok" for a sound file and with rows describing the damage
    // otherwise, so reading the first row is enough. A failed step counts as false and fails the
    // check.
    FUZZ_CHECK(stmt && stmt->step().value_or(false), "integrity_check");
    FUZZ_CHECK(stmt->text(0).value_or("") == "ok", "history.db damaged: {}", stmt->text(0).value_or(""));
  }
  return 0;
}
