// The call mode's logic against a scripted engine: arguments, printing, exit statuses and the sync
// wait on a manual clock.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "shell/CallCommand.h"
#include "bridge/EngineCall.h"
#include "testing/QtPrinters.h"

namespace {

using namespace std::chrono_literals;
using kivomar::CallArguments;

// Answers every call through `script` (method → reply text).
void fake_engine(std::function<std::string(std::string_view method, std::string_view json)> script) {
  kivomar::setEngineFunctions(
      [script](std::string_view method, std::string_view json) -> char* {
        const std::string reply = script(method, json);
        char* out = static_cast<char*>(std::malloc(reply.size() + 1));
        std::memcpy(out, reply.c_str(), reply.size() + 1);
        return out;
      },
      [](char* p) { std::free(p); });
}

TEST(CallArgumentsTest, Parsing) {
  EXPECT_FALSE(kivomar::parseCallArguments({}).has_value());
  struct Case {
    QStringList args;
    QString method;
    QString params;
    bool wait;
  } cases[] = {
      {{"get_settings"}, "get_settings", "{}", false},
      {{"lookup_text", R"({"text":"食べた"})"}, "lookup_text", R"({"text":"食べた"})", false},
      {{"x", "--wait-sync", R"({"a":1})"}, "x", R"({"a":1})", true},
      {{"x", R"({"a":1} junk)"}, "x", "{}", false},      // begins with "{" but is not JSON
      {{"x", R"([{"a":1}])", R"({"b":2})"}, "x", R"({"b":2})", false},  // an array is never the parameters
      {{"x", "{bad", R"({"b":2})"}, "x", "{}", false},    // the first "{" argument counts
      {{"--wait-sync"}, "--wait-sync", "{}", true},
  };
  for (const auto& c : cases) {
    auto parsed = kivomar::parseCallArguments(c.args);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->method, c.method);
    EXPECT_EQ(QString::fromUtf8(QJsonDocument(parsed->params).toJson(QJsonDocument::Compact)), c.params)
        << c.args.join(' ').toStdString();
    EXPECT_EQ(parsed->waitSync, c.wait);
  }
}

TEST(CallArgumentsTest, JsonText) {
  EXPECT_EQ(kivomar::jsonText(QJsonObject{{"b", 1}, {"a", QJsonArray{true, "x"}}}), R"({"a":[true,"x"],"b":1})");
  EXPECT_EQ(kivomar::jsonText(QJsonArray{}), "[]");
  EXPECT_EQ(kivomar::jsonText("1.0.103"), "1.0.103");
  EXPECT_EQ(kivomar::jsonText(5), "5");
  EXPECT_EQ(kivomar::jsonText(2.5), "2.5");
  EXPECT_EQ(kivomar::jsonText(false), "false");
  EXPECT_EQ(kivomar::jsonText(QJsonValue()), "null");
}

struct CallRun {
  std::vector<QString> lines;
  int status = -1;
};

CallRun run(const CallArguments& args, common::Clock& clock) {
  CallRun r;
  r.status = kivomar::runCallCommand(args, [&](const QString& line) { r.lines.push_back(line); }, clock);
  return r;
}

TEST(CallCommandTest, PrintsAndExits) {
  auto clock = std::make_shared<common::ManualClock>();
  fake_engine([](std::string_view method, std::string_view) -> std::string {
    if (method == "app_version") return R"({"ok":"1.0.103"})";
    if (method == "get_settings") return R"({"ok":{"theme":"ocean","autostart":false}})";
    return R"({"err":"unknown method )" + std::string(method) + "\"}";
  });
  auto v = run({"app_version", {}, false}, *clock);
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.lines, std::vector<QString>{"1.0.103"});
  auto s = run({"get_settings", {}, false}, *clock);
  EXPECT_EQ(s.lines, std::vector<QString>{R"({"autostart":false,"theme":"ocean"})"});
  auto e = run({"nope", {}, true}, *clock);
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.lines, std::vector<QString>{"error: unknown method nope"});
  kivomar::setEngineFunctions(nullptr, nullptr);
}

// The sync wait: the scripted status is a function of the time since the wait began.
struct SyncCase {
  const char* name;
  std::function<std::string(std::chrono::milliseconds)> status;
  int status_code;
  QString last_line;
  std::chrono::milliseconds min_elapsed, max_elapsed;
};

TEST(CallCommandTest, WaitSync) {
  const SyncCase cases[] = {
      {"finishes when a new sync time appears",
       [](auto t) {
         if (t < 1000ms) return R"({"syncing":false,"lastSyncAt":100})";
         if (t < 2000ms) return R"({"syncing":true,"lastSyncAt":100})";
         return R"({"syncing":false,"lastSyncAt":200,"lastError":null})";
       },
       0, R"({"lastError":null,"lastSyncAt":200,"syncing":false})", 2000ms, 2200ms},
      {"first sync of an account: any time will do",
       [](auto t) { return t < 600ms ? R"({"syncing":false})" : R"({"syncing":false,"lastSyncAt":5})"; }, 0,
       R"({"lastSyncAt":5,"syncing":false})", 600ms, 800ms},
      {"an error that stands past 3 seconds",
       [](auto) { return R"({"syncing":false,"lastError":"無法連線到伺服器"})"; }, 1,
       R"({"lastError":"無法連線到伺服器","syncing":false})", 3000ms, 3400ms},
      {"a status that keeps syncing times out",
       [](auto) { return R"({"syncing":true,"lastSyncAt":1})"; }, 1, "timed out", 90000ms, 90200ms},
      {"cloud_status failing counts as the empty object",
       [](auto) { return R"({"err":"x"})"; }, 1, "timed out", 90000ms, 90200ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto clock = std::make_shared<common::ManualClock>();
    const common::Instant start = clock->now();
    std::atomic<int> polls = 0;
    fake_engine([&](std::string_view method, std::string_view) -> std::string {
      if (method == "cloud_sync_now") return R"({"ok":null})";
      ++polls;
      auto t = std::chrono::duration_cast<std::chrono::milliseconds>(clock->now() - start);
      const std::string status = c.status(t);
      return status.starts_with(R"({"err")") ? status : R"({"ok":)" + status + "}";
    });
    std::atomic<bool> done = false;
    CallRun result;
    std::thread runner([&] {
      result = run({"cloud_sync_now", {}, true}, *clock);
      done = true;
    });
    // Moves time one poll step each time the wait sleeps, then lets it poll.
    for (;;) {
      while (!done && clock->waiters() == 0) std::this_thread::sleep_for(100us);
      if (done) break;
      const int before = polls;
      clock->advance(kivomar::kSyncPollInterval);
      while (!done && polls == before) std::this_thread::sleep_for(100us);
    }
    runner.join();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock->now() - start);
    EXPECT_EQ(result.status, c.status_code);
    ASSERT_FALSE(result.lines.empty());
    EXPECT_EQ(result.lines.front(), "null");
    EXPECT_EQ(result.lines.back(), c.last_line);
    EXPECT_GE(elapsed, c.min_elapsed);
    EXPECT_LE(elapsed, c.max_elapsed);
  }
  kivomar::setEngineFunctions(nullptr, nullptr);
}

}  // namespace
