// Permissions and the history query tool: the guards around SQL that comes from the AI client.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "common/ai_settings_labels.h"
#include "common/system.h"
#include "mcp/tools.h"
#include "support/sandbox.h"

namespace {

using common::Json;

const std::vector<std::string> kReadTools = {"query", "lookup", "analyze_sentence", "related_words"};
const std::vector<std::string> kWriteTools = {"add_word", "set_known", "set_pinned", "delete_word"};

// The refusals and the write note send the user to the settings by the names the settings page
// shows (the page, its check box, its undo button, the save button), each in 「」 as the page's
// own texts are quoted.
TEST(Permissions, RefusalsNameWhatTheSettingsPageShows) {
  namespace labels = common::ai_settings;
  auto quoted = [](std::string_view label) { return fmt::format("「{}」", label); };
  struct Case {
    std::string_view text;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {mcp::kReadRefusal, {quoted(labels::kPage), quoted(labels::kAllowRead), quoted(labels::kSave)}},
      {mcp::kWriteRefusal, {quoted(labels::kPage), quoted(labels::kAllowWrite), quoted(labels::kSave)}},
      {mcp::kWriteNote, {fmt::format("({} → {})", labels::kPage, labels::kUndo)}},
  };
  for (const Case& c : cases) {
    for (const std::string& name : c.names) EXPECT_NE(c.text.find(name), std::string_view::npos) << name << " in " << c.text;
    // Every name quoted is one the page shows: no label of another version.
    for (size_t at = c.text.find("「"); at != std::string_view::npos; at = c.text.find("「", at + 1)) {
      const size_t end = c.text.find("」", at);
      ASSERT_NE(end, std::string_view::npos) << c.text;
      const std::string_view name = c.text.substr(at + std::string_view("「").size(), end - at - std::string_view("「").size());
      EXPECT_TRUE(name == labels::kPage || name == labels::kAllowRead || name == labels::kAllowWrite ||
                  name == labels::kSave)
          << name;
    }
  }
}

TEST(Permissions, SettingsFileReadAfreshForEveryCall) {
  mcptest::Sandbox box;
  const std::string read_refusal(mcp::kReadRefusal);
  const std::string write_refusal(mcp::kWriteRefusal);
  // (settings text or none, outcome for read tools, outcome for write tools); "" = passes the check.
  struct Case {
    std::optional<std::string> settings;
    std::string read, write;
  };
  const std::vector<Case> cases = {
      {std::nullopt, read_refusal, read_refusal},
      {"", read_refusal, read_refusal},
      {"not json", read_refusal, read_refusal},
      {R"J({"mcpRead":"true","mcpWrite":true})J", read_refusal, read_refusal},
      {R"J({"mcpRead":1,"mcpWrite":true})J", read_refusal, read_refusal},
      {R"J({"mcpRead":null})J", read_refusal, read_refusal},
      {R"([{"mcpRead":true,"mcpWrite":true}])", read_refusal, read_refusal},
      {R"J({"mcpRead":true,"mcpWrite":true} x)", read_refusal, read_refusal},
      {R"J({"mcpRead":false,"mcpWrite":true})J", read_refusal, read_refusal},
      {R"J({"mcpRead":true,"mcpWrite":false})J", "", write_refusal},
      {R"J({"mcpRead":true})J", "", write_refusal},
      {R"J({"mcpRead":true,"mcpWrite":true})J", "", ""},
      {R"J({"mcpRead":true,"mcpWrite":true,"theme":"forest","unknownKey":[1]})J", "", ""},
      // Files the application would not use (it starts on the defaults) grant nothing either: a
      // key given twice, a switch or another member of the wrong type.
      {R"J({"mcpRead":false,"mcpRead":true})J", read_refusal, read_refusal},
      {R"J({"mcpRead":true,"mcpWrite":"true"})J", read_refusal, read_refusal},
      {R"J({"mcpRead":true,"mcpWrite":true,"popupWidth":"wide"})J", read_refusal, read_refusal},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(box.data() / "settings.json");
    if (c.settings) box.settings(*c.settings);
    const std::string label = c.settings.value_or("(no file)");
    auto read = mcp::check_permissions(box.state().config_dir, false);
    auto write = mcp::check_permissions(box.state().config_dir, true);
    EXPECT_EQ(read ? "" : common::error_text(read.error()), c.read) << label;
    EXPECT_EQ(write ? "" : common::error_text(write.error()), c.write) << label;
    // The refusal comes before any argument is looked at.
    for (const auto& tool : kReadTools) {
      if (!c.read.empty()) {
        EXPECT_EQ(box.call_text(tool, nullptr), c.read) << tool << " " << label;
      }
    }
    for (const auto& tool : kWriteTools) {
      if (!c.write.empty()) {
        EXPECT_EQ(box.call_text(tool, nullptr), c.write) << tool << " " << label;
      }
    }
  }
  // The user ticks the switch while the server runs: the next call passes.
  box.settings(R"J({"mcpRead":false})J");
  EXPECT_EQ(box.call_text("query", nullptr), read_refusal);
  box.settings(R"J({"mcpRead":true})J");
  EXPECT_EQ(box.call_text("query", nullptr), "`sql` is required");
}

TEST(Permissions, UnknownNamesNeedNoSettings) {
  mcptest::Sandbox box;
  for (const std::string name : {"Query", "query ", "", "resources"}) {
    EXPECT_EQ(box.call_text(name, Json::object()), "unknown tool: " + name);
  }
}

TEST(Permissions, ArgumentChecksOnceAllowed) {
  mcptest::Sandbox box;
  box.allow(true, true);
  EXPECT_EQ(box.call_text("query", nullptr), "`sql` is required");
  EXPECT_EQ(box.call_text("query", {{"sql", 5}}), "`sql` is required");
  EXPECT_EQ(box.call_text("lookup", {{"words", "猫"}}), "`words` is required");
  EXPECT_EQ(box.call_text("analyze_sentence", Json::array()), "`text` is required");
  EXPECT_EQ(box.call_text("related_words", {{"word", nullptr}}), "`word` is required");
  for (const auto& tool : kWriteTools) {
    EXPECT_EQ(box.call_text(tool, {{"items", Json::object()}}), "`items` is required");
    EXPECT_EQ(box.call_text(tool, {{"items", Json::array()}}), "`items` takes 1 to 100 words");
    EXPECT_EQ(box.call_text(tool, {{"items", Json(std::vector<int>(101, 1))}}), "`items` takes 1 to 100 words");
  }
}

// A history with a few rows, a journal the AI may not read, and the application's tables.
class QueryTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // Long results under a sanitizer on a loaded machine must not meet the deadline; the tests of
    // the deadline set their own clock and deadline.
    box.state().query_deadline = std::chrono::minutes(10);
    box.allow(true, false);
    box.app_history();
    box.exec(
        "INSERT INTO history (lang, word, reading, first_at, last_at, count) VALUES "
        "('ja', '猫', 'ねこ', 100, 200, 3), ('ja', '犬', 'いぬ', 100, 150, 1);"
        "INSERT INTO mcp_log (at, action, lang, word, reading, prev) VALUES (1, 'add', 'ja', '猫', 'ねこ', 1);"
        "CREATE TABLE numbers(n INTEGER);"
        "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 201) "
        "INSERT INTO numbers SELECT n FROM c;"
        "INSERT INTO review_log (id, lang, word, reading, rating, source, reviewed_at) "
        "SELECT 'r' || n, 'ja', '猫', 'ねこ', 3, 'review', n FROM numbers;");
  }
  std::string query(const Json& arguments) { return box.call_text("query", arguments); }
  std::string sql(const std::string& text) { return query({{"sql", text}}); }

  mcptest::Sandbox box;
};

TEST_F(QueryTool, ResultsAndLimits) {
  EXPECT_EQ(sql("SELECT 1"), R"J({"columns":["1"],"rowCount":1,"rows":[[1]],"truncated":false})J");
  EXPECT_EQ(sql("  SELECT 1 ;;  "), R"J({"columns":["1"],"rowCount":1,"rows":[[1]],"truncated":false})J");
  EXPECT_EQ(sql("SELECT 1 ; ;"), R"J({"columns":["1"],"rowCount":1,"rows":[[1]],"truncated":false})J");
  EXPECT_EQ(sql("SELECT word AS w, count FROM history WHERE deleted_at IS NULL ORDER BY count DESC"),
            R"J({"columns":["w","count"],"rowCount":2,"rows":[["猫",3],["犬",1]],"truncated":false})J");
  const std::string big = "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c) SELECT n FROM c";
  auto rows_of = [&](const Json& limit) {
    Json args = {{"sql", big}};
    if (!limit.is_discarded()) args["limit"] = limit;
    auto r = box.call("query", args);
    EXPECT_TRUE(r) << common::error_text(r.error());
    EXPECT_TRUE((*r)["truncated"].get<bool>());
    return (*r)["rowCount"].get<uint64_t>();
  };
  EXPECT_EQ(rows_of(Json::value_t::discarded), 200u);
  EXPECT_EQ(rows_of(0u), 1u);
  EXPECT_EQ(rows_of(5u), 5u);
  EXPECT_EQ(rows_of(5000u), 2000u);
  EXPECT_EQ(rows_of(*common::parse_json_value("-3")), 200u);
  EXPECT_EQ(rows_of(*common::parse_json_value("10.5")), 200u);
  EXPECT_EQ(rows_of(*common::parse_json_value("10.0")), 200u);
  EXPECT_EQ(rows_of("10"), 200u);
  EXPECT_EQ(rows_of(true), 200u);
  EXPECT_EQ(rows_of(*common::parse_json_value("18446744073709551615")), 2000u);

  // Exactly the limit: not truncated; one more: truncated.
  auto exact = box.call("query", {{"sql", "SELECT rating FROM review_log WHERE reviewed_at <= 200"}});
  EXPECT_EQ((*exact)["rowCount"], 200);
  EXPECT_EQ((*exact)["truncated"], false);
  auto over = box.call("query", {{"sql", "SELECT rating FROM review_log"}});
  EXPECT_EQ((*over)["rowCount"], 200);
  EXPECT_EQ((*over)["truncated"], true);
}

TEST_F(QueryTool, ValuesByStorageClass) {
  EXPECT_EQ(sql("SELECT NULL, 9223372036854775807, 0.25, 1e999, -1e999, x'00112233445566778899aabbccddeeff' AS b, "
                "'a' || char(0) || 'b', CAST(x'ff41' AS TEXT), 2.0"),
            R"J({"columns":["NULL","9223372036854775807","0.25","1e999","-1e999","b","'a' || char(0) || 'b'","CAST(x'ff41' AS TEXT)","2.0"],"rowCount":1,"rows":[[null,9223372036854775807,0.25,null,null,"<16 bytes>","a\u0000b","�A",2.0]],"truncated":false})J");
}

TEST_F(QueryTool, TextBudgetStopsBetweenRows) {
  // Rows of 90,000 bytes: the third carries the total past the budget and is still returned.
  auto r = box.call(
      "query", {{"sql", "WITH t(v) AS MATERIALIZED (SELECT printf('%.*c', 90000, 'x')) SELECT v FROM review_log, t"}});
  ASSERT_TRUE(r) << common::error_text(r.error());
  EXPECT_EQ((*r)["rowCount"], 3);
  EXPECT_EQ((*r)["truncated"], true);
}

// Statements built to take the server's memory or time, or to make a huge reply: each is stopped
// by a limit of the connection, with a text that says which.
TEST_F(QueryTool, HostileStatementsMeetTheConnectionsLimits) {
  // One row of 500 texts of 90,000 bytes: 45 MB inside SQLite.
  std::string wide_text = "WITH t(v) AS MATERIALIZED (SELECT printf('%.*c', 90000, 'x')) SELECT ";
  for (int i = 0; i < 500; ++i) wide_text += (i ? ", " : "") + std::string("v || ''");
  wide_text += " FROM t";
  const std::string too_big = "string or blob too big: a value may hold at most 100000 bytes";
  struct Case {
    std::string sql;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"SELECT length(replace(printf('%.*c', 60000, 'x'), 'x', 'yy'))", too_big},
      {"SELECT length(group_concat(printf('%.*c', 1000, 'x'))) FROM review_log", too_big},
      {"SELECT length(hex(x'00' || printf('%.*c', 60000, 'x')))", too_big},
      {"SELECT 'x' LIKE printf('%.*c', 1001, '%')", "LIKE or GLOB pattern too complex"},
      {"SELECT '" + std::string(100000, 'x') + "'", "statement too long"},
      {wide_text, "the query needed more than 32 MB of memory and was stopped"},
  };
  for (const Case& c : cases) EXPECT_EQ(sql(c.sql), c.error) << c.sql.substr(0, 80);
  // The heap limit is lifted again: the engine's connections are not held to it.
  EXPECT_EQ(sqlite3_hard_heap_limit64(-1), 0);
  EXPECT_EQ(sql("SELECT count(*) FROM history"),
            R"J({"columns":["count(*)"],"rowCount":1,"rows":[[2]],"truncated":false})J");
}

TEST_F(QueryTool, ReplyBudgetWithholdsTheRowThatWouldPassIt) {
  // Rows of 200 numbers of 19 digits (4,002 bytes as JSON): 249 rows fit the budget of 1,000,000
  // bytes, and row 250 is withheld although the row limit allows more.
  std::string numbers = "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c LIMIT 2000) SELECT ";
  for (int i = 0; i < 200; ++i) numbers += (i ? ", " : "") + std::string("1000000000000000000 + n");
  numbers += " FROM c";
  auto r = box.call("query", {{"sql", numbers}, {"limit", 2000u}});
  ASSERT_TRUE(r) << common::error_text(r.error());
  EXPECT_EQ((*r)["rowCount"], 249);
  EXPECT_EQ((*r)["truncated"], true);
  EXPECT_LE(common::write_json((*r)["rows"]).size(), mcp::kReplyBudget);

  // One row larger than the whole budget: no row, and the truncation says so.
  std::string wide = "WITH t(v) AS MATERIALIZED (SELECT printf('%.*c', 90000, 'x')) SELECT ";
  for (int i = 0; i < 12; ++i) wide += (i ? ", " : "") + std::string("v");
  const std::string none = sql(wide + " FROM t");
  EXPECT_EQ(none.substr(none.find("\"rowCount\"")), R"J("rowCount":0,"rows":[],"truncated":true})J");
}

TEST_F(QueryTool, OnlyTheFunctionsOfAReader) {
  const std::string refused = "not authorized to use function: {} in {} at offset 7. Queries may call only "
                              "SQLite's core, date, JSON, aggregate and window functions.";
  auto refusal = [&](const std::string& name, const std::string& text) {
    return fmt::format(fmt::runtime(refused), name, text);
  };
  const std::vector<std::pair<std::string, std::string>> functions = {
      {"fts3_tokenizer", "('simple')"},   {"fts3_tokenizer", "('simple', x'00')"}, {"load_extension", "('/x')"},
      {"randomblob", "(16)"},             {"zeroblob", "(16)"},                   {"sqlite_compileoption_get", "(0)"},
      {"rtreenode", "(2, x'00')"},        {"sqlite_log", "(1, 'x')"},             {"sqlite_version", "()"},
      {"FTS3_TOKENIZER", "('simple')"},  // the same function in capitals
  };
  for (const auto& [name, args] : functions) {
    const std::string text = "SELECT " + name + args;
    EXPECT_EQ(sql(text), refusal(name, text)) << name;
  }
  EXPECT_EQ(sql("SELECT abs(-2), UPPER('a'), round(2.5), json_extract('{\"a\":1}', '$.a'), '[1]' ->> 0, "
                "date(86400, 'unixepoch'), strftime('%Y', 0, 'unixepoch'), count(*) OVER (), row_number() OVER (), sqrt(4.0), instr('ab', 'b')"),
            R"J({"columns":["abs(-2)","UPPER('a')","round(2.5)","json_extract('{\"a\":1}', '$.a')","'[1]' ->> 0","date(86400, 'unixepoch')","strftime('%Y', 0, 'unixepoch')","count(*) OVER ()","row_number() OVER ()","sqrt(4.0)","instr('ab', 'b')"],"rowCount":1,"rows":[[2,"A",3.0,1,1,"1970-01-02","1970",1,1,2.0,2]],"truncated":false})J");
  EXPECT_EQ(sql("SELECT group_concat(word, ',') FROM (SELECT word FROM history ORDER BY word)"),
            R"J({"columns":["group_concat(word, ',')"],"rowCount":1,"rows":[["犬,猫"]],"truncated":false})J");
}

TEST_F(QueryTool, OnlyReadsOfTheStudyTables) {
  const std::string sentence = ". Only SELECT statements over the tables history, review_log and card are allowed.";
  struct Case {
    std::string sql;
    std::string outcome;  // the error text, or the start of the JSON result
  };
  const std::vector<Case> cases = {
      {"SELECT * FROM mcp_log", "access to mcp_log.id is prohibited"},
      {"SELECT word FROM mcp_log", "access to mcp_log.word is prohibited"},
      {"SELECT count(*) FROM mcp_log", R"J({"columns":["count(*)"],"rowCount":1,"rows":[[1]],"truncated":false})J"},
      {"SELECT * FROM sync_state", "access to sync_state.key is prohibited"},
      {"SELECT n FROM numbers", "access to numbers.n is prohibited"},
      {"SELECT count(*) FROM card", R"J({"columns":["count(*)"],"rowCount":1,"rows":[[0]],"truncated":false})J"},
      {"SELECT count(*) FROM review_log", R"J({"columns":["count(*)"],"rowCount":1,"rows":[[201]],"truncated":false})J"},
      {"DELETE FROM history", "not authorized" + sentence},
      {"UPDATE history SET count = 0", "not authorized" + sentence},
      {"INSERT INTO history (lang, word, first_at, last_at) VALUES ('ja', 'x', 1, 1)", "not authorized" + sentence},
      {"PRAGMA user_version", "not authorized" + sentence},
      {"PRAGMA journal_mode = DELETE", "not authorized" + sentence},
      {"SELECT * FROM pragma_table_info('history')", "access to pragma_table_info.cid is prohibited"},
      {"ATTACH DATABASE '/tmp/kivomar-mcp-attached.db' AS other", "not authorized" + sentence},
      {"DETACH DATABASE main", "not authorized" + sentence},
      {"CREATE TABLE t(x)", "not authorized" + sentence},
      {"CREATE TEMP TABLE t(x)", "not authorized" + sentence},
      {"DROP TABLE history", "not authorized" + sentence},
      {"BEGIN", "not authorized" + sentence},
      {"VACUUM INTO '/tmp/kivomar-mcp-vacuum.db'", "Only SELECT statements are allowed."},
      {"WITH x AS (SELECT 1) DELETE FROM history", "not authorized" + sentence},
      {"WITH x AS (SELECT 1) INSERT INTO history (lang, word, first_at, last_at) SELECT 'ja', 'x', 1, 1 FROM x",
       "not authorized" + sentence},
      {"SELECT load_extension('/tmp/nothing')", "not authorized"},
      {"SELECT fts3_tokenizer('simple', x'0000000000000000')", "not authorized"},
      {"SELECT writefile('/tmp/kivomar-mcp-out', 'x')",
       "no such function: writefile in SELECT writefile('/tmp/kivomar-mcp-out', 'x') at offset 7"},
      {"", "Only SELECT statements are allowed."},
      {";;;", "Only SELECT statements are allowed."},
      {"-- only a comment", "Only SELECT statements are allowed."},
      {"SELECT :word", "Wrong number of parameters passed to query. Got 0, needed 1"},
      {"SELECT ?1, ?2", "Wrong number of parameters passed to query. Got 0, needed 2"},
      {"SELEC 1", "near \"SELEC\": syntax error in SELEC 1 at offset 0"},
      {"SELECT readonly FROM history", "no such column: readonly in SELECT readonly FROM history at offset 7" + sentence},
      {"SELECT name FROM sqlite_master WHERE name = 'mcp_log'",
       R"J({"columns":["name"],"rowCount":1,"rows":[["mcp_log"]],"truncated":false})J"},
  };
  for (const Case& c : cases) {
    std::string got = sql(c.sql);
    if (c.outcome.starts_with("not authorized") && c.outcome.size() == std::string("not authorized").size()) {
      EXPECT_TRUE(got.starts_with("not authorized")) << c.sql << " → " << got;
    } else {
      EXPECT_EQ(got, c.outcome) << c.sql;
    }
  }
  EXPECT_EQ(box.value("SELECT count(*) FROM history"), "2");
  EXPECT_FALSE(std::filesystem::exists("/tmp/kivomar-mcp-attached.db"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/kivomar-mcp-vacuum.db"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/kivomar-mcp-out"));
}

TEST_F(QueryTool, OnlyTheFirstStatementRuns) {
  EXPECT_EQ(sql("SELECT 1; DELETE FROM history"), R"J({"columns":["1"],"rowCount":1,"rows":[[1]],"truncated":false})J");
  EXPECT_EQ(sql("SELECT 1; DROP TABLE history;"), R"J({"columns":["1"],"rowCount":1,"rows":[[1]],"truncated":false})J");
  EXPECT_EQ(box.value("SELECT count(*) FROM history"), "2");
  // The connection itself refuses writes, whatever gets past the statement checks.
  EXPECT_EQ(box.value("SELECT count(*) FROM mcp_log"), "1");
}

// A clock that moves one second each time it is read, so a runaway statement meets its deadline
// after a handful of progress callbacks, without real waiting.
class SteppingClock : public common::Clock {
 public:
  common::Instant now() const override { return common::Instant(std::chrono::seconds(++ticks_)); }
  int64_t wall_ms() const override { return 1'700'000'000'000; }
  // The statement ends by itself once the clock has passed its deadline.
  bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, common::Instant,
                  const std::function<bool()>& pred) override {
    cv.wait(lock, pred);
    return true;
  }
  mutable int64_t ticks_ = 0;
};

TEST_F(QueryTool, RunawayStatementStoppedAtTheDeadline) {
  box.state().clock = std::make_shared<SteppingClock>();
  box.state().query_deadline = std::chrono::seconds(5);
  const std::string runaway = "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c) SELECT count(*) FROM c";
  EXPECT_EQ(sql(runaway), "the query ran longer than 5 seconds and was stopped");
  // The handler is gone afterwards: other reads and the next query run normally.
  EXPECT_EQ(sql("SELECT count(*) FROM history"),
            R"J({"columns":["count(*)"],"rowCount":1,"rows":[[2]],"truncated":false})J");
  // Selected directly, the same expression returns the limit's rows at once.
  auto r = box.call("query", {{"sql", "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c) SELECT n FROM c"}});
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["rowCount"], 200);
}

// A function call that never returns: one statement step that outlasts any deadline, out of
// reach of the progress handler (as printf's %c repeated two billion times, or trim with a long
// character set, are in practice).
void endless_function(sqlite3_context* ctx, int, sqlite3_value**) {
  while (true) ::pause();
  sqlite3_result_int(ctx, 1);
}

bool has_child_processes() {
  errno = 0;
  return !(::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD);
}

// The answer comes at the deadline even while one step of the statement runs on, and that step is
// stopped with it: nothing of the query goes on using the processor, and the next query runs at
// once (a runaway step used to keep the server busy for seconds after its answer).
TEST_F(QueryTool, AStepThatRunsOnIsStoppedWithTheAnswer) {
  auto clock = std::make_shared<common::ManualClock>();
  box.state().clock = clock;
  box.state().query_deadline = std::chrono::seconds(5);
  ASSERT_EQ(sql("SELECT 1"), R"J({"columns":["1"],"rowCount":1,"rows":[[1]],"truncated":false})J");
  // "abs" stands for any single function call over long values that takes its time.
  ASSERT_EQ(sqlite3_create_function_v2(box.state().query_db->handle(), "abs", 1, SQLITE_UTF8, nullptr,
                                       endless_function, nullptr, nullptr, nullptr),
            SQLITE_OK);
  std::thread time_passes([&] {
    clock->wait_for_waiters(1);
    clock->advance(std::chrono::seconds(5));
    clock->advance(mcp::kAnswerGrace + std::chrono::milliseconds(1));
  });
  EXPECT_EQ(sql("SELECT abs(1) FROM history"), "the query ran longer than 5 seconds and was stopped");
  time_passes.join();
  EXPECT_FALSE(has_child_processes());
  EXPECT_EQ(sql("SELECT count(*) FROM history"),
            R"J({"columns":["count(*)"],"rowCount":1,"rows":[[2]],"truncated":false})J");
  EXPECT_FALSE(has_child_processes());
}

// json_each and json_tree, the JSON functions that give rows, work over the study tables (they
// used to fail with "vtable constructor failed"); other table-valued functions stay refused.
TEST_F(QueryTool, JsonTableFunctions) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"(SELECT key, value, type FROM json_each('{"a":1,"b":[2,3]}'))",
       R"J({"columns":["key","value","type"],"rowCount":2,"rows":[["a",1,"integer"],["b","[2,3]","array"]],"truncated":false})J"},
      {"SELECT fullkey, atom FROM json_tree('[1,[\"x\"]]') WHERE atom IS NOT NULL",
       R"J({"columns":["fullkey","atom"],"rowCount":2,"rows":[["$[0]",1],["$[1][0]","x"]],"truncated":false})J"},
      {"SELECT h.word, j.key FROM history AS h, json_each('[\"犬\",\"猫\"]') AS j WHERE h.word = j.value "
       "ORDER BY j.key",
       R"J({"columns":["word","key"],"rowCount":2,"rows":[["犬",0],["猫",1]],"truncated":false})J"},
      {"SELECT count(*) FROM json_each((SELECT json_group_array(word) FROM history))",
       R"J({"columns":["count(*)"],"rowCount":1,"rows":[[2]],"truncated":false})J"},
      {"SELECT * FROM pragma_table_info('history')", "access to pragma_table_info.cid is prohibited"},
  };
  for (const auto& [text, outcome] : cases) EXPECT_EQ(sql(text), outcome) << text;
  // Still only reads: the rows of other tables stay out of reach through them.
  EXPECT_EQ(sql("SELECT j.value FROM mcp_log, json_each(mcp_log.word) AS j"), "access to mcp_log.word is prohibited");
}

TEST(QueryConnection, MissingOldAndBrokenFiles) {
  mcptest::Sandbox box;
  box.allow(true, false);
  const std::string missing(mcp::kMissingDataText);
  EXPECT_EQ(box.call_text("query", {{"sql", "SELECT 1"}}), missing);
  EXPECT_FALSE(std::filesystem::exists(box.data() / "history.db"));

  // A file of an older version: no dirty column, no card table.
  {
    auto db = common::sql::Database::open((box.data() / "history.db").string());
    ASSERT_TRUE(db);
    ASSERT_TRUE((*db)->exec(
        "CREATE TABLE history(id INTEGER PRIMARY KEY, lang TEXT NOT NULL, word TEXT NOT NULL, reading TEXT NOT NULL "
        "DEFAULT '', gloss TEXT NOT NULL DEFAULT '', context TEXT NOT NULL DEFAULT '', level TEXT, count INTEGER NOT "
        "NULL DEFAULT 1, first_at INTEGER NOT NULL, last_at INTEGER NOT NULL, UNIQUE(lang, word, reading))"));
  }
  EXPECT_EQ(box.call_text("query", {{"sql", "SELECT 1"}}), missing);
  EXPECT_FALSE(box.state().query_db);
  // The application starts once and migrates the file: the next call succeeds, no restart.
  box.app_history();
  EXPECT_EQ(box.call_text("query", {{"sql", "SELECT count(*) FROM card"}}),
            R"J({"columns":["count(*)"],"rowCount":1,"rows":[[0]],"truncated":false})J");
  EXPECT_TRUE(box.state().query_db);
}

TEST(QueryConnection, FileThatIsNotADatabase) {
  mcptest::Sandbox box;
  box.allow(true, false);
  { std::ofstream(box.data() / "history.db") << std::string(4096, 'x'); }
  EXPECT_EQ(box.call_text("query", {{"sql", "SELECT 1"}}),
            "file is not a database: Error code 26: File opened that is not a database file");
  std::filesystem::remove(box.data() / "history.db");
  std::filesystem::create_directory(box.data() / "history.db");
  EXPECT_EQ(box.call_text("query", {{"sql", "SELECT 1"}}),
            "disk I/O error: Error code 266: Some kind of disk I/O error occurred");
  EXPECT_FALSE(box.state().query_db);
}

TEST(QueryAuthorizer, DecisionsByAction) {
  struct Case {
    int action;
    const char* a1;
    const char* a2;
    int decision;
  };
  const int ok = 0, deny = 1;  // SQLITE_OK, SQLITE_DENY
  const std::vector<Case> cases = {
      {21, nullptr, nullptr, ok},         // SELECT
      {31, nullptr, "lower", ok},           // FUNCTION of a reader
      {31, nullptr, "json_each", deny},     // not a function of the list
      {20, "json_each", "value", ok},       // the rows of the JSON table-valued functions
      {20, "json_tree", "fullkey", ok},
      {23, "sqlite_master", "type", deny},  // what SQLite asks while it builds such a table
      {31, nullptr, "load_extension", deny},
      {31, nullptr, "fts3_tokenizer", deny},
      {31, nullptr, nullptr, deny},
      {33, nullptr, nullptr, ok},         // RECURSIVE
      {20, "history", "word", ok},        {20, "review_log", "rating", ok}, {20, "card", "due", ok},
      {20, "sqlite_master", "sql", ok},   {20, "sqlite_stat1", "stat", ok}, {20, "mcp_log", "", ok},
      {20, "mcp_log", "word", deny},      {20, "History", "word", deny},    {20, "sync_state", "value", deny},
      {20, nullptr, "word", deny},        {20, "history", nullptr, deny},
      {19, "p", nullptr, deny},           // PRAGMA
      {24, "x", nullptr, deny},           // ATTACH
      {18, "history", nullptr, deny},     // INSERT
      {9, "history", nullptr, deny},      // DELETE
      {23, "history", "count", deny},     // UPDATE
      {22, "BEGIN", nullptr, deny},       // TRANSACTION
      {99, nullptr, nullptr, deny},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mcp::query_authorizer(nullptr, c.action, c.a1, c.a2, "main", nullptr), c.decision)
        << c.action << " " << (c.a1 ? c.a1 : "-") << " " << (c.a2 ? c.a2 : "-");
  }
}

}  // namespace
