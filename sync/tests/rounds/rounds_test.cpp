// Sync rounds between real history databases and the fake cloud service.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "common/system.h"
#include "engine/history/history.h"
#include "support/fake_cloud.h"
#include "sync/client.h"

namespace cloudsync {
namespace {

namespace fs = std::filesystem;
using engine::history::History;
using engine::history::LookupRecord;
using testing::Fault;
using testing::FakeCloud;
using testing::MemoryStore;
using testing::Recorded;
using testing::StoreRef;

constexpr int64_t kNow = 1'700'000'000;
const std::string kEmail = "me@example.com";

// One installation: its history database, session and client.
struct DeviceUnderTest {
  std::shared_ptr<History> history;
  std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
  std::shared_ptr<Client> client;
};

class RoundsTest : public ::testing::Test {
 protected:
  FakeCloud cloud;
  fs::path dir = fs::temp_directory_path() / ("kv-rounds-" + common::uuid_v4());
  std::shared_ptr<common::ManualClock> clock = std::make_shared<common::ManualClock>(kNow * 1000);

  void TearDown() override { fs::remove_all(dir); }

  DeviceUnderTest device(const std::string& id, bool signed_in = true) {
    DeviceUnderTest d;
    auto h = History::open(dir / id / "history.db", clock);
    EXPECT_TRUE(h) << common::error_text(h.error());
    d.history = *h;
    EXPECT_TRUE(d.history->set_device_id(id));
    auto c = Client::create(ClientConfig{.base = cloud.base(),
                                         .device = Device{id, "box " + id, "linux"},
                                         .agent = make_curl_agent({.connect_timeout = std::chrono::seconds(5),
                                                                   .timeout = std::chrono::seconds(20),
                                                                   .user_agent = user_agent("linux")}),
                                         .store = std::make_unique<StoreRef>(d.store),
                                         .clock = clock});
    EXPECT_TRUE(c);
    d.client = *c;
    if (signed_in) {
      EXPECT_TRUE(d.client->email_start(kEmail));
      EXPECT_TRUE(d.client->email_verify(kEmail, "246810"));
    }
    return d;
  }

  static void look_up(History& h, const std::string& word, int64_t at, std::optional<std::string> level = {}) {
    auto r = h.record(LookupRecord{.lang = "ja", .word = word, .reading = word + "よみ", .gloss = "gloss of " + word,
                                   .context = "", .examples = {}, .level = std::move(level)},
                      at);
    ASSERT_TRUE(r) << common::error_text(r.error());
  }
  std::vector<Recorded> sync_requests() const {
    std::vector<Recorded> out;
    for (auto& r : cloud.requests())
      if (r.target == "/v1/sync") out.push_back(r);
    return out;
  }
  // Fails the n-th "/sync" request (1-based) and every later one with `fault`.
  void fail_sync_from(int n, Fault fault) {
    auto seen = std::make_shared<std::atomic<int>>(0);
    cloud.set_fault([=](const Recorded& r) -> std::optional<Fault> {
      if (r.target != "/v1/sync") return std::nullopt;
      if (++*seen >= n) return fault;
      return std::nullopt;
    });
  }
  // Puts `n` words into the service from another installation.
  void seed_words(int n) {
    auto other = device("seed");
    for (int i = 0; i < n; ++i) look_up(*other.history, "種" + std::to_string(i), kNow - 1000 + i);
    auto r = other.client->sync(*other.history);
    ASSERT_TRUE(r) << r.error().text();
    cloud.forget_requests();
  }
};

TEST_F(RoundsTest, FirstSyncOfANewInstallation) {
  auto a = device("dev-a");
  cloud.forget_requests();
  auto report = a.client->sync(*a.history);
  ASSERT_TRUE(report) << report.error().text();
  EXPECT_EQ(*report, (SyncReport{.rounds = 1}));
  auto reqs = sync_requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].authorization, "Bearer " + a.store->load()->accessToken);
  EXPECT_EQ(reqs[0].body,
            R"({"cursor":{"folderWords":0,"folders":0,"items":0,"reviews":0},"device":"dev-a","folderWords":[],)"
            R"("folders":[],"items":[],"reviews":[]})");
  EXPECT_EQ(debug_text(*report),
            "SyncReport { pushed_items: 0, pushed_reviews: 0, pulled_items: 0, pulled_reviews: 0, "
            "pushed_folders: 0, pulled_folders: 0, rounds: 1 }");
}

TEST_F(RoundsTest, LocalChangesGoOutOnceAndComeBackWithTheTotal) {
  auto a = device("dev-a");
  look_up(*a.history, "猫", kNow - 50);
  look_up(*a.history, "猫", kNow - 40);
  look_up(*a.history, "犬", kNow - 30, "N5");
  cloud.forget_requests();
  auto report = a.client->sync(*a.history);
  ASSERT_TRUE(report) << report.error().text();
  EXPECT_EQ(report->pushed_items, 2u);
  EXPECT_EQ(report->pulled_items, 2u);  // the service sends its merged rows back
  EXPECT_EQ(report->rounds, 1u);
  EXPECT_EQ(cloud.total_count("ja", "猫", "猫よみ"), 2);
  EXPECT_FALSE(a.history->sync_pending().value());

  const std::string body = sync_requests().at(0).body;
  EXPECT_NE(body.find(R"("countDelta":2)"), std::string::npos) << body;
  EXPECT_NE(body.find(R"("level":null)"), std::string::npos) << body;
  EXPECT_NE(body.find(R"("level":"N5")"), std::string::npos) << body;
  EXPECT_EQ(body.find(R"("seq")"), std::string::npos) << body;
  EXPECT_EQ(body.find(R"("count":)"), std::string::npos) << body;

  // A second sync sends nothing and counts nothing twice.
  auto again = a.client->sync(*a.history);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, (SyncReport{.rounds = 1}));
  EXPECT_EQ(cloud.total_count("ja", "猫", "猫よみ"), 2);
  auto items = a.history->list("", std::nullopt, false, 10).value();
  ASSERT_EQ(items.size(), 2u);
  for (const auto& i : items) EXPECT_EQ(i.count, i.word == "猫" ? 2 : 1);
}

TEST_F(RoundsTest, AFullBatchStartsAnotherRound) {
  auto a = device("dev-a");
  for (int i = 0; i < 500; ++i) look_up(*a.history, "語" + std::to_string(i), kNow - 600 + i);
  cloud.forget_requests();
  auto report = a.client->sync(*a.history);
  ASSERT_TRUE(report) << report.error().text();
  EXPECT_EQ(report->rounds, 2u);
  EXPECT_EQ(report->pushed_items, 500u);
  auto reqs = sync_requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_NE(reqs[1].body.find(R"("items":[])"), std::string::npos);
  EXPECT_EQ(cloud.sync_items(), 500u);
}

TEST_F(RoundsTest, MoreFromTheServiceIsFetchedRoundByRound) {
  seed_words(5);
  cloud.set_page_size(2);
  auto b = device("dev-b");
  cloud.forget_requests();
  auto report = b.client->sync(*b.history);
  ASSERT_TRUE(report) << report.error().text();
  EXPECT_EQ(report->rounds, 3u);
  EXPECT_EQ(report->pulled_items, 5u);
  EXPECT_EQ(b.history->list("", std::nullopt, false, 100).value().size(), 5u);
  // Each round sends the cursor the previous merge stored.
  auto reqs = sync_requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_NE(reqs[0].body.find(R"("items":0)"), std::string::npos);
  EXPECT_EQ(reqs[1].body.find(R"("items":0)"), std::string::npos);
}

TEST_F(RoundsTest, AServiceThatAlwaysSaysMoreStopsAfter400Rounds) {
  auto a = device("dev-a");
  cloud.set_always_more(true);
  cloud.forget_requests();
  auto report = a.client->sync(*a.history);
  ASSERT_TRUE(report) << report.error().text();
  EXPECT_EQ(report->rounds, 400u);
  EXPECT_EQ(sync_requests().size(), 400u);
}

TEST_F(RoundsTest, AFailedRoundKeepsEarlierRoundsAndItsOwnRowsStayDue) {
  struct Case {
    const char* name;
    Fault fault;
    bool transient;
    std::string error;  // expected text, or a prefix ending in "*"
  } cases[] = {
      {"server error", Fault{500, R"({"error":"boom","message":"壞了"})"}, true, "壞了 (500 boom)"},
      {"malformed JSON", Fault{200, R"({"cursor":)"}, false, "Failed to read JSON: *"},
      {"no cursor", Fault{200, R"({"items":[],"more":false})"}, false, "missing field `cursor`"},
      {"bad more", Fault{200, R"({"cursor":{"items":0,"reviews":0},"more":"no"})"}, false,
       R"(invalid type: string "no", expected a boolean)"},
      {"bad element", Fault{200, R"({"cursor":{"items":9,"reviews":0},"reviews":[{"id":"x"}]})"}, false,
       "missing field `lang`"},
  };
  seed_words(3);
  cloud.set_page_size(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = device(std::string("dev-") + c.name);
    look_up(*a.history, "猫", kNow);
    fail_sync_from(2, c.fault);
    auto report = a.client->sync(*a.history);
    ASSERT_FALSE(report);
    EXPECT_EQ(is_transient(report.error()), c.transient);
    EXPECT_FALSE(is_signed_out(report.error()));
    std::string text = report.error().text();
    if (c.error.ends_with("*"))
      EXPECT_TRUE(text.starts_with(c.error.substr(0, c.error.size() - 1))) << text;
    else
      EXPECT_EQ(text, c.error);
    // Round 1 was merged and acknowledged: one seeded word is here, the cursor moved on.
    EXPECT_EQ(a.history->list("", std::nullopt, false, 100).value().size(), 2u);
    EXPECT_GT(a.history->sync_cursor().value().items, 0);
    cloud.clear_fault();
    auto resumed = a.client->sync(*a.history);
    ASSERT_TRUE(resumed) << resumed.error().text();
    EXPECT_EQ(a.history->list("", std::nullopt, false, 100).value().size(), 4u);
    EXPECT_FALSE(a.history->sync_pending().value());
  }
  EXPECT_EQ(cloud.total_count("ja", "猫", "猫よみ"), 5);  // once per installation, never twice
}

TEST_F(RoundsTest, TimeOutMidSyncIsTransientAndLeavesTheBatchDue) {
  auto a = device("dev-a");
  auto quick = Client::create(ClientConfig{.base = cloud.base(),
                                           .device = Device{"dev-a", "box", "linux"},
                                           // requests before the hanging one must not time out
                                           .agent = make_curl_agent({.timeout = std::chrono::seconds(3)}),
                                           .store = std::make_unique<StoreRef>(a.store),
                                           .clock = clock});
  ASSERT_TRUE(quick);
  look_up(*a.history, "猫", kNow);
  fail_sync_from(1, Fault{.hang = true});
  auto report = (*quick)->sync(*a.history);
  ASSERT_FALSE(report);
  EXPECT_TRUE(is_transient(report.error()));
  EXPECT_TRUE(a.history->sync_pending().value());
  EXPECT_EQ(cloud.sync_items(), 0u);
}

TEST_F(RoundsTest, A401MidSyncRefreshesOrSignsOut) {
  seed_words(3);
  cloud.set_page_size(1);
  // The access token stops working between rounds: one refresh, and the sync goes on.
  auto a = device("dev-a");
  auto seen = std::make_shared<std::atomic<int>>(0);
  cloud.set_fault([&, seen](const Recorded& r) -> std::optional<Fault> {
    if (r.target == "/v1/sync" && ++*seen == 2) cloud.expire_access_tokens();
    return std::nullopt;
  });
  auto report = a.client->sync(*a.history);
  ASSERT_TRUE(report) << report.error().text();
  EXPECT_EQ(report->pulled_items, 3u);
  EXPECT_EQ(cloud.count("POST", "/v1/auth/refresh"), 1u);

  // The service ends the session between rounds: signed out, earlier rounds kept.
  auto b = device("dev-b");
  look_up(*b.history, "猫", kNow);
  *seen = 0;
  cloud.set_fault([&, seen](const Recorded& r) -> std::optional<Fault> {
    if (r.target == "/v1/sync" && ++*seen == 2) cloud.end_all_sessions();
    return std::nullopt;
  });
  auto ended = b.client->sync(*b.history);
  ASSERT_FALSE(ended);
  EXPECT_TRUE(is_signed_out(ended.error()));
  EXPECT_EQ(ended.error().text(), "登入已過期 (401 unauthorized)");
  EXPECT_FALSE(b.store->load());
  EXPECT_EQ(b.history->list("", std::nullopt, false, 100).value().size(), 2u);
}

TEST_F(RoundsTest, WithoutASessionNothingIsSent) {
  auto a = device("dev-a", false);
  look_up(*a.history, "猫", kNow);
  auto report = a.client->sync(*a.history);
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().text(), "尚未登入 (401 unauthorized)");
  EXPECT_TRUE(sync_requests().empty());
  EXPECT_TRUE(a.history->sync_pending().value());
}

// A history whose merge fails: the round's error ends the call.
class FailingMerge final : public SyncStore {
 public:
  explicit FailingMerge(History& h) : inner_(h) {}
  common::Result<SyncBatch> sync_outgoing() override { return inner_.sync_outgoing(); }
  common::Result<Cursor> sync_cursor() override { return inner_.sync_cursor(); }
  common::Result<ApplyCounts> sync_apply_all(const SyncBatch&, const SyncBatch&, const Cursor&) override {
    return common::fail("database is locked");
  }

 private:
  HistorySyncStore inner_;
};

TEST_F(RoundsTest, AFailingMergeEndsTheCall) {
  auto a = device("dev-a");
  look_up(*a.history, "猫", kNow);
  FailingMerge failing(*a.history);
  auto report = a.client->sync(failing);
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().text(), "database is locked");
  EXPECT_FALSE(is_transient(report.error()));
  EXPECT_TRUE(a.history->sync_pending().value());
  EXPECT_EQ(a.history->sync_cursor().value(), Cursor{});
}

}  // namespace
}  // namespace cloudsync
