// The cloud thread against the fake cloud service on loopback, timed by a manual clock.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "core/cloud.h"
#include "core/cloud_thread.h"
#include "engine/history/history.h"
#include "support/fake_cloud.h"
#include "support/test_app.h"
#include "sync/client.h"

using namespace std::chrono_literals;
using cloudsync::testing::Fault;
using cloudsync::testing::FakeCloud;
using cloudsync::testing::MemoryStore;
using cloudsync::testing::StoreRef;

namespace {

void wait_for(const std::function<bool()>& cond, const char* what) {
  ASSERT_TRUE(eventually(cond)) << "timed out waiting for " << what;
}

class CloudThread : public ::testing::Test {
 protected:
  FakeCloud cloud;
  TestApp t;
  std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
  std::shared_ptr<cloudsync::Client> client;
  std::thread thread;

  void SetUp() override {
    cloud.set_expires_in(30 * 86400);
    // Time-outs a loaded machine never meets by accident; the one request that hangs on purpose
    // waits this out.
    cloudsync::AgentOptions options{.connect_timeout = 10s, .timeout = 10s, .user_agent = "test"};
    auto made = cloudsync::Client::create(cloudsync::ClientConfig{.base = cloud.base(),
                                                                  .device = {"dev-1", "box", "linux"},
                                                                  .agent = cloudsync::make_curl_agent(options),
                                                                  .store = std::make_unique<StoreRef>(store),
                                                                  .clock = t.clock});
    ASSERT_TRUE(made);
    client = *made;
    t.app->cloud.client = client;
    t.app->cloud.status.thisDevice = "dev-1";
  }
  void TearDown() override {
    {
      std::lock_guard g(t.app->cloud.wake_mutex);
      if (t.app->cloud.wake) t.app->cloud.wake->close();
    }
    if (thread.joinable()) thread.join();
  }

  void sign_in() {
    ASSERT_TRUE(client->email_start("me@example.com"));
    ASSERT_TRUE(client->email_verify("me@example.com", "246810"));
    t.app->cloud.status.signedIn = true;
    t.app->cloud.status.email = "me@example.com";
  }
  void start() {
    thread = std::thread([this] { core::cloud_run(*t.app); });
    wait_for([&] { return t.clock->waiters() > 0; }, "the first wait");
  }

  size_t syncs() { return cloud.count("POST", "/v1/sync"); }
  size_t account_reads() { return cloud.count("GET", "/v1/me"); }
  size_t count_events(std::string_view prefix) {
    size_t n = 0;
    for (const auto& e : t.events()) n += e.starts_with(prefix);
    return n;
  }
  // Waits until `n` sync passes have ended and the thread waits again.
  void passes_done(size_t n) {
    wait_for(
        [&] {
          auto events = t.events();
          size_t started = 0;
          bool ended = false;
          for (const auto& e : events) {
            if (!e.starts_with("cloud-changed")) continue;
            if (e.find("\"syncing\":true") != std::string::npos) {
              ++started;
              ended = false;
            } else {
              ended = true;
            }
          }
          return started >= n && ended;
        },
        "the end of a pass");
    t.clock->wait_for_waiters(1);
  }
  // The next pass comes exactly `wait` after the last one: not a second earlier.
  void next_pass_after(std::chrono::seconds wait) {
    const size_t before = syncs();
    t.clock->advance(wait - 1s);
    std::this_thread::sleep_for(30ms);
    ASSERT_EQ(syncs(), before) << "a pass came before " << wait.count() << " s";
    t.clock->advance(1s);
    wait_for([&] { return syncs() > before; }, "the pass");
    passes_done(starts());  // the pass announced itself before its request
  }
  size_t starts() {
    size_t n = 0;
    for (const auto& e : t.events()) n += e.starts_with("cloud-changed") && e.find("\"syncing\":true") != std::string::npos;
    return n;
  }
  common::Json status() { return core::cloud_status_json(core::cloud_status_snapshot(*t.app)); }
};

TEST_F(CloudThread, WithASessionTheAccountIsReadAtOnceAndTheFirstSyncComesAfterFiveSeconds) {
  t.open_history();
  sign_in();
  start();
  wait_for([&] { return count_events("cloud-changed") == 1; }, "the account refresh");
  EXPECT_EQ(account_reads(), 1u);
  EXPECT_EQ(syncs(), 0u);
  const std::string device = R"({"id":"dev-1","lastSeen":)";
  EXPECT_NE(t.events()[0].find(device), std::string::npos) << t.events()[0];

  t.clock->wait_for_waiters(1);
  next_pass_after(5s);
  auto events = t.events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_NE(events[1].find("\"syncing\":true"), std::string::npos) << events[1];
  EXPECT_NE(events[2].find("\"syncing\":false"), std::string::npos) << events[2];
  EXPECT_EQ(status()["lastSyncAt"], t.clock->wall_seconds());
  EXPECT_EQ(status()["lastError"], nullptr);

  // Then every 15 minutes; the account again once 6 hours have passed since the last refresh.
  next_pass_after(900s);
  EXPECT_EQ(account_reads(), 1u);
  t.clock->advance(21'600s - 1805s);
  passes_done(3);
  EXPECT_EQ(account_reads(), 1u);
  t.clock->advance(900s);
  passes_done(4);
  EXPECT_EQ(account_reads(), 2u);
  EXPECT_EQ(count_events("history-changed"), 0u);
}

TEST_F(CloudThread, TransientFailuresBackOffDoublingToFifteenMinutesAndASuccessResetsIt) {
  t.open_history();
  sign_in();
  std::atomic<int> mode{503};  // 503, 0 (no answer: the request hangs past the time-out) or 200
  cloud.set_fault([&](const cloudsync::testing::Recorded& r) -> std::optional<Fault> {
    if (r.target != "/v1/sync" || mode == 200) return std::nullopt;
    if (mode == 0) return Fault{.status = 200, .body = "", .hang = true};
    return Fault{.status = 503, .body = R"({"error":"busy","message":"維護中"})"};
  });
  start();
  t.clock->wait_for_waiters(1);
  next_pass_after(5s);
  EXPECT_NE(status()["lastError"], nullptr);
  next_pass_after(30s);
  mode = 0;
  next_pass_after(60s);
  mode = 503;
  for (auto wait : {120s, 240s, 480s, 900s, 900s}) next_pass_after(wait);
  EXPECT_NE(status()["lastError"], nullptr);

  mode = 200;
  next_pass_after(900s);
  EXPECT_EQ(status()["lastError"], nullptr);
  mode = 503;
  next_pass_after(900s);
  next_pass_after(30s);  // the back-off starts again from 30 s
  next_pass_after(60s);
}

TEST_F(CloudThread, AFailureThatIsNotTransientWaitsTheFullPeriod) {
  t.open_history();
  sign_in();
  cloud.set_fault([&](const cloudsync::testing::Recorded& r) -> std::optional<Fault> {
    if (r.target != "/v1/sync") return std::nullopt;
    return Fault{.status = 400, .body = R"({"error":"bad_request","message":"壞的請求"})"};
  });
  start();
  t.clock->wait_for_waiters(1);
  next_pass_after(5s);
  const common::Json s = status();
  ASSERT_TRUE(s["lastError"].is_string());
  EXPECT_NE(s["lastError"].get<std::string>().find("壞的請求"), std::string::npos) << s;
  next_pass_after(900s);
}

TEST_F(CloudThread, RequestsWithinThePauseAreServedByOnePassAndAnImmediateOneSkipsIt) {
  t.open_history();
  sign_in();
  start();
  t.clock->wait_for_waiters(1);
  next_pass_after(5s);

  core::request_sync(t.app->cloud, false);
  wait_for([&] { return t.app->cloud.wake->size() == 0; }, "the request taken");
  std::this_thread::sleep_for(30ms);
  t.clock->wait_for_waiters(1);  // in the pause
  for (int i = 0; i < 3; ++i) core::request_sync(t.app->cloud, false);
  next_pass_after(30s);
  EXPECT_EQ(syncs(), 2u);
  EXPECT_EQ(t.app->cloud.wake->size(), 0u);
  // The queued requests were served by that pass: the next one is a full period away.
  next_pass_after(900s);
  EXPECT_EQ(syncs(), 3u);

  // "Sync now" needs no time to pass, and a request cuts a back-off short too.
  core::request_sync(t.app->cloud, true);
  wait_for([&] { return syncs() == 4; }, "the immediate pass");
  passes_done(4);
}

TEST_F(CloudThread, ANotAuthorisedAnswerSignsOutWithoutAnError) {
  t.open_history();
  sign_in();
  start();
  t.clock->wait_for_waiters(1);
  next_pass_after(5s);
  cloud.end_all_sessions();
  t.clock->advance(900s);
  wait_for([&] { return !status()["signedIn"].get<bool>(); }, "the sign-out");
  passes_done(2);
  const common::Json s = status();
  EXPECT_EQ(s["email"], nullptr);
  EXPECT_EQ(s["lastError"], nullptr);
  EXPECT_EQ(s["lastSyncAt"], nullptr);
  EXPECT_EQ(s["devices"], common::Json::array());
  EXPECT_EQ(s["thisDevice"], "dev-1");
  EXPECT_FALSE(s["syncing"].get<bool>());
  const auto events = t.events();
  EXPECT_NE(events.back().find("\"signedIn\":false"), std::string::npos) << events.back();
  EXPECT_FALSE(client->signed_in());

  // Signed out, every pass is idle.
  const size_t before = cloud.requests().size();
  t.clock->advance(900s);
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(cloud.requests().size(), before);
}

TEST_F(CloudThread, HistoryChangedOnlyWhenTheSyncPulledSomething) {
  t.open_history();
  sign_in();
  start();
  t.clock->wait_for_waiters(1);
  next_pass_after(5s);
  EXPECT_EQ(count_events("history-changed"), 0u);

  engine::history::ReviewEntry review{.id = "8a4c5d2e-0000-4000-8000-000000000001", .lang = "ja", .word = "読む",
                                      .reading = "よむ", .rating = 3, .source = "review",
                                      .reviewed_at = 1'700'000'000, .elapsed_ms = 900, .device = "dev-2"};
  cloud.add_review(review);
  next_pass_after(900s);
  EXPECT_EQ(count_events("history-changed"), 1u);
  auto events = t.events();
  EXPECT_TRUE(events[events.size() - 2].starts_with("history-changed {}")) << events[events.size() - 2];
  EXPECT_TRUE(events.back().starts_with("cloud-changed")) << events.back();
}

TEST_F(CloudThread, WithoutASessionPassesAreIdleUntilSomeoneSignsIn) {
  t.open_history();
  start();
  EXPECT_EQ(count_events("cloud-changed"), 0u);  // no account refresh without a session
  t.clock->advance(5s);
  std::this_thread::sleep_for(30ms);
  t.clock->wait_for_waiters(1);
  EXPECT_TRUE(cloud.requests().empty());

  sign_in();
  cloud.forget_requests();
  next_pass_after(900s);
  EXPECT_EQ(syncs(), 1u);
}

TEST_F(CloudThread, WithoutAHistoryTheThreadEndsAndRequestsDoNothing) {
  core::cloud_run(*t.app);  // returns at once
  EXPECT_EQ(t.app->cloud.wake, nullptr);
  core::request_sync(t.app->cloud, true);
  EXPECT_EQ(status()["signedIn"], false);
  EXPECT_EQ(status()["thisDevice"], "dev-1");
  EXPECT_TRUE(cloud.requests().empty());
}

}  // namespace
