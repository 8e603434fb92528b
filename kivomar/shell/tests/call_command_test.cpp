// The call mode's logic against a scripted engine: arguments, printing, exit statuses and the sync
// wait on a manual clock.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

#include <fmt/format.h>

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

// A manual clock that remembers each wait's deadline, so that a test can move it straight there.
class SteppingClock : public common::ManualClock {
 public:
  bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, common::Instant deadline,
                  const std::function<bool()>& pred) override {
    {
      std::lock_guard g(mutex_);
      ++waits_;
      deadline_ = deadline;
    }
    return ManualClock::wait_until(lock, cv, deadline, pred);
  }
  // How many waits have begun, and the deadline of the latest.
  std::pair<int, common::Instant> last_wait() const {
    std::lock_guard g(mutex_);
    return {waits_, deadline_};
  }

 private:
  mutable std::mutex mutex_;
  int waits_ = 0;
  common::Instant deadline_{};
};

// Runs the call on a thread of its own and moves the clock to the deadline of every wait it begins,
// until it ends.
CallRun runDriven(const CallArguments& args, SteppingClock& clock) {
  std::atomic<bool> done = false;
  CallRun result;
  std::thread runner([&] {
    result = run(args, clock);
    done = true;
  });
  for (int handled = 0;;) {
    auto [waits, deadline] = clock.last_wait();
    while (!done && waits == handled) {
      std::this_thread::sleep_for(100us);
      std::tie(waits, deadline) = clock.last_wait();
    }
    if (done) break;
    handled = waits;
    clock.advance(std::max(deadline - clock.now(), common::Duration::zero()));
  }
  runner.join();
  return result;
}

std::string okReply(const std::string& value) { return R"({"ok":)" + value + "}"; }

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
    SteppingClock clock;
    const common::Instant start = clock.now();
    fake_engine([&](std::string_view method, std::string_view) -> std::string {
      if (method == "cloud_sync_now") return okReply("null");
      auto t = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start);
      const std::string status = c.status(t);
      return status.starts_with(R"({"err")") ? status : okReply(status);
    });
    CallRun result = runDriven({"cloud_sync_now", {}, true}, clock);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start);
    EXPECT_EQ(result.status, c.status_code);
    ASSERT_FALSE(result.lines.empty());
    EXPECT_EQ(result.lines.front(), "null");
    EXPECT_EQ(result.lines.back(), c.last_line);
    EXPECT_GE(elapsed, c.min_elapsed);
    EXPECT_LE(elapsed, c.max_elapsed);
  }
  kivomar::setEngineFunctions(nullptr, nullptr);
}

// The cloud thread may run the requested pass to its end before the call that asked for it returns,
// and in the same wall-clock second as the pass before: the wait still sees that pass.
TEST(CallCommandTest, WaitSyncSeesAPassThatEndsWithinTheCall) {
  constexpr int64_t kStartMs = 1'700'000'000'300;  // the wall clock at the start, 0.3 s into a second
  const struct {
    const char* name;
    std::optional<int64_t> previous;  // the last sync time before the call
    std::chrono::milliseconds elapsed;
  } cases[] = {
      {"first sync of this start", std::nullopt, 200ms},
      {"after a pass seconds ago", kStartMs / 1000 - 10, 200ms},
      // The call waits for the next second, so the new pass shows a time of its own.
      {"after a pass in the same second", kStartMs / 1000, 900ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SteppingClock clock;
    clock.set_wall_ms(kStartMs);
    const common::Instant start = clock.now();
    std::optional<int64_t> last_sync = c.previous;
    fake_engine([&](std::string_view method, std::string_view) -> std::string {
      // The whole pass runs before the call's answer.
      if (method == "cloud_sync_now") {
        last_sync = clock.wall_seconds();
        return okReply("null");
      }
      return okReply(last_sync ? fmt::format(R"({{"syncing":false,"lastSyncAt":{}}})", *last_sync)
                               : std::string(R"({"syncing":false})"));
    });
    CallRun result = runDriven({"cloud_sync_now", {}, true}, clock);
    ASSERT_TRUE(last_sync);
    EXPECT_NE(last_sync, c.previous);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.lines,
              (std::vector<QString>{"null", QString::fromStdString(fmt::format(
                                                R"({{"lastSyncAt":{},"syncing":false}})", *last_sync))}));
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start), c.elapsed);
  }
  kivomar::setEngineFunctions(nullptr, nullptr);
}

}  // namespace
