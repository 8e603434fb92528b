// The message framing, the JSON-RPC method layer and the two catalogues.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <pwd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include <fmt/format.h>

#include "common/system.h"
#include "mcp/catalog.h"
#include "mcp/server.h"
#include "support/sandbox.h"

namespace {

using common::Json;

// Replies are compared as exact text, so the expected strings keep the writer's layout: keys in
// alphabetical order and no spaces. A line that cannot be parsed yields no id to answer to, hence
// the null.
const std::string kParseError = R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})";

// Builds an empty array wrapped to the given depth: 3 gives `[[[]]]`. The depth must not be
// negative, as it becomes a string length.
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

const std::string kNotARequest = R"({"error":{"code":-32600,"message":"not a request"},"id":null,"jsonrpc":"2.0"})";
// The id in this reply is null because the one received is not fit to be sent back; the reply does
// not quote it.
const std::string kBadId =
    R"({"error":{"code":-32600,"message":"id must be a string, a number or null"},"id":null,"jsonrpc":"2.0"})";

// Feeds single lines straight to handle_line, without descriptors. The rows share one sandbox and
// so one server state, which means a row must not depend on what an earlier one left behind.
TEST(Framing, LinesAndTheirReplies) {
  mcptest::Sandbox box;
  struct Case {
    std::string line;
    std::string reply;  // empty: no reply
  };
  // A message without an id, or with a null one, is a notification and gets no reply, even when
  // its tool is unknown or it is just `{}`. Of two id keys the later wins. Nesting is read to 127
  // levels: there the outer array is a batch whose single member is an array, giving one "not a
  // request"; level 128 is a parse error for the line. 18446744073709551616 is one more than an
  // unsigned 64-bit integer holds, so that row and the 30-digit one fail if ids pass through a
  // fixed-size integer or a double.
  const std::vector<Case> cases = {
      {"", ""},
      {"   \t", ""},
      {"\r", ""},
      {"\xE3\x80\x80", ""},  // only an ideographic space
      {R"({"id":1,"method":"ping"})" "\xE3\x80\x80", kParseError},
      {"{", kParseError},
      {R"({"id":1,"method":"ping"}{"id":2,"method":"ping"})", kParseError},
      // As JSON-RPC asks: an empty batch is one Invalid Request, a member that is not an object
      // one each; a batch of notifications alone gets nothing.
      {"[]", R"({"error":{"code":-32600,"message":"empty batch"},"id":null,"jsonrpc":"2.0"})"},
      {"[1,2]", "[" + kNotARequest + "," + kNotARequest + "]"},
      {"[[]]", "[" + kNotARequest + "]"},
      {R"([{"method":"notifications/initialized"}])", ""},
      {R"([{"id":1,"method":"ping"},{"method":"notifications/initialized"}])", R"([{"id":1,"jsonrpc":"2.0","result":{}}])"},
      {R"([{"id":1,"method":"ping"},{"id":2,"method":"nope"}])",
       R"([{"id":1,"jsonrpc":"2.0","result":{}},{"error":{"code":-32601,"message":"method not found"},"id":2,"jsonrpc":"2.0"}])"},
      {R"([[{"id":1,"method":"ping"}]])", "[" + kNotARequest + "]"},
      {nested_arrays(127), "[" + kNotARequest + "]"},
      {nested_arrays(128), kParseError},
      {R"({"jsonrpc":"2.0","method":"ping"})", ""},
      {R"({"jsonrpc":"2.0","method":"ping","id":null})", ""},
      {R"({"id":7,"method":"ping"})", R"({"id":7,"jsonrpc":"2.0","result":{}})"},
      {R"({"id":"abc","method":"ping"})", R"({"id":"abc","jsonrpc":"2.0","result":{}})"},
      {R"({"id":1.5,"method":"ping"})", R"({"id":1.5,"jsonrpc":"2.0","result":{}})"},
      {R"({"id":true,"method":"ping"})", R"({"id":true,"jsonrpc":"2.0","result":{}})"},
      // Ids come back exactly; an object or an array cannot name a request.
      {R"({"id":[1],"method":"ping"})", kBadId},
      {R"({"id":{"a":1},"method":"ping"})", kBadId},
      {R"([{"id":[],"method":"ping"},{"id":2,"method":"ping"}])", "[" + kBadId + R"(,{"id":2,"jsonrpc":"2.0","result":{}}])"},
      {R"({"id":18446744073709551615,"method":"ping"})", R"({"id":18446744073709551615,"jsonrpc":"2.0","result":{}})"},
      {R"({"id":-9223372036854775808,"method":"ping"})", R"({"id":-9223372036854775808,"jsonrpc":"2.0","result":{}})"},
      {R"({"id":18446744073709551616,"method":"ping"})", R"({"id":18446744073709551616,"jsonrpc":"2.0","result":{}})"},
      {R"({"id":-123456789012345678901234567890,"method":"nope"})",
       R"({"error":{"code":-32601,"message":"method not found"},"id":-123456789012345678901234567890,"jsonrpc":"2.0"})"},
      {R"({"id":1})", R"({"error":{"code":-32600,"message":"not a request"},"id":1,"jsonrpc":"2.0"})"},
      {R"({"id":1,"method":5})", R"({"error":{"code":-32600,"message":"not a request"},"id":1,"jsonrpc":"2.0"})"},
      {R"({"id":1,"result":{}})", R"({"error":{"code":-32600,"message":"not a request"},"id":1,"jsonrpc":"2.0"})"},
      {R"({"id":1,"method":"Ping"})", R"({"error":{"code":-32601,"message":"method not found"},"id":1,"jsonrpc":"2.0"})"},
      {R"({"id":1,"method":"resources/list"})", R"({"error":{"code":-32601,"message":"method not found"},"id":1,"jsonrpc":"2.0"})"},
      {R"({"id":1,"method":"ping","id":2})", R"({"id":2,"jsonrpc":"2.0","result":{}})"},
      {R"({})", ""},
      {R"("text")", kNotARequest},
      {R"({"id":3,"method":"prompts/get","params":{"name":"Quiz_recent"}})",
       R"({"error":{"code":-32602,"message":"unknown prompt"},"id":3,"jsonrpc":"2.0"})"},
      {R"({"id":3,"method":"prompts/get"})", R"({"error":{"code":-32602,"message":"unknown prompt"},"id":3,"jsonrpc":"2.0"})"},
      {R"({"id":4,"method":"tools/call","params":{"name":"nope","arguments":{}}})",
       R"({"id":4,"jsonrpc":"2.0","result":{"content":[{"text":"unknown tool: nope","type":"text"}],"isError":true}})"},
      {R"({"id":4,"method":"tools/call","params":[1]})",
       R"({"id":4,"jsonrpc":"2.0","result":{"content":[{"text":"unknown tool: ","type":"text"}],"isError":true}})"},
      {R"({"method":"tools/call","params":{"name":"nope"}})", ""},
  };
  for (const Case& c : cases) {
    auto reply = mcp::handle_line(box.state(), c.line);
    // An absent reply is turned into an empty string, which is how the table writes "no reply".
    // The line is printed on failure because the loop gives no other hint of the row.
    EXPECT_EQ(reply.value_or(""), c.reply) << c.line;
  }
}

TEST(Framing, InitializeVersionsAndServerInfo) {
  mcptest::Sandbox box;
  // A version the server knows is echoed. An unknown one, a number and null are all answered with
  // 2025-06-18 rather than an error, so initialize succeeds whatever the client asks for here.
  for (const auto& [asked, answered] : std::vector<std::pair<Json, std::string>>{
           {"2024-11-05", "2024-11-05"}, {"2025-03-26", "2025-03-26"}, {"2025-11-25", "2025-11-25"},
           {"2099-01-01", "2025-06-18"}, {5, "2025-06-18"}, {nullptr, "2025-06-18"}}) {
    Json params = Json{{"protocolVersion", asked}, {"capabilities", Json::object()}};
    auto reply = mcp::handle_message(box.state(), Json{{"id", 1}, {"method", "initialize"}, {"params", params}});
    // Stops the test before the reply is dereferenced on the next line.
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["result"]["protocolVersion"], answered);
  }
  // Params may be missing altogether; the result is still complete.
  auto reply = mcp::handle_message(box.state(), Json{{"id", 1}, {"method", "initialize"}});
  // A reference into the reply, valid as long as `reply` lives and is not reassigned.
  const Json& r = (*reply)["result"];
  EXPECT_EQ(common::write_json(r["capabilities"]), R"({"prompts":{},"tools":{}})");
  EXPECT_EQ(common::write_json(r["serverInfo"]), R"({"name":"kivomar","title":"Kivomar","version":"1.0.103"})");
  const std::string instructions = r["instructions"];
  // The size is in bytes, not characters. Together with the line count and the fixed start and end
  // it catches a change anywhere that alters the length, so an edit to the instructions has to
  // update these numbers too.
  EXPECT_EQ(instructions.size(), 3502u);
  EXPECT_EQ(std::count(instructions.begin(), instructions.end(), '\n'), 48);
  EXPECT_TRUE(instructions.starts_with("Kivomar is a popup dictionary for Japanese and English on the user's computer."));
  EXPECT_TRUE(instructions.ends_with("let the engine decide readings, dictionary forms and levels.\n"));
  EXPECT_NE(instructions.find("deleted_at  set on deleted rows: ALWAYS filter `deleted_at IS NULL`\n"), std::string::npos);
  // The four are protocolVersion, capabilities, serverInfo and instructions; a field added to the
  // result must be added here.
  EXPECT_EQ(r.size(), 4u);
}

// The whole loop over descriptors: line ends, a last line without line feed, lines too long to
// read, and the end at a line that is not UTF-8.
struct Served {
  std::string out, err;
  // Starts at a value that is neither of the statuses the tests expect, 0 and 1, so a result that
  // was not filled in cannot pass for either.
  int status = -1;
};

// Runs one whole session over regular files: the input is written and closed first, serve reads it
// to its end or stops early, and the outputs are read back once the descriptors are closed. The
// session state belongs to the box, so calls with the same box share it, while the three files are
// replaced by each call.
Served serve_file(mcptest::Sandbox& box, const std::string& input) {
  const auto in_path = box.root() / "in.txt";
  const auto out_path = box.root() / "out.txt";
  const auto err_path = box.root() / "err.txt";
  { std::ofstream(in_path, std::ios::binary) << input; }
  int in = ::open(in_path.c_str(), O_RDONLY);
  // O_TRUNC matters because a test calls this several times with one box: without it, a shorter
  // output would be followed by the tail of the previous one.
  int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Served served;
  served.status = mcp::serve(box.state(), in, out, err);
  ::close(in);
  ::close(out);
  ::close(err);
  served.out = *common::read_file(out_path);
  served.err = *common::read_file(err_path);
  return served;
}

// Unlike the replies from handle_line, those written by the loop end in a line feed, so these
// constants carry it and can be joined to form a whole output.
const std::string kPing1 = "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n";
const std::string kPing2 = "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{}}\n";

TEST(Framing, LoopOverDescriptors) {
  mcptest::Sandbox box;
  // Four lines go in and two replies come out: the CR LF is stripped, the empty line and the one
  // of two spaces are skipped, and the last request is served though the input ends without a line
  // feed.
  EXPECT_EQ(serve_file(box, "{\"id\":1,\"method\":\"ping\"}\r\n\n  \n{\"id\":2,\"method\":\"ping\"}").out, kPing1 + kPing2);
  // A carriage return not followed by a line feed stays, and is JSON white space.
  EXPECT_EQ(serve_file(box, "{\"id\":1,\"method\":\"ping\"}\r\r\n").out, kPing1);
  EXPECT_EQ(serve_file(box, "").out, "");
  // A long line is read whole.
  std::string long_id(300000, 'x');
  // The id has 300000 characters and must come back unshortened, which shows that neither reading
  // nor writing cuts a line at a buffer's size.
  EXPECT_EQ(serve_file(box, "{\"id\":\"" + long_id + "\",\"method\":\"ping\"}\n").out,
            "{\"id\":\"" + long_id + "\",\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

// After a line that is not UTF-8 the client and the server no longer agree on the session: it ends,
// and says so on standard error with a failure status (it used to end with status 0 and no word).
TEST(Framing, ALineThatIsNotUtf8EndsTheSessionAndSaysWhy) {
  mcptest::Sandbox box;
  // The ping with id 3 after the bad line must stay unanswered. The bad line is number 3 only
  // because the empty line before it is counted as well.
  const Served served = serve_file(box, "{\"id\":1,\"method\":\"ping\"}\n\n{\"id\":\"\xff\"}\n{\"id\":3,\"method\":\"ping\"}\n");
  EXPECT_EQ(served.out, kPing1);
  EXPECT_EQ(served.status, 1);
  EXPECT_EQ(served.err, "kivomar-mcp: line 3 of the input is not UTF-8 text; the session ends here\n");
  // A new session on the same state ends with status 0, so the failure belongs to the session that
  // met the bad line and does not stick to the state.
  EXPECT_EQ(serve_file(box, "{\"id\":1,\"method\":\"ping\"}\n").status, 0);
}

// A line longer than 16 MiB is answered with an error and dropped as it arrives; the lines before
// and after it are served as usual, also when it is the last line or holds bytes that are not UTF-8.
TEST(Framing, LinesOverTheLimitGetAnErrorAndTheSessionGoesOn) {
  mcptest::Sandbox box;
  const std::string too_long =
      R"({"error":{"code":-32600,"message":"request line longer than 16777216 bytes"},"id":null,"jsonrpc":"2.0"})" "\n";
  const std::string ping1 = "{\"id\":1,\"method\":\"ping\"}\n";
  const std::string ping2 = "{\"id\":2,\"method\":\"ping\"}\n";
  // Exactly at the limit the line is read (and is not JSON); one byte more is too long.
  const std::string spaces(mcp::kMaxLineBytes - 1, ' ');
  EXPECT_EQ(serve_file(box, ping1 + spaces + "x\n" + ping2).out,
            kPing1 + R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})" "\n" + kPing2);
  EXPECT_EQ(serve_file(box, ping1 + spaces + "xy\n" + ping2).out, kPing1 + too_long + kPing2);
  // A CR LF ending is not counted against the limit.
  EXPECT_EQ(serve_file(box, ping1 + spaces + "x\r\n" + ping2).out,
            kPing1 + R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})" "\n" + kPing2);
  // The first long line holds 40 MiB of 0xFF bytes. Were it checked for UTF-8 the session would
  // end there; its length is what decides, so the next ping is served. The second, 20 MiB of "z",
  // has no line feed, so the end of the input has to trigger its error.
  const Served served = serve_file(box, ping1 + "[\"" + std::string(40 << 20, '\xff') + "\"]\n" + ping2 + std::string(20 << 20, 'z'));
  EXPECT_EQ(served.out, kPing1 + too_long + kPing2 + too_long);
  EXPECT_EQ(served.status, 0);
}

// A batch is bounded: its first 256 messages are handled, every request after them is answered
// with an error and not run (notifications among them get nothing), and the replies are written as
// they are made.
TEST(Framing, ABatchIsHandledUpToItsBound) {
  mcptest::Sandbox box;
  // With a bound of 256 this makes 296 requests, with a notification after every tenth starting
  // from request 0. Notifications use up places too: requests 0 to 231 and their 24 notifications
  // fill the 256, so requests 232 to 295, 64 of them, are refused.
  constexpr size_t kRequests = mcp::kMaxBatchMessages + 40;
  std::string batch = "[";
  size_t messages = 0, requests_past_bound = 0;
  for (size_t i = 0; i < kRequests; ++i) {
    // The doubled braces are how fmt writes a literal brace. Each message ends in a comma, also
    // the last one.
    batch += fmt::format(R"({{"id":{},"method":"tools/list"}},)", i);
    // The count before the increment is the zero-based place of this request in the batch, so
    // place 255 is still handled and 256 is the first one past the bound.
    if (messages++ >= mcp::kMaxBatchMessages) ++requests_past_bound;
    if (i % 10 == 0) {
      batch += R"({"method":"notifications/cancelled"},)";
      ++messages;
    }
  }
  // Turns the trailing comma into the closing bracket, which makes the batch valid JSON.
  batch.back() = ']';
  const Served served = serve_file(box, batch + "\n" + "{\"id\":1,\"method\":\"ping\"}\n");
  // One line feed for the batch and one for the ping: the replies to a batch form a single line
  // even though they are written one by one.
  ASSERT_EQ(std::count(served.out.begin(), served.out.end(), '\n'), 2);
  const std::string first = served.out.substr(0, served.out.find('\n'));
  // Parsing the line again proves that the pieces written separately, brackets and commas
  // included, add up to one valid array.
  auto replies = common::parse_json_strict(first);
  ASSERT_TRUE(replies && replies->is_array()) << first.substr(0, 200);
  ASSERT_EQ(replies->size(), kRequests);
  size_t refused = 0;
  for (size_t i = 0; i < replies->size(); ++i) {
    const Json& reply = (*replies)[i];
    // Replies keep the order of the requests, and the ids were numbered from 0, so place and id
    // agree; a reply to a notification would shift them.
    EXPECT_EQ(reply["id"], i);
    if (reply.contains("result")) {
      EXPECT_EQ(reply["result"]["tools"].size(), 8u);
    } else {
      ++refused;
      EXPECT_EQ(reply["error"]["code"], -32000);
      EXPECT_EQ(reply["error"]["message"], "not handled: a batch is handled up to its 256th message");
    }
  }
  EXPECT_EQ(refused, requests_past_bound);
  // If notifications were not counted, exactly 40 requests would be refused; more than 40 shows
  // that they are.
  EXPECT_GT(refused, 40u);
  EXPECT_EQ(served.out.substr(served.out.find('\n') + 1), kPing1);
}

// A message whose handling runs out of memory is answered with an internal error to its id, and
// the session goes on (the process used to end on the uncaught allocation failure).
TEST(Framing, AnAllocationFailureIsAnsweredAndTheSessionGoesOn) {
  mcptest::Sandbox box;
  // Stands in for the normal handler: it throws for the method "huge" and passes other messages
  // on, so an allocation failure can be tested without using up memory.
  const mcp::MessageHandler failing = [](mcp::ServerState& state, const Json& message) -> std::optional<Json> {
    if (message.value("method", "") == "huge") throw std::bad_alloc();
    return mcp::handle_message(state, message);
  };
  const std::string oom =
      R"({"error":{"code":-32603,"message":"out of memory: the request needed more memory than there is"},"id":7,"jsonrpc":"2.0"})";
  EXPECT_EQ(mcp::handle_line(box.state(), R"({"id":7,"method":"huge"})", failing).value_or(""), oom);
  // The failure is confined to its own message: the ping before it keeps its result, the request
  // gets the error under its id 7, and the failing notification gets nothing, as it has no id to
  // answer to.
  EXPECT_EQ(mcp::handle_line(box.state(), R"([{"id":1,"method":"ping"},{"id":7,"method":"huge"},{"method":"huge"}])", failing)
                .value_or(""),
            R"([{"id":1,"jsonrpc":"2.0","result":{}},)" + oom + "]");
  EXPECT_EQ(mcp::handle_line(box.state(), R"({"id":2,"method":"ping"})", failing).value_or(""),
            R"({"id":2,"jsonrpc":"2.0","result":{}})");
}

// A line of more values than a request needs is refused as it is read, before its tree is built (a
// line of 5.6 million `{}` took 30 s and 1 GB); at the bound it is handled as usual.
TEST(Framing, ALineOfTooManyValuesIsRefusedAsItIsRead) {
  mcptest::Sandbox box;
  // Joins the given number of copies into one array: 3 and "1" give `[1,1,1]`. The first copy is
  // written before the loop, so the count must be at least 1.
  auto array_of = [](size_t values, const std::string& value) {
    std::string line = "[" + value;
    for (size_t i = 1; i < values; ++i) line += "," + value;
    return line + "]";
  };
  const std::string refused =
      R"({"error":{"code":-32600,"message":"request holds more than 100000 JSON values"},"id":null,"jsonrpc":"2.0"})";
  // The array itself is one value.
  EXPECT_EQ(mcp::handle_line(box.state(), array_of(mcp::kMaxRequestValues - 1, "{}")), std::nullopt);
  // 100000 members and the array around them make 100001 values, one too many. The whole line gets
  // one bare error object instead of an array of replies. With one member fewer the total is
  // exactly at the bound, and as each `{}` has no id, nothing is answered.
  EXPECT_EQ(mcp::handle_line(box.state(), array_of(mcp::kMaxRequestValues, "{}")).value_or(""), refused);
  EXPECT_EQ(mcp::handle_line(box.state(), array_of(mcp::kMaxRequestValues, "1")).value_or(""), refused);
  // Here the values sit deep inside one request, which shows that the count covers the whole line
  // and not just its top level. The id 3 does not appear in the reply, since the line is refused
  // without being handled.
  const std::string many_params =
      R"({"id":3,"method":"tools/call","params":{"name":"lookup","arguments":{"words":)" +
      array_of(mcp::kMaxRequestValues, "\"猫\"") + "}}}";
  EXPECT_EQ(mcp::handle_line(box.state(), many_params).value_or(""), refused);
  EXPECT_EQ(mcp::handle_line(box.state(), R"({"id":2,"method":"ping"})").value_or(""),
            R"({"id":2,"jsonrpc":"2.0","result":{}})");
}

TEST(Framing, StringsAreWrittenAsTheyStand) {
  mcptest::Sandbox box;
  auto reply = mcp::handle_line(box.state(), R"({"id":"a/\u0001\u001f\b\t\n\f\r\"\\é","method":"ping"})");
  EXPECT_EQ(*reply, "{\"id\":\"a/\\u0001\\u001f\\b\\t\\n\\f\\r\\\"\\\\é\",\"jsonrpc\":\"2.0\",\"result\":{}}");
}

TEST(ToolCatalogue, EightToolsWithSchemasAndHints) {
  const Json tools = mcp::tool_list();
  ASSERT_EQ(tools.size(), 8u);
  // The order is part of the test: the four tools that read come first and the four that change
  // data follow. The index comparisons below rely on this split.
  const std::vector<std::string> names = {"query",     "analyze_sentence", "lookup",     "related_words",
                                          "add_word",  "set_known",        "set_pinned", "delete_word"};
  // Item fields of the four changing tools, in the order of the names above: entry 0 belongs to
  // add_word, which is tool 4. The keys are alphabetical because that is how the object yields
  // them.
  const std::vector<std::string> item_keys[] = {{"context", "lang", "reading", "word"},
                                                {"known", "lang", "reading", "word"},
                                                {"lang", "pinned", "reading", "word"},
                                                {"lang", "reading", "word"}};
  for (size_t i = 0; i < 8; ++i) {
    const Json& t = tools[i];
    EXPECT_EQ(t["name"], names[i]);
    EXPECT_EQ(t["annotations"]["title"], t["title"]);
    EXPECT_EQ(t["inputSchema"]["type"], "object");
    EXPECT_EQ(t["inputSchema"]["required"].size(), 1u);
    // Type, properties and required, and nothing else.
    EXPECT_EQ(t["inputSchema"].size(), 3u);
    const bool read_only = i < 4;
    EXPECT_EQ(t["annotations"]["readOnlyHint"], read_only);
    // The idempotent hint follows the read-only one, so all four changing tools, set_known and
    // set_pinned among them, are announced as not idempotent.
    EXPECT_EQ(t["annotations"]["idempotentHint"], read_only);
    EXPECT_EQ(t["annotations"]["destructiveHint"], names[i] == "delete_word");
    EXPECT_EQ(t["annotations"]["openWorldHint"], false);
    if (!read_only) {
      const Json& items = t["inputSchema"]["properties"]["items"];
      std::vector<std::string> keys;
      for (const auto& [k, v] : items["items"]["properties"].items()) keys.push_back(k);
      EXPECT_EQ(keys, item_keys[i - 4]);
      EXPECT_EQ(common::write_json(items["items"]["required"]), R"(["word"])");
      EXPECT_EQ(items["minItems"], 1);
      EXPECT_EQ(items["maxItems"], 100);
    }
  }
  // The first and last tools are compared as full text, so any change to their wording, limits or
  // fields must be repeated here.
  EXPECT_EQ(common::write_json(tools[0]),
            R"({"annotations":{"destructiveHint":false,"idempotentHint":true,"openWorldHint":false,"readOnlyHint":true,"title":"Query the lookup history"},"description":"Run one read-only SQL SELECT (SQLite) over the user's Kivomar data: tables history, review_log and card, described in the server instructions. Use it for any listing, filtering, counting or statistics. Remember `deleted_at IS NULL` on history. Returns columns and rows.","inputSchema":{"properties":{"limit":{"description":"Maximum rows returned. Default 200.","maximum":2000,"minimum":1,"type":"integer"},"sql":{"description":"A single SELECT statement.","type":"string"}},"required":["sql"],"type":"object"},"name":"query","title":"Query the lookup history"})");
  EXPECT_EQ(common::write_json(tools[7]),
            R"({"annotations":{"destructiveHint":true,"idempotentHint":false,"openWorldHint":false,"readOnlyHint":false,"title":"Delete words from the history"},"description":"Delete words from the user's history. Only when the user asks for it. The user can undo it in Kivomar's settings. Requires the user to have allowed AI changes.","inputSchema":{"properties":{"items":{"description":"Words to delete.","items":{"properties":{"lang":{"description":"Language of the word. Default ja.","enum":["ja","en"],"type":"string"},"reading":{"description":"Kana reading. Only needed when the word has several readings.","type":"string"},"word":{"description":"The word in dictionary form, as in history.word.","type":"string"}},"required":["word"],"type":"object"},"maxItems":100,"minItems":1,"type":"array"}},"required":["items"],"type":"object"},"name":"delete_word","title":"Delete words from the history"})");
  // These are analyze_sentence and lookup, whose descriptions must close with the sentence naming
  // the source of the meanings.
  for (size_t i : {1u, 2u}) {
    const std::string d = tools[i]["description"];
    EXPECT_TRUE(d.ends_with(". " + std::string(mcp::kDataSourceSentence))) << d;
  }
  EXPECT_TRUE(mcp::kDataSourceSentence.starts_with("Meanings are from"));
  EXPECT_EQ(mcp::tool_list(), tools);
  mcptest::Sandbox box;
  // A cursor is accepted and has no effect: the complete list comes back in one reply.
  auto reply = mcp::handle_message(box.state(), Json{{"id", 1}, {"method", "tools/list"}, {"params", {{"cursor", "x"}}}});
  EXPECT_EQ((*reply)["result"], (Json{{"tools", tools}}));
}

TEST(PromptCatalogue, ListAndTemplates) {
  const Json list = mcp::prompt_list()["prompts"];
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(common::write_json(list[0]),
            R"({"arguments":[{"description":"要讀的日文文章或段落","name":"text","required":true}],"description":"貼上一段日文,列出我可能不會的字","name":"preview_text","title":"讀前預習"})");
  EXPECT_EQ(list[1]["name"], "quiz_recent");
  EXPECT_EQ(list[2]["name"], "write_at_my_level");
  EXPECT_EQ(common::write_json(list[3]),
            R"({"arguments":[],"description":"各等級查詢數、常查的字、常忘的字","name":"learning_overview","title":"我的學習概況"})");

  // Fetches a prompt and checks its shape on the way: one message, from the user, of type text.
  // The checks are EXPECT because ASSERT contains a bare return, which a lambda returning a string
  // cannot have.
  auto text_of = [](const Json& params) -> std::string {
    auto r = mcp::get_prompt(params);
    EXPECT_TRUE(r.has_value());
    EXPECT_EQ((*r)["messages"].size(), 1u);
    EXPECT_EQ((*r)["messages"][0]["role"], "user");
    EXPECT_EQ((*r)["messages"][0]["content"]["type"], "text");
    return (*r)["messages"][0]["content"]["text"];
  };
  // Template sizes in bytes, with every placeholder emptied.
  EXPECT_EQ(text_of({{"name", "preview_text"}}).size(), 389u - 6u);
  EXPECT_EQ(text_of({{"name", "quiz_recent"}}).size(), 282u - 7u);
  EXPECT_EQ(text_of({{"name", "write_at_my_level"}}).size(), 358u - 7u);
  EXPECT_EQ(text_of({{"name", "learning_overview"}, {"arguments", {{"x", "y"}}}}).size(), 353u);

  // White space around an argument is trimmed, so " 5 " is inserted as 5.
  EXPECT_NE(text_of({{"name", "quiz_recent"}, {"arguments", {{"count", " 5 "}}}}).find("題數:5(沒指定就出 10 題)"),
            std::string::npos);
  // An argument that is not a string counts as missing: the number 5 leaves the place empty
  // instead of failing.
  EXPECT_NE(text_of({{"name", "quiz_recent"}, {"arguments", {{"count", 5}}}}).find("題數:(沒指定就出 10 題)"),
            std::string::npos);
  const std::string preview = text_of({{"name", "preview_text"}, {"arguments", {{"text", "\n\n  猫が好き。 \n"}}}});
  // Trimming takes line feeds as well as spaces, but applies to the argument alone; the template's
  // own two line feeds stay, as the next check shows with no text given.
  EXPECT_TRUE(preview.ends_with("難度。\n\n猫が好き。")) << preview;
  EXPECT_TRUE(text_of({{"name", "preview_text"}}).ends_with("難度。\n\n"));
  // An argument that looks like the placeholder is inserted literally and not replaced again, so
  // user text cannot be taken for part of the template.
  const std::string topic = text_of({{"name", "write_at_my_level"}, {"arguments", {{"topic", "{topic}"}}}});
  EXPECT_NE(topic.find("主題:{topic}(沒指定就自選)"), std::string::npos);
  auto got = mcp::get_prompt({{"name", "learning_overview"}});
  EXPECT_EQ((*got)["description"], "各等級查詢數、常查的字、常忘的字");
  // No prompt comes back for null params, a name that is not a string, a name in the wrong case,
  // or an array in place of an object. Over JSON-RPC a name with no prompt becomes the "unknown
  // prompt" error tested above.
  for (const Json& bad : {Json(nullptr), Json{{"name", 5}}, Json{{"name", "Preview_text"}}, Json::array()}) {
    EXPECT_FALSE(mcp::get_prompt(bad).has_value()) << bad.dump();
  }
}

TEST(Folders, DataFolderIsTheApplicationsOne) {
  auto folders = mcp::server_folders();
  ASSERT_TRUE(folders) << common::error_text(folders.error());
  EXPECT_EQ(folders->data_dir, *common::data_dir());
  EXPECT_EQ(folders->config_dir, folders->data_dir);
  // The executable here is the test program, since server_folders runs inside its process.
  EXPECT_EQ(folders->own_dir, common::executable_dir());
}

TEST(Folders, WithoutHomeTheAccountsHomeFolder) {
  const char* home = std::getenv("HOME");
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // The values are copied because setenv and unsetenv may invalidate the pointers getenv returned.
  const std::string saved_home = home ? home : "", saved_xdg = xdg ? xdg : "";
  ::setenv("HOME", "", 1);
  ::unsetenv("XDG_DATA_HOME");
  // HOME is set but empty at this point, which must count as having none. The folders are looked
  // up before the variables are put back, and the checks come afterwards, so a failing one cannot
  // leave the changed values to later tests.
  auto folders = mcp::server_folders();
  if (home) ::setenv("HOME", saved_home.c_str(), 1);
  if (xdg) ::setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
  // The expected path comes from the user database, independent of the environment. The entry is
  // null when the user id has no account, and it lies in static storage that a later lookup may
  // overwrite.
  const struct passwd* pw = ::getpwuid(::getuid());
  ASSERT_NE(pw, nullptr);
  ASSERT_TRUE(folders) << common::error_text(folders.error());
  EXPECT_EQ(folders->data_dir, std::filesystem::path(pw->pw_dir) / ".local" / "share" / "app.kivomar.desktop");
}

}  // namespace
