// Permissions and the history query tool: the guards around SQL that comes from the AI client.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/system.h"
#include "mcp/tools.h"
#include "support/sandbox.h"

namespace {

using common::Json;

const std::vector<std::string> kReadTools = {"query", "lookup", "analyze_sentence", "related_words"};
const std::vector<std::string> kWriteTools = {"add_word", "set_known", "set_pinned", "delete_word"};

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
      {R"J({"mcpRead":true,"mcpWrite":"true"})J", "", write_refusal},
      {R"J({"mcpRead":true,"mcpWrite":true})J", "", ""},
      {R"J({"mcpRead":false,"mcpRead":true})J", "", write_refusal},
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
      if (!c.read.empty()) EXPECT_EQ(box.call_text(tool, nullptr), c.read) << tool << " " << label;
    }
    for (const auto& tool : kWriteTools) {
      if (!c.write.empty()) EXPECT_EQ(box.call_text(tool, nullptr), c.write) << tool << " " << label;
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
  EXPECT_EQ(sql("SELECT NULL, 9223372036854775807, 0.25, 1e999, -1e999, randomblob(16), 'a' || char(0) || 'b', "
                "CAST(x'ff41' AS TEXT), 2.0"),
            R"J({"columns":["NULL","9223372036854775807","0.25","1e999","-1e999","randomblob(16)","'a' || char(0) || 'b'","CAST(x'ff41' AS TEXT)","2.0"],"rowCount":1,"rows":[[null,9223372036854775807,0.25,null,null,"<16 bytes>","a\u0000b","�A",2.0]],"truncated":false})J");
}

TEST_F(QueryTool, TextBudgetStopsBetweenRows) {
  // Rows of 150,000 bytes: the second carries the total past the budget and is still returned.
  auto r = box.call("query", {{"sql", "SELECT printf('%.*c', 150000, 'x') FROM review_log"}});
  ASSERT_TRUE(r) << common::error_text(r.error());
  EXPECT_EQ((*r)["rowCount"], 2);
  EXPECT_EQ((*r)["truncated"], true);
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
  bool wait_until(std::unique_lock<std::mutex>&, std::condition_variable&, common::Instant,
                  const std::function<bool()>& pred) override {
    return pred();
  }
  mutable int64_t ticks_ = 0;
};

TEST_F(QueryTool, RunawayStatementStoppedAtTheDeadline) {
  auto clock = std::make_shared<SteppingClock>();
  box.state().clock = clock;
  const std::string runaway = "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c) SELECT count(*) FROM c";
  EXPECT_EQ(sql(runaway), "the query ran longer than 5 seconds and was stopped");
  const int64_t ticks = clock->ticks_;
  EXPECT_GE(ticks, 6);
  EXPECT_LE(ticks, 8);
  // The handler is gone afterwards: other reads and the next query run normally.
  EXPECT_EQ(sql("SELECT count(*) FROM history"),
            R"J({"columns":["count(*)"],"rowCount":1,"rows":[[2]],"truncated":false})J");
  // Selected directly, the same expression returns the limit's rows at once.
  auto r = box.call("query", {{"sql", "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c) SELECT n FROM c"}});
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["rowCount"], 200);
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
      {31, nullptr, "load_extension", ok},  // FUNCTION (the connection has extension loading off)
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
