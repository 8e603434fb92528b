// Sync rounds between real history databases and the fake cloud service.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <tuple>
#include <string_view>
#include <utility>
#include <optional>
#include <string>
#include <vector>
#include <filesystem>

#include <fmt/format.h>
#include <sqlite3.h>

#include "common/sqlite.h"
#include "common/system.h"
#include "common/text.h"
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
using common::Json;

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
    d.client = client_for(id, d.store);
    if (signed_in) {
      EXPECT_TRUE(d.client->email_start(kEmail));
      EXPECT_TRUE(d.client->email_verify(kEmail, "246810"));
    }
    return d;
  }

  // A client of installation `id` on `store`, with the time-out and the bound of one call given.
  std::shared_ptr<Client> client_for(const std::string& id, const std::shared_ptr<MemoryStore>& store,
                                     std::chrono::seconds timeout = std::chrono::seconds(20),
                                     uint64_t max_pulled_records = kMaxPulledRecords) {
    auto c = Client::create(ClientConfig{.base = cloud.base(),
                                         .device = Device{id, "box " + id, "linux"},
                                         .agent = make_curl_agent({.connect_timeout = std::chrono::seconds(5),
                                                                   .timeout = timeout,
                                                                   .user_agent = user_agent("linux")}),
                                         .store = std::make_unique<StoreRef>(store),
                                         .clock = clock,
                                         .max_pulled_records = max_pulled_records});
    EXPECT_TRUE(c);
    return c ? *c : nullptr;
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
  // Answers every "/sync" request with `answer` of the cursor's item position sent.
  void serve_answers(std::function<common::Json(int64_t at)> answer) {
    cloud.set_fault([answer](const Recorded& r) -> std::optional<Fault> {
      if (r.target != "/v1/sync") return std::nullopt;
      const int64_t at = common::parse_json_value(r.body).value()["cursor"]["items"].get<int64_t>();
      return Fault{200, common::write_json(answer(at))};
    });
    cloud.forget_requests();
  }
  // An answer of `n` new words after item position `at`, its cursor moved past them.
  static common::Json answer_at(int64_t at, int n, bool more) {
    common::Json items = common::Json::array();
    for (int i = 0; i < n; ++i) items.push_back(item_json(word_item("雲" + std::to_string(at + i))));
    return {{"cursor", {{"items", at + n}, {"reviews", 0}}}, {"items", std::move(items)}, {"more", more}};
  }
  static SyncItem word_item(const std::string& word) {
    return SyncItem{.lang = "ja", .word = word, .reading = "くも", .first_at = kNow, .last_at = kNow, .updated_at = kNow};
  }
  // A sync answer holding `lists` (an object of "items", "folders", ...) after every record the
  // service holds, as a fault.
  static Fault bounded_fault(const Json& lists) {
    Json answer = lists;
    answer["cursor"] = {{"items", 99}, {"reviews", 0}};
    return Fault{200, common::write_json(answer)};
  }
  static Json folder_named(const std::string& name) {
    return folder_json(SyncFolder{.id = "f-1", .name = name, .created_at = kNow, .updated_at = kNow});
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

// A service that always says "more": with something new each time, it is asked 400 times; without
// anything new and without moving its cursor, asking again would bring the same, so it is asked once.
TEST_F(RoundsTest, AServiceThatAlwaysSaysMoreStopsAfter400Rounds) {
  auto a = device("dev-a");
  serve_answers([](int64_t at) { return answer_at(at, 1, true); });
  auto report = a.client->sync(*a.history);
  ASSERT_TRUE(report) << report.error().text();
  EXPECT_EQ(report->rounds, 400u);
  EXPECT_EQ(sync_requests().size(), 400u);
  EXPECT_EQ(a.history->list("", std::nullopt, false, 1000).value().size(), 400u);

  auto b = device("dev-b");
  cloud.clear_fault();
  cloud.set_always_more(true);
  cloud.forget_requests();
  auto stuck = b.client->sync(*b.history);
  ASSERT_TRUE(stuck) << stuck.error().text();
  EXPECT_EQ(stuck->rounds, 1u);
  EXPECT_EQ(sync_requests().size(), 1u);
}

// One call takes in at most about kMaxPulledRecords records (a service that always answered "more"
// with 2,000 rows added 800,000 in one call); the rest comes with the next call.
TEST_F(RoundsTest, OneCallTakesInABoundedNumberOfRecords) {
  auto a = device("dev-a");
  auto bounded = client_for("dev-a", a.store, std::chrono::seconds(20), 1000);
  ASSERT_TRUE(bounded);
  serve_answers([](int64_t at) { return answer_at(at, 500, true); });
  auto report = bounded->sync(*a.history);
  ASSERT_TRUE(report) << report.error().text();
  EXPECT_EQ(report->rounds, 2u);
  EXPECT_EQ(report->pulled_items, 1000u);
  EXPECT_EQ(a.history->sync_cursor().value().items, 1000);
  auto next = bounded->sync(*a.history);
  ASSERT_TRUE(next) << next.error().text();
  EXPECT_EQ(a.history->sync_cursor().value().items, 2000);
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
      // More records than a round carries: refused whole, nothing of it applied. (A record beyond
      // a bound is one bad record, left out alone: see the test after this one.)
      {"too many items", bounded_fault({{"items", Json(std::vector<Json>(501, item_json(word_item("雲"))))}}), false,
       "雲端的同步資料超出範圍：items 有 501 筆（一次最多 500 筆）"},
      {"too many folders", bounded_fault({{"folders", Json(std::vector<Json>(201, folder_named("棚")))}}), false,
       "雲端的同步資料超出範圍：folders 有 201 筆（一次最多 200 筆）"},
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
  EXPECT_EQ(cloud.total_count("ja", "猫", "猫よみ"), int64_t(std::size(cases)));  // once per installation, never twice
}

// One record beyond a bound of what an installation makes (a 257-character word; a word, reading,
// folder id or membership folder a megabyte long; a count, examples or a context beyond theirs; a
// folder name the folder rule refuses) is one bad record: it is left out and logged, and the items,
// reviews, folders and memberships beside it are applied, the sent batch acknowledged and the
// cursor stored. (The whole answer was refused, every round: nothing of it arrived, the cursor
// stayed, and the local lookup went out again each time, unacknowledged.)
TEST_F(RoundsTest, ARecordBeyondABoundIsLeftOutAndTheRestApplied) {
  const std::string megabyte(1'000'000, 'm');
  const struct Case {
    const char* list;  // the list the bad record is in, as the second of three
    const char* key;   // the field the bad record holds `value` in
    Json value;
    std::string logged;  // the reason the log gives
  } cases[] = {
      {"items", "word", std::string(257, 'w'), "its word has 257 characters (at most 256)"},
      {"items", "word", megabyte, "its word has 1000000 characters (at most 256)"},
      {"items", "reading", megabyte, "its reading has 1000000 characters (at most 2000)"},
      {"items", "context", std::string(2001, 'x'), "its context has 2001 characters (at most 2000)"},
      {"items", "examples", Json(std::vector<Json>(17, example_json({"t", "u", "k"}))), "it has 17 examples (at most 16)"},
      {"items", "count", int64_t(1) << 62, "its count is 4611686018427387904 (not from 0 to 1000000)"},
      {"items", "count", -1, "its count is -1 (not from 0 to 1000000)"},
      {"reviews", "word", std::string(257, 'w'), "its word has 257 characters (at most 256)"},
      {"reviews", "device", megabyte, "its device has 1000000 characters (at most 256)"},
      {"folders", "id", megabyte, "its id has 1000000 characters (at most 256)"},
      {"folders", "name", std::string(41, 'x'), "its name is refused: 資料夾名稱最多 40 個字"},
      {"folders", "name", "\u3000 ", "its name is refused: 請輸入資料夾名稱"},
      {"folderWords", "folder", megabyte, "its folder has 1000000 characters (at most 256)"},
      {"folderWords", "reading", megabyte, "its reading has 1000000 characters (at most 2000)"},
  };
  int64_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.list, c.key));
    ++n;
    auto a = device("dev-" + std::to_string(n));
    look_up(*a.history, "猫", kNow);
    // Two of everything, each word in its own folder with one review; the bad record is a third,
    // made from the first of its list under keys of its own (the word 雪, review r-x, folder f-x).
    auto review = [](const std::string& id, const std::string& word) {
      return review_json({.id = id, .lang = "ja", .word = word, .reading = "くも", .rating = 3, .source = "review",
                          .reviewed_at = kNow, .device = "dev-x"});
    };
    auto member = [](const std::string& folder, const std::string& word) {
      return folder_word_json(
          {.folder = folder, .lang = "ja", .word = word, .reading = "くも", .added_at = kNow, .updated_at = kNow});
    };
    auto shelf = [](const std::string& id) {
      return folder_json(SyncFolder{.id = id, .name = "棚" + id, .created_at = kNow, .updated_at = kNow});
    };
    Json answer = {{"cursor", {{"items", 7}, {"reviews", 8}, {"folders", 9}, {"folderWords", 10}}},
                   {"items", Json::array({item_json(word_item("晴")), item_json(word_item("雨"))})},
                   {"reviews", Json::array({review("r-1", "晴"), review("r-2", "雨")})},
                   {"folders", Json::array({shelf("f-1"), shelf("f-2")})},
                   {"folderWords", Json::array({member("f-1", "晴"), member("f-2", "雨")})}};
    Json bad = answer[c.list][0];
    if (bad.contains("word")) bad["word"] = "雪";
    if (std::string_view(c.list) == "reviews") bad["id"] = "r-x";
    if (std::string_view(c.list) == "folders") bad["id"] = "f-x";
    bad[c.key] = c.value;
    answer[c.list].insert(answer[c.list].begin() + 1, bad);
    cloud.set_fault([body = common::write_json(answer)](const Recorded& r) -> std::optional<Fault> {
      if (r.target == "/v1/sync") return Fault{200, body};
      return std::nullopt;
    });

    ::testing::internal::CaptureStderr();
    auto report = a.client->sync(*a.history);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(report) << report.error().text();
    EXPECT_NE(log.find(fmt::format("left out {} #2 of the cloud's answer: {}", c.list, c.logged)), std::string::npos)
        << log.substr(0, 2000);
    EXPECT_LT(log.size(), 10'000u);  // the record is named by its place, never by its texts

    // Everything beside the bad record arrived, and nothing of it.
    auto db = common::sql::Database::open(a.history->path().string(), {.mode = common::sql::OpenMode::ReadOnly}).value();
    auto column = [&](std::string_view sql) {
      std::vector<std::string> out;
      auto stmt = db->prepare_uncached(sql).value();
      while (stmt.step().value()) out.push_back(stmt.text(0).value());
      return out;
    };
    EXPECT_EQ(column("SELECT word FROM history ORDER BY word"), (std::vector<std::string>{"晴", "猫", "雨"}));
    EXPECT_EQ(column("SELECT id FROM review_log ORDER BY id"), (std::vector<std::string>{"r-1", "r-2"}));
    EXPECT_EQ(column("SELECT uid FROM folders ORDER BY uid"), (std::vector<std::string>{"f-1", "f-2"}));
    EXPECT_EQ(column("SELECT f.uid || ' ' || w.word FROM folder_words w JOIN folders f ON f.id = w.folder "
                     "ORDER BY f.uid"),
              (std::vector<std::string>{"f-1 晴", "f-2 雨"}));
    // The local lookup was acknowledged, and the next round starts from the answer's cursor.
    EXPECT_FALSE(a.history->sync_pending().value());
    EXPECT_EQ(a.history->sync_cursor().value(), (Cursor{.items = 7, .reviews = 8, .folders = 9, .folder_words = 10}));
    EXPECT_EQ(report->pulled_items, 2u);
    EXPECT_EQ(report->pulled_reviews, 2u);
  }
}

// A word recorded with an invisible or control character in a key (a U+200B of an imported
// dictionary's headword, a web page's text) is stored as every installation takes a key, by either
// writer (a lookup, an AI client's add), so another installation receives it; a key still too long
// is refused where it is recorded. (The word was stored and sent as it came, and every other
// installation left it out on receipt.)
TEST_F(RoundsTest, AWordRecordedWithAnInvisibleCharacterReachesTheOtherInstallations) {
  const struct Case {
    std::string word, reading;
    std::string stored_word, stored_reading;
  } cases[] = {
      {"猫\u200b", "ねこ", "猫", "ねこ"},  // merges with 猫 looked up plainly
      {"\ufeff犬", "いぬ\u2060", "犬", "いぬ"},
      {"鳥\t", "と\u202eり", "鳥 ", "とり"},
      {"魚\x07", "さかな", "魚\uFFFD", "さかな"},
  };
  auto a = device("dev-a");
  auto b = device("dev-b");
  ASSERT_TRUE(a.history->record(
      LookupRecord{.lang = "ja", .word = "猫", .reading = "ねこ", .gloss = "g", .context = "", .examples = {}, .level = {}},
      kNow));
  bool by_agent = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored_word);
    const LookupRecord record{.lang = "ja", .word = c.word, .reading = c.reading, .gloss = "g", .context = "",
                              .examples = {}, .level = {}};
    if (by_agent)
      ASSERT_TRUE(a.history->agent_add_word(record, kNow + 1));
    else
      ASSERT_TRUE(a.history->record(record, kNow + 1));
    by_agent = !by_agent;
  }
  // Beyond the key's bound even once made one line: refused here, nothing stored.
  for (const auto& [word, reading, error] :
       {std::tuple{std::string(257, 'w'), std::string("よみ"), "the word has 257 characters (at most 256)"},
        std::tuple{std::string("字"), std::string(2001, 'y'), "the reading has 2001 characters (at most 2000)"}}) {
    const LookupRecord record{.lang = "ja", .word = word, .reading = reading, .gloss = "", .context = "",
                              .examples = {}, .level = {}};
    auto recorded = a.history->record(record, kNow);
    ASSERT_FALSE(recorded);
    EXPECT_EQ(common::error_text(recorded.error()), error);
    auto added = a.history->agent_add_word(record, kNow);
    ASSERT_FALSE(added);
    EXPECT_EQ(common::error_text(added.error()), error);
  }
  ASSERT_TRUE(a.client->sync(*a.history));
  cloud.forget_requests();
  ASSERT_TRUE(b.client->sync(*b.history));

  for (const auto& [h, who] : {std::pair{a.history, "here"}, std::pair{b.history, "there"}}) {
    SCOPED_TRACE(who);
    auto items = h->list("", std::nullopt, false, 100).value();
    std::map<std::string, engine::history::HistoryItem> by_word;
    for (const auto& item : items) by_word.emplace(item.word, item);
    EXPECT_EQ(items.size(), std::size(cases));
    for (const Case& c : cases) {
      ASSERT_TRUE(by_word.contains(c.stored_word)) << c.stored_word;
      EXPECT_EQ(by_word[c.stored_word].reading, c.stored_reading);
    }
    EXPECT_EQ(by_word["猫"].count, 2);
  }
}

// Text from outside is kept on one line wherever it enters the history: a lookup's context (the
// AI's add_word records the same way), a folder's name, and both from the service. A folder named
// with a right-to-left override showed reversed; ESC and BEL reached the CSV file and the AI.
TEST_F(RoundsTest, OutsideTextIsKeptOnOneLineWhereverItEnters) {
  struct Case {
    std::string text, context;
    std::optional<std::string> folder;  // none: refused as a name
  } cases[] = {
      {"\x1b[31mred\x07", "\uFFFD[31mred\uFFFD", "\uFFFD[31mred\uFFFD"},
      {"\u202eevil\u202c", "evil", "evil"},
      {"two\r\nlines\tx", "two  lines x", "two lines x"},
      {"\u2066\u200f", "", std::nullopt},
      {"\u009b1m", "\uFFFD1m", "\uFFFD1m"},
      {"日本語の文。", "日本語の文。", "日本語の文。"},
  };
  auto a = device("dev-a");
  int64_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ++n;
    ASSERT_TRUE(a.history->record(LookupRecord{.lang = "ja", .word = "地" + std::to_string(n), .reading = "ち",
                                               .gloss = "", .context = c.text, .examples = {}, .level = {}},
                                  kNow));
    auto created = a.history->create_folder(c.text, kNow);
    EXPECT_EQ(created.has_value(), c.folder.has_value());
    SyncItem item = word_item("雲" + std::to_string(n));
    item.context = c.text;
    Json answer = {{"cursor", {{"items", n}, {"reviews", 0}, {"folders", n}}}, {"items", Json::array({item_json(item)})}};
    if (c.folder) {
      Json folder = folder_named("雲" + c.text);
      folder["id"] = "f-" + std::to_string(n);
      answer["folders"] = Json::array({folder});
    }
    cloud.set_fault([&](const Recorded& r) -> std::optional<Fault> {
      if (r.target == "/v1/sync") return Fault{200, common::write_json(answer)};
      return std::nullopt;
    });
    auto report = a.client->sync(*a.history);
    ASSERT_TRUE(report) << report.error().text();

    for (const auto& word : {"地" + std::to_string(n), "雲" + std::to_string(n)}) {
      auto items = a.history->list(word, std::nullopt, false, 10).value();
      ASSERT_EQ(items.size(), 1u) << word;
      EXPECT_EQ(items[0].context, c.context) << word;
    }
    if (!c.folder) continue;
    std::vector<std::string> names;
    const auto folders = a.history->folders().value();
    for (const auto& f : folders) names.push_back(f.name);
    EXPECT_NE(std::find(names.begin(), names.end(), *c.folder), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "雲" + *c.folder), names.end());
  }
}

// Whether a text is valid UTF-8 on one line: no control character (C0, DEL, C1), no line or
// paragraph separator and no direction control.
bool one_line_without_controls(std::string_view text) {
  if (!common::is_valid_utf8(text)) return false;
  for (char32_t c : common::Chars(text)) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029 || common::is_direction_control(c))
      return false;
  }
  return true;
}

// A hostile service puts control, direction and invisible characters into every shown text of every
// record it sends: each reaches history.db as one line without them, and a membership and a review
// still name the word their item names. (A cloud gloss or level kept RLO, BEL, ESC, NUL and line
// breaks all the way to the CSV export.)
TEST_F(RoundsTest, EveryShownTextOfASyncedRecordIsOneLineWithoutControls) {
  struct Case {
    const char* name;
    std::string hostile, kept;
  } cases[] = {
      {"right-to-left override", "\u202egnp.exe\u202c", "gnp.exe"},
      {"bell and escape", "\x1b[31mred\x07", "\uFFFD[31mred\uFFFD"},
      {"nul", std::string("a\0b", 3), "a\uFFFDb"},
      {"line breaks", "one\r\ntwo\u2028three\u2029four\tfive", "one  two three four five"},
      {"C1 control", "\u009b1m\u0085", "\uFFFD1m\uFFFD"},
      {"isolates and marks", "\u2066x\u2069\u200f\u061c", "x"},
      {"invisible format characters", "\u200bz\ufeff\u2060", "z"},
  };
  auto a = device("dev-a");
  int64_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    const std::string tag = std::to_string(n);
    auto hostile = [&](const std::string& base) { return base + c.hostile; };
    auto kept = [&](const std::string& base) { return base + c.kept; };
    SyncItem item{.lang = "ja",
                  .word = "雲" + tag,
                  .reading = "くも",
                  .gloss = hostile("cloud"),
                  .context = hostile("空に"),
                  .level = hostile("N5"),
                  .examples = {{hostile("雲が白い。"), hostile("雲是白的。"), hostile("雲")}},
                  .first_at = kNow,
                  .last_at = kNow,
                  .updated_at = kNow};
    const std::string uid = "f-" + tag;
    SyncFolder folder{.id = uid, .name = hostile("棚" + tag), .created_at = kNow, .updated_at = kNow};
    SyncFolderWord member{.folder = uid, .lang = "ja", .word = item.word, .reading = item.reading,
                          .added_at = kNow, .updated_at = kNow};
    ReviewEntry review{.id = "r-" + tag, .lang = "ja", .word = item.word, .reading = item.reading,
                       .rating = 3, .source = hostile("review"), .reviewed_at = kNow, .device = "dev-x"};
    Json answer = {{"cursor", {{"items", n}, {"reviews", n}, {"folders", n}, {"folderWords", n}}},
                   {"items", Json::array({item_json(item)})},
                   {"reviews", Json::array({review_json(review)})},
                   {"folders", Json::array({folder_json(folder)})},
                   {"folderWords", Json::array({folder_word_json(member)})}};
    cloud.set_fault([&](const Recorded& r) -> std::optional<Fault> {
      if (r.target == "/v1/sync") return Fault{200, common::write_json(answer)};
      return std::nullopt;
    });
    auto report = a.client->sync(*a.history);
    ASSERT_TRUE(report) << report.error().text();
    EXPECT_EQ(report->pulled_reviews, 1u);

    // The item as the windows and the export read it.
    auto items = a.history->list("雲" + tag, std::nullopt, false, 10).value();
    ASSERT_EQ(items.size(), 1u);
    const auto& got = items[0];
    EXPECT_EQ(got.word, "雲" + tag);
    EXPECT_EQ(got.gloss, kept("cloud"));
    EXPECT_EQ(got.context, kept("空に"));
    EXPECT_EQ(got.level, kept("N5"));
    EXPECT_EQ(got.examples, (std::vector<HistoryExample>{{kept("雲が白い。"), kept("雲是白的。"), kept("雲")}}));

    // The folder under a one-line name, holding the word its membership named.
    const auto folders = a.history->folders().value();
    auto shelf = std::find_if(folders.begin(), folders.end(),
                              [&](const auto& f) { return f.name.starts_with("棚" + tag); });
    ASSERT_NE(shelf, folders.end());
    EXPECT_TRUE(one_line_without_controls(shelf->name)) << shelf->name;
    auto members = a.history->list_folder(shelf->id, "", std::nullopt, false, 10).value();
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].id, got.id);
  }

  // Every text of every table, whichever column: the review log and the cards included.
  auto db = common::sql::Database::open(a.history->path().string(), {.mode = common::sql::OpenMode::ReadOnly}).value();
  std::vector<std::string> tables;
  auto names = db->prepare("SELECT name FROM sqlite_master WHERE type = 'table'").value();
  while (names.step().value()) tables.push_back(names.text(0).value());
  size_t texts = 0;
  for (const auto& table : tables) {
    auto rows = db->prepare_uncached("SELECT * FROM \"" + table + "\"").value();
    while (rows.step().value()) {
      for (int col = 0; col < rows.column_count(); ++col) {
        if (sqlite3_column_type(rows.handle(), col) != SQLITE_TEXT) continue;
        const std::string text = rows.text(col).value();
        ++texts;
        EXPECT_TRUE(one_line_without_controls(text)) << table << "." << rows.column_name(col) << ": " << text;
      }
    }
  }
  EXPECT_GT(texts, std::size(cases) * 20);
  // Each review names its item's word, and its card was built under that name.
  auto reviews = db->prepare("SELECT COUNT(*) FROM review_log JOIN card USING (lang, word, reading) "
                             "JOIN history USING (lang, word, reading)")
                     .value();
  ASSERT_TRUE(reviews.step().value());
  EXPECT_EQ(reviews.int64(0).value(), int64_t(std::size(cases)));
}

// Ids and keys are never cleaned into one another: records of a hostile service whose ids or keys
// differ only by a control, direction or invisible character are left out, each of them, and the
// records beside them with plain keys arrive. (Made one line, folders "f\x01" and "f\x02" became one
// folder holding both memberships, one of two reviews was lost and two items overwrote each other,
// and the sync said it went well.)
TEST_F(RoundsTest, RecordsWhoseKeysHoldControlCharactersAreLeftOutNotMerged) {
  // Each mark twice: the two records of a pair differ by it alone ("\x01" against "\x02").
  const std::pair<std::string, std::string> marks[] = {
      {"\x01", "\x02"}, {"\n", "\r"}, {"\u202e", "\u202d"}, {"\u200b", "\u200b\u200b"}, {"\ufeff", "\u2060"},
  };
  auto a = device("dev-a");
  int64_t n = 0;
  for (const auto& [first, second] : marks) {
    SCOPED_TRACE(::testing::PrintToString(first));
    ++n;
    // Every word, id and folder name of this round holds `tag`.
    const std::string tag = "#" + std::to_string(n) + "-";
    Json items = Json::array(), reviews = Json::array(), folders = Json::array(), members = Json::array();
    // One word in its own folder with one review; `mark` puts the mark into one of its keys.
    auto add = [&](const std::string& word, const std::string& reading, const std::string& folder,
                   const std::string& review, const std::string& device) {
      items.push_back(item_json({.lang = "ja", .word = word, .reading = reading, .gloss = "cloud", .first_at = kNow,
                                 .last_at = kNow, .updated_at = kNow}));
      folders.push_back(folder_json({.id = folder, .name = "棚" + folder, .created_at = kNow, .updated_at = kNow}));
      members.push_back(folder_word_json(
          {.folder = folder, .lang = "ja", .word = word, .reading = reading, .added_at = kNow, .updated_at = kNow}));
      reviews.push_back(review_json({.id = review, .lang = "ja", .word = word, .reading = reading, .rating = 3,
                                     .source = "review", .reviewed_at = kNow, .device = device}));
    };
    for (const std::string& mark : {first, second}) {
      const std::string i = mark == first ? "0" : "1";
      add("雲" + tag + mark, "くも", "fa" + tag + i, "ra" + tag + i, "dev-x");    // marked word
      add("空" + tag + i, "そら" + mark, "fb" + tag + i, "rb" + tag + i, "dev-x");  // marked reading
      add("海" + tag + i, "うみ", "f" + tag + mark, "rc" + tag + i, "dev-x");      // marked folder uid
      add("川" + tag + i, "かわ", "fd" + tag + i, "r" + tag + mark, "dev-x");      // marked review id
      add("山" + tag + i, "やま", "fe" + tag + i, "re" + tag + i, "dev" + mark);   // marked device
    }
    add("猫" + tag, "ねこ", "ff" + tag, "rf" + tag, "dev-x");
    Json answer = {{"cursor", {{"items", n}, {"reviews", n}, {"folders", n}, {"folderWords", n}}},
                   {"items", items}, {"reviews", reviews}, {"folders", folders}, {"folderWords", members}};
    cloud.set_fault([&](const Recorded& r) -> std::optional<Fault> {
      if (r.target == "/v1/sync") return Fault{200, common::write_json(answer)};
      return std::nullopt;
    });
    auto report = a.client->sync(*a.history);
    ASSERT_TRUE(report) << report.error().text();

    auto db = common::sql::Database::open(a.history->path().string(), {.mode = common::sql::OpenMode::ReadOnly}).value();
    auto count = [&](std::string_view sql) {
      auto stmt = db->prepare_uncached(fmt::format(fmt::runtime(sql), tag)).value();
      EXPECT_TRUE(stmt.step().value());
      return stmt.int64(0).value();
    };
    // What arrived: the words with plain keys (海 without its folder, 川 and 山 without their
    // reviews, 猫 whole), each membership in its own folder, the reviews with plain ids and devices.
    EXPECT_EQ(count("SELECT COUNT(*) FROM history WHERE instr(word, '{0}')"), 7);
    EXPECT_EQ(count("SELECT COUNT(*) FROM history WHERE instr(word, '{0}') AND substr(word, 1, 1) IN ('雲', '空')"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM folders WHERE instr(uid, '{0}')"), 9);
    EXPECT_EQ(count("SELECT COUNT(*) FROM folders WHERE uid GLOB 'f{0}*'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM folder_words JOIN folders ON folders.id = folder_words.folder "
                    "WHERE instr(word, '{0}')"),
              5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM folder_words JOIN folders ON folders.id = folder_words.folder "
                    "WHERE instr(word, '{0}') AND substr(folders.uid, 2, 1) <> CASE substr(word, 1, 1) "
                    "WHEN '川' THEN 'd' WHEN '山' THEN 'e' WHEN '猫' THEN 'f' END"),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM review_log WHERE instr(word, '{0}')"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM review_log WHERE instr(word, '{0}') AND (id GLOB 'r{0}*' OR device <> 'dev-x')"), 0);
  }
  // Nothing marked slipped through cleaned: every text stored is one line as it stands.
  auto db = common::sql::Database::open(a.history->path().string(), {.mode = common::sql::OpenMode::ReadOnly}).value();
  for (const char* table : {"history", "review_log", "card", "folder_words", "folders"}) {
    auto rows = db->prepare_uncached(fmt::format("SELECT * FROM {}", table)).value();
    while (rows.step().value()) {
      for (int col = 0; col < rows.column_count(); ++col) {
        if (sqlite3_column_type(rows.handle(), col) != SQLITE_TEXT) continue;
        EXPECT_TRUE(common::is_one_line(rows.text(col).value())) << table << "." << rows.column_name(col);
      }
    }
  }
}

TEST_F(RoundsTest, TimeOutMidSyncIsTransientAndLeavesTheBatchDue) {
  auto a = device("dev-a");
  // Requests before the hanging one must not time out.
  auto quick = client_for("dev-a", a.store, std::chrono::seconds(3));
  ASSERT_TRUE(quick);
  look_up(*a.history, "猫", kNow);
  fail_sync_from(1, Fault{.hang = true});
  auto report = quick->sync(*a.history);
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
