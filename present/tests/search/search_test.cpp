// The search payload: which lookups each kind of query runs and what the payload then holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json.h"
#include "present/json.h"
#include "present/search.h"
#include "support/payload_fixture.h"

namespace {

using common::Json;
using common::write_json;
using present_test::EngineSetup;
using present_test::PayloadEngine;

// SQL for the shipped English dictionary. Fourteen japanN words share the gloss 日本的說法, two more
// than the twelve enWords a search for 日本 may return, so the cut shows in the test. Their fifth
// column is the loop index, and ChineseBranchKeepsExactEntriesAndLimits expects japan0, which has
// the lowest, to come first.
std::string english_db() {
  std::string sql = std::string(present_test::kEnDictSchema) +
                    "INSERT INTO words VALUES ('hello', 'hɛˈlo', NULL, 'A1', 10, 'int. 哈囉');"
                    "INSERT INTO words VALUES ('this', NULL, NULL, 'A1', 1, 'pron. 這');"
                    "INSERT INTO words VALUES ('pen', NULL, NULL, 'A1', 90, 'n. 筆');";
  for (int i = 0; i < 14; ++i) {
    sql += "INSERT INTO words VALUES ('japan" + std::to_string(i) + "', NULL, NULL, NULL, " + std::to_string(i) +
           ", 'n. 日本的說法');";
  }
  return sql;
}

// SQL for the graph. The fourteen generated concepts serve two directions at once: their Chinese
// starts with 日本 and their English is "hello". That gives both queries more matches than their
// limits, twelve and eight. A new row with either text could change which words come first.
std::string idea_db() {
  std::string sql = std::string(present_test::kIdeaSchema) + "INSERT INTO meta VALUES ('revision', 'r1');";
  for (int i = 0; i < 14; ++i) {
    const std::string n = std::to_string(i);
    // For i = 3 the row is 'ja:w3', '語3', 'ご', '日本3', 'hello'. The number is in the Chinese too,
    // so these rows contain 日本 without being equal to it.
    sql += "INSERT INTO concepts VALUES ('ja:w" + n + "', '語" + n + "', 'ご', '日本" + n + "', 'hello', 'noun', 'N5', NULL, NULL);";
  }
  // Words with their Chinese as the graph holds it: Taiwanese words, variants as OpenCC writes them.
  for (const char* row : {"('ja:林檎', '林檎', 'りんご', '蘋果', 'apple', 'noun', NULL, NULL, NULL)",
                          "('ja:猫', '猫', 'ねこ', '貓', 'cat', 'noun', 'N5', NULL, NULL)",
                          "('ja:子猫', '子猫', 'こねこ', '小貓', 'kitten', 'noun', NULL, NULL, NULL)",
                          "('ja:自転車', '自転車', 'じてんしゃ', '腳踏車；自行車', 'bicycle', 'noun', 'N5', NULL, NULL)",
                          "('ja:冷房', '冷房', 'れいぼう', '冷氣', 'air conditioning', 'noun', 'N4', NULL, NULL)",
                          "('ja:台湾', '台湾', 'たいわん', '臺灣', 'Taiwan', 'noun', NULL, NULL, NULL)"}) {
    sql += std::string("INSERT INTO concepts VALUES ") + row + ";";
  }
  return sql;
}

// One engine is built for the whole suite and shared by its tests through the static pointer, so a
// test must not change it. Cases that need other files build their own PayloadEngine, as the two
// plain TESTs below do.
class Search : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    EngineSetup setup;
    setup.analyzer = true;
    setup.archive = std::make_unique<kvtest::YomitanArchive>(present_test::small_dictionary());
    setup.shipped["en-dict.db"] = english_db();
    setup.shipped["idea.db"] = idea_db();
    engine_ = new PayloadEngine(std::move(setup));
  }
  static void TearDownTestSuite() {
    delete engine_;
    engine_ = nullptr;
  }
  // The text goes on untouched, so the trimming the tests see is done by search_payload itself.
  static Json search(std::string_view text) { return present::search_payload(engine_->engine(), text); }
  static PayloadEngine* engine_;
};
PayloadEngine* Search::engine_ = nullptr;

// Gives the keys in the order the object iterates them. The expected lists are alphabetical, and
// comparing vectors checks that order as well as the set.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

// Takes the value under "terms", not the whole payload. It must hold an "entries" array, since a
// const Json cannot add a missing key.
std::vector<std::string> expressions(const Json& terms) {
  std::vector<std::string> out;
  for (const Json& e : terms["entries"]) out.push_back(e["expression"].get<std::string>());
  return out;
}

using Keys = std::vector<std::string>;

// Whole key lists are compared, so an extra key fails as surely as a missing one. Kana in the
// query gives "terms" alone, while kanji without kana adds both word lists, even beside Latin
// words. "this is my pen" has four words and gets an analysis; "this is pen" has three and gets
// none. Full-width letters and half-width kana leave just the three basic keys.
TEST_F(Search, BranchesByScript) {
  struct Case {
    const char* query;
    Keys keys;
  };
  const std::vector<Case> cases = {
      {"   ", {"kind", "query", "source"}},
      {"たべる", {"kind", "query", "source", "terms"}},
      {"日本語を", {"kind", "query", "source", "terms"}},
      {"私は学生です", {"analysis", "kind", "query", "source", "terms"}},
      {"日本", {"enWords", "jaWords", "kind", "query", "source", "terms"}},
      {"this is a pen 日本", {"enWords", "jaWords", "kind", "query", "source", "terms"}},
      {"hello", {"english", "jaWords", "kind", "query", "source"}},
      {"this is my pen", {"analysis", "english", "jaWords", "kind", "query", "source"}},
      {"this is pen", {"english", "jaWords", "kind", "query", "source"}},
      {"ＡＢＣ", {"kind", "query", "source"}},
      {"ｶﾀｶﾅ", {"kind", "query", "source"}},
      {"123 !?", {"kind", "query", "source"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const Json p = search(c.query);
    EXPECT_EQ(keys_of(p), c.keys);
    EXPECT_EQ(p["kind"], "search");
    EXPECT_EQ(p["source"], "search");
  }
  // A blank query is still answered: "query" holds the trimmed text, here empty, and no lookup key
  // is added.
  EXPECT_EQ(write_json(search("   ")), R"({"kind":"search","query":"","source":"search"})");
  EXPECT_EQ(search("\t hello \n")["query"], "hello");
}

TEST_F(Search, JapaneseBranchCarriesTheWholeLookup) {
  const Json p = search("たべる");
  const auto lookup = engine_->engine().lookup_terms("たべる");
  ASSERT_TRUE(lookup);
  // The payload must equal the engine's own lookup written as JSON. As both sides could be wrong
  // in the same way, the next two checks fix actual values.
  EXPECT_EQ(p["terms"], present::term_lookup_json(*lookup));
  // Characters, not bytes: たべる is three characters but nine bytes in UTF-8.
  EXPECT_EQ(p["terms"]["originalTextLength"], 3u);
  EXPECT_EQ(expressions(p["terms"]), (std::vector<std::string>{"食べる"}));

  const Json sentence = search("私は学生です");
  EXPECT_EQ(sentence["analysis"]["kind"], "sentence");
  // A Japanese analysis is told from an English one by having no "lang"; EnglishBranch expects
  // "en" there.
  EXPECT_FALSE(sentence["analysis"].contains("lang"));
  EXPECT_EQ(sentence["analysis"]["words"].size(), 4u);
}

TEST_F(Search, ChineseBranchKeepsExactEntriesAndLimits) {
  const Json p = search("日本");
  // Unlike the kana branch, this one gives the entries without originalTextLength.
  EXPECT_EQ(keys_of(p["terms"]), (Keys{"entries"}));
  EXPECT_EQ(expressions(p["terms"]), (std::vector<std::string>{"日本"}));
  EXPECT_EQ(p["jaWords"].size(), 12u);
  // The generated rows have NULL in two columns, yet all nine keys are there: a missing value
  // becomes null and keeps its key.
  EXPECT_EQ(keys_of(p["jaWords"][0]), (Keys{"category", "cefr", "en", "id", "ja", "jlpt", "pos", "reading", "zh"}));
  EXPECT_EQ(p["enWords"].size(), 12u);
  EXPECT_EQ(write_json(p["enWords"][0]), R"({"cefr":null,"gloss":"n. 日本的說法","word":"japan0"})");

  // No entry whose expression is the query: an empty list, still under "terms".
  EXPECT_EQ(write_json(search("木")["terms"]), R"({"entries":[]})");
}

// Chinese as a reader in Taiwan types it finds the Japanese words through their Chinese: the
// Taiwanese word (腳踏車, 冷氣), traditional characters, and variants either way (台灣 for 臺灣).
TEST_F(Search, ChineseFindsJapaneseWordsByTheirChinese) {
  // Order counts. 貓 gives 猫 first, whose Chinese is exactly 貓, then 子猫, whose 小貓 only contains it.
  // 自転車 is stored as 腳踏車；自行車 and is found by either half.
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {"蘋果", {"林檎"}}, {"貓", {"猫", "子猫"}}, {"猫", {"猫", "子猫"}}, {"腳踏車", {"自転車"}},
      {"脚踏車", {"自転車"}}, {"自行車", {"自転車"}}, {"冷氣", {"冷房"}}, {"台灣", {"台湾"}},
  };
  for (const auto& [query, words] : cases) {
    SCOPED_TRACE(query);
    const Json p = search(query);
    std::vector<std::string> found;
    for (const Json& w : p["jaWords"]) found.push_back(w["ja"].get<std::string>());
    EXPECT_EQ(found, words);
  }
}

TEST_F(Search, EnglishBranch) {
  const Json p = search("hello");
  ASSERT_EQ(p["english"].size(), 1u);
  EXPECT_EQ(p["english"][0]["word"], "hello");
  // Fourteen concepts mean "hello", but an English query keeps eight of them, against twelve for a
  // Chinese one.
  EXPECT_EQ(p["jaWords"].size(), 8u);

  const Json sentence = search("this is my pen");
  EXPECT_EQ(sentence["analysis"]["lang"], "en");
  EXPECT_EQ(sentence["analysis"]["text"], "this is my pen");
  EXPECT_TRUE(sentence["english"].is_array());
}

// A file that is not there counts as a search without results, so the keys stay with empty arrays.
// A lookup that fails loses its key instead, as the next test shows.
TEST(SearchWithoutShippedFiles, GraphSearchesGiveEmptyArrays) {
  PayloadEngine bare{EngineSetup{}};
  EXPECT_EQ(write_json(present::search_payload(bare.engine(), "hello")),
            R"({"english":[],"jaWords":[],"kind":"search","query":"hello","source":"search"})");
  EXPECT_EQ(write_json(present::search_payload(bare.engine(), "日本")),
            R"({"enWords":[],"jaWords":[],"kind":"search","query":"日本","source":"search","terms":{"entries":[]}})");
}

TEST(SearchWithBrokenEnglishDictionary, ChineseToEnglishFailureIsLoggedAndLeftOut) {
  EngineSetup setup;
  setup.archive = std::make_unique<kvtest::YomitanArchive>(present_test::small_dictionary());
  setup.shipped["en-dict.db"] = "CREATE TABLE words(word TEXT);";  // no translation column
  PayloadEngine broken(std::move(setup));
  // Capture has to start before the search and end right after it, because the log line is written
  // during the call and GoogleTest allows one stderr capture at a time.
  testing::internal::CaptureStderr();
  const Json p = present::search_payload(broken.engine(), "日本");
  const std::string logged = testing::internal::GetCapturedStderr();
  // Only enWords is gone. One failing lookup leaves the results of the others in the payload.
  EXPECT_EQ(keys_of(p), (Keys{"jaWords", "kind", "query", "source", "terms"}));
  EXPECT_EQ(expressions(p["terms"]), (std::vector<std::string>{"日本"}));
  EXPECT_NE(logged.find("present"), std::string::npos) << logged;
  EXPECT_NE(logged.find("english for chinese: "), std::string::npos) << logged;

  // The English lookup fails as well: "english" is simply left out.
  EXPECT_EQ(keys_of(present::search_payload(broken.engine(), "hello")), (Keys{"jaWords", "kind", "query", "source"}));
}

}  // namespace
