// Two installations of one account sync through the fake cloud service until both hold the same
// history, folders and review log, with every lookup counted exactly once.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <tuple>

#include <fmt/format.h>

#include "common/sqlite.h"
#include "common/system.h"
#include "engine/history/history.h"
#include "support/fake_cloud.h"
#include "sync/bounds.h"
#include "sync/client.h"

namespace cloudsync {
namespace {

namespace fs = std::filesystem;
using engine::history::History;
using engine::history::LookupRecord;
using testing::FakeCloud;
using testing::MemoryStore;
using testing::StoreRef;

constexpr int64_t kStart = 1'700'000'000;

struct Installation {
  std::string id;
  std::shared_ptr<History> history;
  std::shared_ptr<Client> client;
};

class TwoDevices : public ::testing::Test {
 protected:
  FakeCloud cloud;
  fs::path dir = fs::temp_directory_path() / ("kv-two-" + common::uuid_v4());
  std::shared_ptr<common::ManualClock> clock = std::make_shared<common::ManualClock>(kStart * 1000);

  void TearDown() override { fs::remove_all(dir); }

  Installation install(const std::string& id) {
    Installation d{id, nullptr, nullptr};
    d.history = History::open(dir / id / "history.db", clock).value();
    EXPECT_TRUE(d.history->set_device_id(id));
    d.client = Client::create(ClientConfig{.base = cloud.base(),
                                           .device = Device{id, "box " + id, "linux"},
                                           .agent = make_curl_agent({.user_agent = user_agent("linux")}),
                                           .store = std::make_unique<StoreRef>(std::make_shared<MemoryStore>()),
                                           .clock = clock})
                   .value();
    EXPECT_TRUE(d.client->email_start("me@example.com"));
    EXPECT_TRUE(d.client->email_verify("me@example.com", "246810"));
    return d;
  }
  int64_t now() const { return clock->wall_seconds(); }
  void later(int64_t seconds) { clock->advance(std::chrono::seconds(seconds)); }

  void look_up(Installation& d, const std::string& word) {
    auto r = d.history->record(
        LookupRecord{.lang = "ja", .word = word, .reading = word + "よみ", .gloss = "gloss " + word, .context = "",
                     .examples = {{"例文 " + word, "example", word}}, .level = std::nullopt},
        now());
    ASSERT_TRUE(r) << common::error_text(r.error());
  }
  int64_t id_of(Installation& d, const std::string& word) {
    auto items = d.history->list("", std::nullopt, false, 100).value();
    for (const auto& i : items)
      if (i.word == word) return i.id;
    ADD_FAILURE() << word << " not in " << d.id;
    return 0;
  }
  void sync(Installation& d) {
    auto r = d.client->sync(*d.history);
    ASSERT_TRUE(r) << d.id << ": " << r.error().text();
  }

  using Row = std::tuple<std::string, std::string, std::string, int64_t, bool, bool, std::string>;
  std::set<Row> history_of(Installation& d) {
    std::set<Row> rows;
    auto items = d.history->list("", std::nullopt, false, 100).value();
    for (const auto& i : items)
      rows.emplace(i.lang, i.word, i.reading, i.count, i.pinned, i.known, i.gloss);
    return rows;
  }
  std::set<std::pair<std::string, int64_t>> folders_of(Installation& d) {
    std::set<std::pair<std::string, int64_t>> out;
    auto folders = d.history->folders().value();
    for (const auto& f : folders) out.emplace(f.name, f.count);
    return out;
  }
  std::set<std::tuple<std::string, std::string, std::string>> reviews_of(Installation& d) {
    std::set<std::tuple<std::string, std::string, std::string>> out;
    auto db = common::sql::Database::open(d.history->path().string()).value();
    auto st = db->prepare("SELECT id, word, source FROM review_log");
    EXPECT_TRUE(st);
    while (st->step().value()) out.emplace(st->text(0).value(), st->text(1).value(), st->text(2).value());
    return out;
  }
};

TEST_F(TwoDevices, SyncUntilBothHoldTheSameHistory) {
  Installation a = install("dev-a"), b = install("dev-b");

  // A review answered on a third device, already in the cloud.
  cloud.add_review(ReviewEntry{.id = "0b6d1b8e-6f0c-4c57-9d1e-2d6a3f1c0001", .lang = "ja", .word = "猫",
                               .reading = "猫よみ", .rating = 3, .source = "review", .reviewed_at = kStart - 100,
                               .elapsed_ms = 2500, .device = "dev-c"});

  // Device A: 猫 twice, 犬 once (pinned), a folder 動物 holding 猫.
  look_up(a, "猫");
  later(10);
  look_up(a, "猫");
  look_up(a, "犬");
  ASSERT_TRUE(a.history->set_pinned(id_of(a, "犬"), true, now()));
  int64_t fa = a.history->create_folder("動物", now()).value();
  ASSERT_TRUE(a.history->set_folder_word(fa, id_of(a, "猫"), true, now()));

  // Device B, at the same time: 猫 once, 鳥 once, its own folder 動物 holding 鳥.
  later(5);
  look_up(b, "猫");
  look_up(b, "鳥");
  int64_t fb = b.history->create_folder("動物", now()).value();
  ASSERT_TRUE(b.history->set_folder_word(fb, id_of(b, "鳥"), true, now()));

  // A few passes each, as the cloud threads would make them.
  for (int pass = 0; pass < 3; ++pass) {
    later(60);
    sync(a);
    sync(b);
  }

  // A looks 猫 up again nine hours later: a word under review logs a lookup review.
  later(9 * 3600);
  look_up(a, "猫");
  for (int pass = 0; pass < 2; ++pass) {
    later(60);
    sync(a);
    sync(b);
  }

  const std::set<Row> expected_history = {
      {"ja", "犬", "犬よみ", 1, true, false, "gloss 犬"},
      {"ja", "猫", "猫よみ", 4, false, false, "gloss 猫"},
      {"ja", "鳥", "鳥よみ", 1, false, false, "gloss 鳥"},
  };
  EXPECT_EQ(history_of(a), expected_history);
  EXPECT_EQ(history_of(b), expected_history);
  EXPECT_EQ(cloud.total_count("ja", "猫", "猫よみ"), 4);

  // The two folders of one name became one, holding both words, on both installations.
  const std::set<std::pair<std::string, int64_t>> expected_folders = {{"動物", 2}};
  EXPECT_EQ(folders_of(a), expected_folders);
  EXPECT_EQ(folders_of(b), expected_folders);

  auto reviews_a = reviews_of(a);
  EXPECT_EQ(reviews_a, reviews_of(b));
  ASSERT_EQ(reviews_a.size(), 2u);
  std::multiset<std::string> sources;
  for (const auto& r : reviews_a) sources.insert(std::get<2>(r));
  EXPECT_EQ(sources, (std::multiset<std::string>{"lookup", "review"}));

  EXPECT_FALSE(a.history->sync_pending().value());
  EXPECT_FALSE(b.history->sync_pending().value());

  // Nothing is left to exchange: another pass pulls nothing new and pushes nothing.
  auto quiet = a.client->sync(*a.history);
  ASSERT_TRUE(quiet);
  EXPECT_EQ(quiet->pushed_items + quiet->pushed_reviews + quiet->pushed_folders, 0u);
  EXPECT_EQ(quiet->pulled_items + quiet->pulled_reviews + quiet->pulled_folders, 0u);
}

// Words one installation stored before the rule for keys (a U+200B in the word, pushed and
// acknowledged then, left out by every other installation) reach the other one once its store is
// opened again: each under its cleaned key, one that looked like a word already there merged into
// it with its lookups and its pin, another with its folder. Nothing goes out that the receiver's own
// check of an answer leaves out, and every lookup is counted once.
TEST_F(TwoDevices, WordsStoredBeforeTheRuleForKeysReachTheOtherInstallation) {
  Installation a = install("dev-a"), b = install("dev-b");
  look_up(a, "犬");
  const int64_t folder = a.history->create_folder("動物", now()).value();
  const fs::path file = a.history->path();
  {
    auto db = common::sql::Database::open(file.string()).value();
    ASSERT_TRUE(db->exec(fmt::format(
        "PRAGMA user_version = 0;"
        "INSERT INTO history (lang, word, reading, gloss, count, first_at, last_at, pinned_at, updated_at) VALUES "
        "('ja', '犬' || char(8203), '犬よみ', 'gloss 犬', 2, {0}, {0}, {0}, {0}),"
        "('ja', '猫' || char(8203), '猫よみ', 'gloss 猫', 3, {0}, {0}, NULL, 0);"
        "INSERT INTO folder_words (folder, lang, word, reading, added_at, updated_at) VALUES "
        "({1}, 'ja', '猫' || char(8203), '猫よみ', {0}, {0});",
        now() - 100, folder)));
  }
  a.history = History::open(file, clock).value();

  const SyncBatch out = a.history->sync_outgoing().value();
  SyncAnswer answer{.cursor = {}, .changes = out};
  ASSERT_TRUE(check_sync_answer(answer));
  EXPECT_EQ(answer.changes, out);  // the receiver leaves nothing out
  EXPECT_EQ(out.items.size(), 2u);
  EXPECT_EQ(out.folder_words.size(), 1u);

  ::testing::internal::CaptureStderr();
  for (int pass = 0; pass < 2; ++pass) {
    later(60);
    sync(a);
    sync(b);
  }
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.find("left out"), std::string::npos) << log;

  const std::set<Row> expected = {
      {"ja", "犬", "犬よみ", 3, true, false, "gloss 犬"},
      {"ja", "猫", "猫よみ", 3, false, false, "gloss 猫"},
  };
  EXPECT_EQ(history_of(a), expected);
  EXPECT_EQ(history_of(b), expected);
  EXPECT_EQ(cloud.total_count("ja", "犬", "犬よみ"), 3);
  EXPECT_EQ(folders_of(b), (std::set<std::pair<std::string, int64_t>>{{"動物", 1}}));
}

}  // namespace
}  // namespace cloudsync
