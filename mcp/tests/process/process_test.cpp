// The real kivomar-mcp program, started with a temporary home folder, fed request lines on its
// standard input and read back line by line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/sqlite.h"
#include "common/system.h"
#include "engine/engine.h"
#include "engine/history/history.h"
#include "mcp/catalog.h"
#include "mcp/server.h"
#include "mcp/tools.h"
#include "support/sandbox.h"

namespace {

using common::Json;
namespace fs = std::filesystem;

std::string program() {
  const char* bin = std::getenv("KIVOMAR_MCP_BIN");
  return bin ? bin : "";
}

// One running server with pipes on its three standard streams; `path` names the program, and
// `address_space` limits its address space as `prlimit --as` does.
class Server {
 public:
  explicit Server(const std::map<std::string, std::string>& env, const std::string& path = program(),
                  std::optional<rlim_t> address_space = std::nullopt) {
    int in[2], out[2], err[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    std::vector<std::string> env_text;
    for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      if (address_space) {
        const rlimit limit{*address_space, *address_space};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
      }
      char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("--ignored"), nullptr};
      ::execve(path.c_str(), argv, envp.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
  }
  ~Server() {
    close_input();
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  void send(const std::string& bytes) {
    std::string_view data(bytes);
    while (!data.empty()) {
      ssize_t n = ::write(in_, data.data(), data.size());
      ASSERT_GT(n, 0);
      data.remove_prefix(static_cast<size_t>(n));
    }
  }
  // The next reply line (without line feed); empty when none came within the time-out.
  std::string line(int timeout_ms = 60000) {
    while (true) {
      size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string l = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return l;
      }
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, timeout_ms) <= 0) return "";
      char chunk[65536];
      ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) {
        std::string rest = std::move(buffer_);
        buffer_.clear();
        return rest;
      }
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }
  std::string ask(const std::string& request) {
    send(request + "\n");
    return line();
  }
  void close_input() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }
  void close_output() {
    ::close(out_);
    out_ = -1;
  }
  // Everything left on standard output until the program closes it, or its first `most` bytes
  // and then some when it writes more.
  std::string rest(size_t most = std::string::npos) {
    std::string all = std::move(buffer_);
    buffer_.clear();
    char chunk[65536];
    ssize_t n;
    while (all.size() <= most && (n = ::read(out_, chunk, sizeof chunk)) > 0) all.append(chunk, static_cast<size_t>(n));
    return all;
  }
  std::string errors() {
    std::string all;
    char chunk[65536];
    ssize_t n;
    while ((n = ::read(err_, chunk, sizeof chunk)) > 0) all.append(chunk, static_cast<size_t>(n));
    return all;
  }
  // The exit status, or 1000 + the signal that ended the program.
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    waited_ = true;
    if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
    return WEXITSTATUS(status);
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  bool waited_ = false;
  std::string buffer_;
};

// A home folder with the application's files as the application leaves them.
class Home {
 public:
  Home() {
    fs::create_directories(data());
    fs::create_directories(resources());
  }
  fs::path home() const { return dir_.path() / "home"; }
  fs::path data() const { return home() / ".local" / "share" / "app.kivomar.desktop"; }
  fs::path resources() const { return dir_.path() / "resources"; }
  std::map<std::string, std::string> env() const {
    return {{"HOME", home().string()}, {"KIVOMAR_RESOURCES", resources().string()}, {"PATH", "/usr/bin:/bin"}};
  }
  void settings(const std::string& text) { ASSERT_TRUE(common::write_file_atomic(data() / "settings.json", text)); }
  void history() {
    ASSERT_TRUE(engine::history::History::open(data() / "history.db"));
    auto db = common::sql::Database::open((data() / "history.db").string());
    ASSERT_TRUE(db);
    ASSERT_TRUE((*db)->exec(
        "INSERT INTO history (lang, word, reading, gloss, first_at, last_at, count) VALUES "
        "('ja', '猫', 'ねこ', 'cat', 1700000000, 1700000100, 3)"));
  }
  void dictionary() {
    auto e = engine::Engine::open_with(data() / "kivomar.db", resources() / "en-dict.db", std::nullopt);
    ASSERT_TRUE(e);
    auto imported = (*e)->import_dictionary(mcptest::small_dictionary().write(dir_.path() / "dict.zip"), nullptr);
    ASSERT_TRUE(imported);
  }

 private:
  kvtest::TempDir dir_;
};

TEST(Program, TranscriptByteForByte) {
  ASSERT_FALSE(program().empty());
  Home home;
  Server server(home.env());
  mcptest::Sandbox reference;

  const std::string init = server.ask(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})");
  EXPECT_EQ(init, "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{\"capabilities\":{\"prompts\":{},\"tools\":{}},\"instructions\":" +
                      common::write_json(Json(std::string(mcp::kInstructions))) +
                      ",\"protocolVersion\":\"2025-03-26\",\"serverInfo\":{\"name\":\"kivomar\",\"title\":\"Kivomar\",\"version\":\"1.0.103\"}}}");
  // Notifications, blank lines and malformed lines.
  server.send("{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n\n   \r\n");
  EXPECT_EQ(server.ask("{\"id\":2,"), R"J({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})J");
  EXPECT_EQ(server.ask(R"J({"jsonrpc":"2.0","id":3,"method":"tools/list"})J"),
            "{\"id\":3,\"jsonrpc\":\"2.0\",\"result\":{\"tools\":" + common::write_json(mcp::tool_list()) + "}}");
  EXPECT_EQ(server.ask(R"J({"jsonrpc":"2.0","id":4,"method":"prompts/list"})J"),
            "{\"id\":4,\"jsonrpc\":\"2.0\",\"result\":" + common::write_json(mcp::prompt_list()) + "}");
  EXPECT_EQ(server.ask(R"J({"jsonrpc":"2.0","id":5,"method":"prompts/get","params":{"name":"quiz_recent","arguments":{"count":"3"}}})J"),
            R"J({"id":5,"jsonrpc":"2.0","result":{"description":"用我最近查過的字出題","messages":[{"content":{"text":"請從我的 Kivomar 查詢紀錄裡,挑我最近查過、還不熟的字出測驗。題數:3(沒指定就出 10 題)。混合題型:看字選意思、看意思寫讀音、填空。一次問一題,等我回答後再告訴我對錯並簡短解說,最後總結我答錯的字。","type":"text"},"role":"user"}]}})J");
  EXPECT_EQ(server.ask(R"J({"jsonrpc":"2.0","id":6,"method":"resources/list"})J"),
            R"J({"error":{"code":-32601,"message":"method not found"},"id":6,"jsonrpc":"2.0"})J");
  EXPECT_EQ(server.ask(R"J([{"jsonrpc":"2.0","id":7,"method":"ping"},{"jsonrpc":"2.0","method":"notifications/cancelled"},{"id":8}])J"),
            R"J([{"id":7,"jsonrpc":"2.0","result":{}},{"error":{"code":-32600,"message":"not a request"},"id":8,"jsonrpc":"2.0"}])J");

  // Tools: refused without the user's permission, then the missing-data text, then results, all
  // without restarting the server.
  const std::string query = R"J({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"query","arguments":{"sql":"SELECT word, count FROM history WHERE deleted_at IS NULL"}}})J";
  auto tool_reply = [](int id, const std::string& text, bool error) {
    return "{\"id\":" + std::to_string(id) + ",\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":" +
           common::write_json(Json(text)) + ",\"type\":\"text\"}],\"isError\":" + (error ? "true" : "false") + "}}";
  };
  EXPECT_EQ(server.ask(query), tool_reply(9, std::string(mcp::kReadRefusal), true));
  home.settings(R"J({"mcpRead":true,"mcpWrite":false})J");
  EXPECT_EQ(server.ask(query), tool_reply(9, std::string(mcp::kMissingDataText), true));
  home.history();
  EXPECT_EQ(server.ask(query),
            tool_reply(9, R"J({"columns":["word","count"],"rowCount":1,"rows":[["猫",3]],"truncated":false})J", false));
  const std::string lookup = R"J({"jsonrpc":"2.0","id":10,"method":"tools/call","params":{"name":"lookup","arguments":{"words":["猫","犬"]}}})J";
  EXPECT_EQ(server.ask(lookup), tool_reply(10, std::string(mcp::kMissingDataText), true));
  home.dictionary();
  EXPECT_EQ(server.ask(lookup),
            tool_reply(10, R"J({"results":[{"history":{"count":3,"known":false,"last_at":1700000100},"level":null,"meaning":"cat","reading":"ねこ","word":"猫"},{"asked":"犬","found":false}]})J", false));
  const std::string pin = R"J({"jsonrpc":"2.0","id":11,"method":"tools/call","params":{"name":"set_pinned","arguments":{"items":[{"word":"猫"}]}}})J";
  EXPECT_EQ(server.ask(pin), tool_reply(11, std::string(mcp::kWriteRefusal), true));
  home.settings(R"J({"mcpRead":true,"mcpWrite":true})J");
  EXPECT_EQ(server.ask(pin),
            tool_reply(11, R"J({"changed":1,"note":"The user can undo AI changes in Kivomar's settings (AI 連接 → 復原 AI 的修改). Changes reach the user's other devices at Kivomar's next sync.","results":[{"changed":true,"pinned":true,"reading":"ねこ","word":"猫"}]})J", false));
  EXPECT_EQ(server.ask(R"J({"jsonrpc":"2.0","id":12,"method":"tools/call","params":{"name":"Query","arguments":{}}})J"),
            tool_reply(12, "unknown tool: Query", true));
  EXPECT_EQ(server.ask(R"J({"jsonrpc":"2.0","id":14,"method":"tools/call","params":{"name":"related_words","arguments":{"word":"猫"}}})J"),
            tool_reply(14, "the word graph (idea.db) is missing from the Kivomar install", true));
  EXPECT_EQ(server.ask(R"J({"jsonrpc":"2.0","id":15,"method":"tools/call","params":{"name":"add_word","arguments":{"items":[{"word":"雨","context":"雨が降る。"},{"word":"食べた"}]}}})J"),
            tool_reply(15, R"J({"changed":1,"note":"The user can undo AI changes in Kivomar's settings (AI 連接 → 復原 AI 的修改). Changes reach the user's other devices at Kivomar's next sync.","results":[{"new":true,"reading":"あめ","word":"雨"},{"error":"not a dictionary headword; the dictionary form is 食べる (たべる)","word":"食べた"}]})J", false));
  EXPECT_EQ(server.ask(R"J({"jsonrpc":"2.0","id":16,"method":"tools/call","params":{"name":"set_known","arguments":{"items":[{"word":"雨"}]}}})J"),
            tool_reply(16, R"J({"changed":1,"note":"The user can undo AI changes in Kivomar's settings (AI 連接 → 復原 AI 的修改). Changes reach the user's other devices at Kivomar's next sync.","results":[{"changed":true,"known":true,"reading":"あめ","word":"雨"}]})J", false));
  EXPECT_EQ(server.ask(R"J({"jsonrpc":"2.0","id":17,"method":"tools/call","params":{"name":"delete_word","arguments":{"items":[{"word":"犬"}]}}})J"),
            tool_reply(17, R"J({"changed":0,"note":"The user can undo AI changes in Kivomar's settings (AI 連接 → 復原 AI 的修改). Changes reach the user's other devices at Kivomar's next sync.","results":[{"error":"not in the history","word":"犬"}]})J", false));
  {
    const std::string analysis = server.ask(R"J({"jsonrpc":"2.0","id":18,"method":"tools/call","params":{"name":"analyze_sentence","arguments":{"text":"猫が好き。"}}})J");
    auto reply = common::parse_json_value(analysis);
    ASSERT_TRUE(reply) << analysis;
    EXPECT_EQ((*reply)["result"]["isError"], false) << analysis;
    auto result = common::parse_json_value((*reply)["result"]["content"][0]["text"].get<std::string>());
    ASSERT_TRUE(result);
    const common::Json& first = (*result)["sentences"][0]["words"][0];
    EXPECT_EQ(first["surface"], "猫");
    EXPECT_EQ(first["history"]["count"], 3);
  }

  // The last line has no line feed; it is still answered before the program ends.
  server.send(R"J({"id":13,"method":"ping"})J");
  server.close_input();
  EXPECT_EQ(server.rest(), "{\"id\":13,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
  EXPECT_EQ(server.wait(), 0);
  // The server's own code writes nothing on standard error; the engine's warnings may.
  EXPECT_EQ(server.errors().find("kivomar-mcp:"), std::string::npos);
}

TEST(Program, EndsOnALineThatIsNotUtf8WithAFailureAndItsReason) {
  Home home;
  Server server(home.env());
  server.send("{\"id\":1,\"method\":\"ping\"}\n{\"id\":\"\xc3\x28\"}\n{\"id\":2,\"method\":\"ping\"}\n");
  EXPECT_EQ(server.rest(), "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
  EXPECT_EQ(server.wait(), 1);
  EXPECT_EQ(server.errors(), "kivomar-mcp: line 2 of the input is not UTF-8 text; the session ends here\n");
}

// Whatever stands in place of settings.json, a tool call is answered at once: a named pipe (which
// held every call) or a link to /dev/zero (which took all memory) grants nothing.
TEST(Program, SettingsThatAreNoSmallFileGrantNothingAndHoldNothing) {
  Home home;
  Server server(home.env());
  const std::string call = R"J({"id":1,"method":"tools/call","params":{"name":"query","arguments":{"sql":"SELECT 1"}}})J";
  const std::string refused = R"J({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":)J" +
                              common::write_json(Json(std::string(mcp::kReadRefusal))) + R"J(,"type":"text"}],"isError":true}})J";
  const fs::path file = home.data() / "settings.json";
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_EQ(server.ask(call), refused);
  fs::remove(file);
  fs::create_symlink("/dev/zero", file);
  EXPECT_EQ(server.ask(call), refused);
  server.close_input();
  EXPECT_EQ(server.wait(), 0);
}

// The program as built without sanitizers, which alone runs under an address-space limit (a
// sanitizer's shadow memory passes any such limit): scripts/test builds one beside a sanitizer
// build and names it in KIVOMAR_MCP_PLAIN_BIN; a build without sanitizers tests its own program.
std::string plain_program() {
  if (const char* plain = std::getenv("KIVOMAR_MCP_PLAIN_BIN"); plain && *plain) return plain;
#if defined(__SANITIZE_ADDRESS__)
  return "";
#else
  return program();
#endif
}

// Under memory pressure a line that cannot be held or handled gets one error reply, and the next
// line is served: a 16 MiB batch, array or string line under an address space of 50 to 400 MB
// ended the program (std::bad_alloc in a destructor while unwinding) or made it answer -32603 for
// ever (a reader that kept its state after a failed append). The replies to the large lines depend
// on the memory: an internal error where it ran out, a refusal of the many values or of the string
// where it did not.
TEST(Program, UnderAMemoryLimitALargeLineGetsOneErrorAndTheSessionGoesOn) {
  const std::string plain = plain_program();
  if (plain.empty()) GTEST_SKIP() << "this is a sanitizer build, whose kivomar-mcp cannot run under an address-space "
                                     "limit, and KIVOMAR_MCP_PLAIN_BIN names no plain one (scripts/test builds it)";
  ASSERT_TRUE(fs::exists(plain)) << plain;
  // A program that ended early must fail the test, not end it by the broken-pipe signal.
  ::signal(SIGPIPE, SIG_IGN);
  const std::string request = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  const size_t size = mcp::kMaxLineBytes - 64;
  std::string batch = "[" + request;
  while (batch.size() + request.size() + 2 < size) batch += "," + request;
  batch += "]";
  std::string array = "[{}";
  while (array.size() + 4 < size) array += ",{}";
  array += "]";
  std::string text = "\"" + std::string(size, 'x') + "\"";
  const std::string ping = R"({"jsonrpc":"2.0","id":2,"method":"ping"})";
  Home home;
  for (rlim_t megabytes : {50, 80, 200, 400}) {
    for (const auto& [kind, line] : {std::pair("batch", &batch), std::pair("array", &array), std::pair("string", &text)}) {
      SCOPED_TRACE(fmt::format("{} MB, {} line", megabytes, kind));
      Server server(home.env(), plain, megabytes << 20);
      server.send(*line + "\n" + ping + "\n");
      server.close_input();
      const std::string replies = server.rest(1 << 20);
      // A program that answers for ever is ended (by the server's destructor) with the test.
      ASSERT_LT(replies.size(), 1u << 20) << replies.substr(0, 300);
      const auto first = common::parse_json_value(replies.substr(0, replies.find('\n')));
      ASSERT_TRUE(first && first->is_object()) << replies.substr(0, 300);
      EXPECT_TRUE((*first)["id"].is_null()) << replies.substr(0, 300);
      EXPECT_TRUE((*first)["error"]["code"] == -32600 || (*first)["error"]["code"] == -32603) << replies.substr(0, 300);
      EXPECT_EQ(replies.substr(replies.find('\n') + 1), "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
      EXPECT_EQ(server.wait(), 0);
      EXPECT_EQ(server.errors(), "");
    }
  }
}

TEST(Program, ClosedOutputEndsTheProgramQuietly) {
  Home home;
  Server server(home.env());
  server.close_output();
  server.send("{\"id\":1,\"method\":\"ping\"}\n");
  EXPECT_EQ(server.wait(), 0);  // not ended by the broken-pipe signal
}

TEST(Program, DataFolderFromXdgDataHome) {
  Home home;
  auto env = home.env();
  const fs::path xdg = home.home() / "xdg";
  fs::create_directories(xdg / "app.kivomar.desktop");
  ASSERT_TRUE(common::write_file_atomic(xdg / "app.kivomar.desktop" / "settings.json", R"J({"mcpRead":true})J"));
  env["XDG_DATA_HOME"] = xdg.string();
  Server server(env);
  EXPECT_EQ(server.ask(R"J({"id":1,"method":"tools/call","params":{"name":"query","arguments":{}}})J"),
            R"J({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"`sql` is required","type":"text"}],"isError":true}})J");
  server.close_input();
  EXPECT_EQ(server.wait(), 0);
}

}  // namespace
