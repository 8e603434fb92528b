// The Engine object: opening with and without its optional parts, metadata, the clock, and the
// dictionary list (listing, enabling, ordering, deleting, reloading).
#include <gtest/gtest.h>

#include <thread>

#include <fmt/format.h>

#include "common/system.h"
#include "engine/db/database.h"
#include "engine/graph/idea_graph.h"
#include "engine/ja/jlpt.h"
#include "support/store_fixture.h"

namespace {

using kvtest::query;
using kvtest::query_value;
using kvtest::YomitanArchive;
using Rows = std::vector<std::vector<std::string>>;
namespace fs = std::filesystem;

void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  ASSERT_TRUE(common::write_file_atomic(p, "x"));
}

// Makes a database file holding what `sql` creates (by default one table).
void make_db(const fs::path& p, const char* sql = "CREATE TABLE levels(word TEXT)") {
  auto db = common::sql::Database::open(p.string());
  ASSERT_TRUE(db);
  ASSERT_TRUE((*db)->exec(sql));
}

constexpr const char* kJlptTable =
    "CREATE TABLE jlpt(expression TEXT, reading TEXT, level TEXT);"
    "INSERT INTO jlpt VALUES ('上手', 'じょうず', 'N4');";

TEST(EngineOpen, AnalyserFolderSearch) {
  kvtest::TempDir dir;
  auto a = dir.path() / "a", b = dir.path() / "b", c = dir.path() / "c";
  fs::create_directories(a);  // no marker: skipped
  touch(b / "sys.dic");
  touch(c / "sys.dic");
  EXPECT_EQ(engine::find_ipadic({a, b, c}), b);
  EXPECT_EQ(engine::find_ipadic({c, b}), c);
  EXPECT_EQ(engine::find_ipadic({a}), std::nullopt);
  // A link to the marker counts.
  fs::create_directories(dir.path() / "d");
  fs::create_symlink(b / "sys.dic", dir.path() / "d" / "sys.dic");
  EXPECT_EQ(engine::find_ipadic({a, dir.path() / "d"}), dir.path() / "d");

  auto candidates = engine::ipadic_candidates();
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[0], common::resources_dir() / "ipadic");
  EXPECT_EQ(candidates[1], fs::path("/var/lib/mecab/dic/ipadic-utf8"));
}

TEST(EngineOpen, WithoutAnalyserOrOptionalFilesStillOpens) {
  kvtest::TempDir dir;
  testing::internal::CaptureStderr();
  auto e = engine::Engine::open_with(dir.path() / "new" / "folders" / "kivomar.db", dir.path() / "en-dict.db",
                                     std::nullopt);
  std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(e) << common::error_text(e.error());
  EXPECT_NE(log.find("Japanese analyzer unavailable: ipadic directory not found"), std::string::npos) << log;
  EXPECT_NE(log.find((dir.path() / "en-dict.db").string() + " unavailable: "), std::string::npos) << log;
  EXPECT_NE(log.find((dir.path() / "idea.db").string() + " unavailable: "), std::string::npos) << log;
  EXPECT_FALSE((*e)->segmenter);
  EXPECT_FALSE((*e)->en_dict || (*e)->en_audio || (*e)->jlpt || (*e)->idea);
  EXPECT_EQ((*e)->path, dir.path() / "new" / "folders" / "kivomar.db");
  EXPECT_TRUE(fs::exists((*e)->path));
  // The word-graph forwards answer empty without a graph.
  EXPECT_FALSE((*e)->idea_word("x"));
  EXPECT_FALSE((*e)->idea_random());
  EXPECT_TRUE((*e)->idea_search_in("x", 5, false).empty());
  EXPECT_FALSE((*e)->idea_map("x", true));
  EXPECT_TRUE((*e)->japanese_for_chinese("讀", 5).empty());
  EXPECT_TRUE((*e)->japanese_for_english("read", 5).empty());
}

TEST(EngineOpen, EachOptionalFileOnItsOwn) {
  kvtest::TempDir dir;
  make_db(dir.path() / "jlpt.db", kJlptTable);
  make_db(dir.path() / "en-audio.db");
  testing::internal::CaptureStderr();
  auto e = engine::Engine::open_with(dir.path() / "kivomar.db", dir.path() / "en-dict.db", std::nullopt);
  std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(e);
  EXPECT_FALSE((*e)->en_dict);
  ASSERT_TRUE((*e)->en_audio);
  ASSERT_TRUE((*e)->jlpt);
  EXPECT_EQ((*e)->jlpt->level("上手", "じょうず"), "N4");
  // Opened read-only: writing fails, and no file was created for the missing one.
  EXPECT_FALSE((*e)->en_audio->lock()->exec("INSERT INTO levels VALUES ('a')"));
  EXPECT_FALSE(fs::exists(dir.path() / "en-dict.db"));
}

// The JLPT levels are read whole at open; a file that is no database, or one without the table,
// leaves them absent with a warning naming the file, and the engine opens.
TEST(EngineOpen, UnreadableJlptLevelsAreAbsent) {
  for (const bool database : {true, false}) {
    kvtest::TempDir dir;
    if (database) {
      make_db(dir.path() / "jlpt.db");  // no table jlpt
    } else {
      ASSERT_TRUE(common::write_file_atomic(dir.path() / "jlpt.db", std::string(4096, 'x')));
    }
    testing::internal::CaptureStderr();
    auto e = engine::Engine::open_with(dir.path() / "kivomar.db", dir.path() / "en-dict.db", std::nullopt);
    std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(e) << database;
    EXPECT_FALSE((*e)->jlpt) << database;
    EXPECT_NE(log.find((dir.path() / "jlpt.db").string() + " unavailable: "), std::string::npos) << log;
  }
}

TEST(EngineOpen, AnalyserFromAFolder) {
  kvtest::TempDir dir;
  // A folder with a marker but no real dictionary: the loader's error, with the folder named.
  auto fake = dir.path() / "ipadic";
  touch(fake / "sys.dic");
  testing::internal::CaptureStderr();
  auto e = engine::Engine::open_with(dir.path() / "k.db", dir.path() / "en-dict.db", fake);
  std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(e);
  EXPECT_FALSE((*e)->segmenter);
  EXPECT_NE(log.find("Japanese analyzer unavailable: load IPADIC from " + fake.string() + ": "), std::string::npos)
      << log;

  fs::path system = "/var/lib/mecab/dic/ipadic-utf8";
  if (!fs::exists(system / "sys.dic")) GTEST_SKIP() << "mecab-ipadic-utf8 is not installed";
  auto real = engine::Engine::open_with(dir.path() / "k2.db", dir.path() / "en-dict.db", system);
  ASSERT_TRUE(real);
  EXPECT_TRUE((*real)->segmenter);
}

TEST(EngineOpen, FailuresOfTheDictionaryDatabase) {
  kvtest::TempDir dir;
  auto bad = dir.path() / "bad.db";
  ASSERT_TRUE(common::write_file_atomic(bad, std::string(2048, 'z')));
  EXPECT_FALSE(engine::Engine::open_with(bad, dir.path() / "en-dict.db", std::nullopt));

  // An enabled list that cannot be read (a title that is not text) fails the open.
  auto odd = dir.path() / "odd.db";
  {
    auto db = engine::db::open(odd);
    ASSERT_TRUE(db);
    ASSERT_TRUE((*db)->exec("INSERT INTO dictionaries(title, priority) VALUES (x'00ff', 1)"));
  }
  auto e = engine::Engine::open_with(odd, dir.path() / "en-dict.db", std::nullopt);
  ASSERT_FALSE(e);
  EXPECT_NE(common::error_text(e.error()).find("expected text"), std::string::npos);
}

TEST(EngineMeta, GetAndSet) {
  kvtest::Store store;
  auto& e = store.engine();
  EXPECT_EQ(*e.meta_get("bundled:x.zip"), std::nullopt);
  ASSERT_TRUE(e.meta_set("bundled:x.zip", "Title"));
  ASSERT_TRUE(e.meta_set("bundled:x.zip", "Other"));
  EXPECT_EQ(*e.meta_get("bundled:x.zip"), std::string("Other"));
  ASSERT_TRUE(e.meta_set("empty", std::string_view()));
  EXPECT_EQ(*e.meta_get("empty"), std::string(""));
  query(e, "INSERT INTO meta(key, value) VALUES ('blob', x'05')");
  EXPECT_FALSE(e.meta_get("blob"));
}

TEST(EngineClock, UnixSeconds) {
  using namespace std::chrono;
  EXPECT_EQ(engine::unix_seconds(system_clock::time_point{} + seconds(1'700'000'000) + milliseconds(999)),
            1'700'000'000);
  EXPECT_EQ(engine::unix_seconds(system_clock::time_point{} - seconds(10)), 0);
  auto now = engine::now_unix();
  EXPECT_GT(now, 1'700'000'000);
}

// ---- the dictionary list ----

struct ThreeDicts : kvtest::Store {
  int64_t a = 0, b = 0, c = 0;
  ThreeDicts() {
    auto bank = [](const char* w) {
      return common::Json::array({common::Json::array({w, w, "", "", 0, common::Json::array({"m"})})});
    };
    a = import(YomitanArchive("a", "1").index("description", "first").bank("term_bank_1.json", bank("あ"))
                   .bank("kanji_bank_1.json", common::Json::parse(R"([["亜","ア","","",[],{}]])"))
                   .bank("tag_bank_1.json", common::Json::parse(R"([["n","pos",0,"",0]])"))
                   .bank("term_meta_bank_1.json", common::Json::parse(R"([["あ","freq",1]])"))
                   .bank("kanji_meta_bank_1.json", common::Json::parse(R"([["亜","freq",1]])")),
               "a.zip")
            ->dictionary_id;
    b = import(YomitanArchive("b").bank("term_bank_1.json", bank("い")), "b.zip")->dictionary_id;
    c = import(YomitanArchive("c").bank("term_bank_1.json", bank("う")), "c.zip")->dictionary_id;
  }
  std::vector<std::string> titles() {
    std::vector<std::string> t;
    for (const auto& d : engine().enabled_dictionaries()) t.push_back(d.title);
    return t;
  }
};

TEST(DictionaryList, ListsEveryDictionaryHighestPriorityFirst) {
  ThreeDicts s;
  auto list = s.engine().list_dictionaries();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0], (engine::DictionarySummary{s.c, "c", std::nullopt, std::nullopt, true, 3, 1, 0}));
  EXPECT_EQ((*list)[2], (engine::DictionarySummary{s.a, "a", "1", "first", true, 1, 1, 1}));
  EXPECT_EQ(s.titles(), (std::vector<std::string>{"c", "b", "a"}));
}

TEST(DictionaryList, ReorderDisableDelete) {
  ThreeDicts s;
  auto& e = s.engine();
  ASSERT_TRUE(e.set_dictionary_order({s.c, s.a, s.b}));
  EXPECT_EQ(query(e, "SELECT title, priority FROM dictionaries ORDER BY priority DESC"),
            (Rows{{"c", "3"}, {"a", "2"}, {"b", "1"}}));
  EXPECT_EQ(s.titles(), (std::vector<std::string>{"c", "a", "b"}));
  // Unknown ids change nothing; an empty list changes nothing and still reloads.
  ASSERT_TRUE(e.set_dictionary_order({999}));
  ASSERT_TRUE(e.set_dictionary_order({}));
  EXPECT_EQ(s.titles(), (std::vector<std::string>{"c", "a", "b"}));

  ASSERT_TRUE(e.set_dictionary_enabled(s.a, false));
  EXPECT_EQ(s.titles(), (std::vector<std::string>{"c", "b"}));
  auto list = e.list_dictionaries();
  ASSERT_EQ(list->size(), 3u);
  EXPECT_FALSE((*list)[1].enabled);
  ASSERT_TRUE(e.set_dictionary_enabled(s.a, true));
  EXPECT_EQ(s.titles(), (std::vector<std::string>{"c", "a", "b"}));

  ASSERT_TRUE(e.delete_dictionary(s.a));
  EXPECT_EQ(s.titles(), (std::vector<std::string>{"c", "b"}));
  for (const char* table : {"terms", "term_meta", "tags", "kanji", "kanji_meta"}) {
    EXPECT_EQ(query_value(e, fmt::format("SELECT COUNT(*) FROM {} WHERE dict = {}", table, s.a)), "0") << table;
  }
  EXPECT_EQ(query_value(e, "SELECT COUNT(*) FROM terms"), "2");
  ASSERT_TRUE(e.delete_dictionary(12345));

  ASSERT_TRUE(e.set_dictionary_enabled(s.b, false));
  ASSERT_TRUE(e.set_dictionary_enabled(s.c, false));
  EXPECT_TRUE(e.enabled_dictionaries().empty());
}

TEST(DictionaryList, AFailedReorderChangesNothing) {
  ThreeDicts s;
  auto& e = s.engine();
  // The update of `a` fails part-way through the list.
  query(e, fmt::format("CREATE TRIGGER no_a BEFORE UPDATE OF priority ON dictionaries WHEN OLD.id = {} "
                       "BEGIN SELECT RAISE(ABORT, 'a is pinned'); END",
                       s.a));
  auto r = e.set_dictionary_order({s.b, s.c, s.a});
  ASSERT_FALSE(r);
  EXPECT_EQ(common::error_text(r.error()), "a is pinned");
  EXPECT_EQ(query(e, "SELECT title, priority FROM dictionaries ORDER BY id"),
            (Rows{{"a", "1"}, {"b", "2"}, {"c", "3"}}));
  EXPECT_EQ(s.titles(), (std::vector<std::string>{"c", "b", "a"}));
}

TEST(DictionaryList, ConcurrentChangesLeaveTheListMatchingTheTable) {
  ThreeDicts s;
  auto& e = s.engine();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      int64_t ids[] = {s.a, s.b, s.c};
      for (int i = 0; i < 40; ++i) {
        EXPECT_TRUE(e.set_dictionary_enabled(ids[(t + i) % 3], (i + t) % 2 == 0));
        if (i % 7 == 0) EXPECT_TRUE(e.set_dictionary_order({ids[i % 3], ids[(i + 1) % 3], ids[(i + 2) % 3]}));
      }
    });
  }
  for (auto& t : threads) t.join();
  auto table = query(e, "SELECT id, title, priority FROM dictionaries WHERE enabled = 1 ORDER BY priority DESC");
  auto dicts = e.enabled_dictionaries();
  ASSERT_EQ(dicts.size(), table.size());
  for (size_t i = 0; i < dicts.size(); ++i) {
    EXPECT_EQ(std::to_string(dicts[i].id), table[i][0]);
    EXPECT_EQ(std::to_string(dicts[i].priority), table[i][2]);
  }
}

}  // namespace
