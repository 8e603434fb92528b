// Kanji lookup: entries per enabled dictionary, readings, tags, meanings and statistics, and the
// failures that end it.
#include "engine/ja/kanji.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/ja/entries.h"
#include "ja/lookup_fixture.h"

namespace engine {
namespace {

// Checks kanji lookup in two stages: first the parsers for stored meanings and stats on plain
// strings, then whole lookups through an engine on a fresh database. The fixture fills that
// database before each test with two enabled dictionaries and a disabled one, mixing well-formed
// columns with NULL and malformed ones. Later tests change or drop tables under the open engine to
// see which lookups still succeed.
TEST(KanjiFields, MeaningsAndStats) {
  using ja::kanji::parse_meanings;
  using ja::kanji::parse_stats;
  EXPECT_EQ(parse_meanings(R"(["day", "sun"])"), (std::vector<std::string>{"day", "sun"}));
  EXPECT_EQ(parse_meanings(R"( ["day"] )"), (std::vector<std::string>{"day"}));
  // One bad element or trailing text discards the whole list: ["a", 1] gives no meanings, not just
  // "a".
  for (const char* bad : {R"({"a": 1})", R"(["a", 1])", "", "[\"a\"] x", "\"day\"", "[\"a\""}) {
    EXPECT_TRUE(parse_meanings(bad).empty()) << bad;
  }
  EXPECT_EQ(parse_stats(R"({"strokes": "4"})"), common::Json::parse(R"({"strokes": "4"})"));
  EXPECT_TRUE(parse_stats("").is_null());
  EXPECT_TRUE(parse_stats("not json").is_null());
}

class Kanji : public ::testing::Test {
 protected:
  void SetUp() override {
    a_ = db_.dict("A", 3);
    b_ = db_.dict("B", 2);
    c_ = db_.dict("C", 1, false);
    db_.tag(a_, "jouyou", "frequent", "regular-use character");
    db_.tag(b_, "grade1", "school", "first grade");
    // No dictionary defines the tag "undefined", so the lookup is expected to leave it out and
    // keep jouyou.
    insert(a_, "'ニチ ジツ'", "NULL", "'jouyou undefined'", R"('["day", "sun"]')", R"('{"strokes": "4"}')");
    // The double space in the kunyomi must not yield an empty reading between the two.
    insert(b_, "'ニチ'", "'ひ  -び'", "'grade1 jouyou'", R"('{"a": 1}')", "'not json'");
    insert(c_, "'ニチ'", "NULL", "NULL", "NULL", "NULL");
    insert(a_, "NULL", "NULL", "NULL", R"('["a", 1]')", "NULL", "月");
  }
  // Column arguments are pasted in as SQL expressions, so text needs its own quotes while NULL or
  // a blob literal can go in bare; only `character` is quoted here.
  void insert(int64_t dict, const std::string& on, const std::string& kun, const std::string& tags,
              const std::string& meanings, const std::string& stats, const std::string& character = "日") {
    db_.exec("INSERT INTO kanji(dict, character, onyomi, kunyomi, tags, meanings, stats) VALUES (" +
             std::to_string(dict) + ", '" + character + "', " + on + ", " + kun + ", " + tags + ", " + meanings +
             ", " + stats + ")");
  }
  ja_test::LookupDb db_;
  int64_t a_ = 0, b_ = 0, c_ = 0;
};

TEST_F(Kanji, OneEntryPerEnabledDictionary) {
  auto r = db_.engine().lookup_kanji("日");
  ASSERT_TRUE(r) << common::error_text(r.error());
  ASSERT_EQ(r->size(), 2u);
  auto entries = *r;
  // Sorted by dictionary so the checks below don't depend on result order.
  std::sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) { return x.dictionary < y.dictionary; });
  EXPECT_EQ(entries[0], (KanjiEntry{"日", "A", {"ニチ", "ジツ"}, {},
                                    {{"jouyou", "frequent", "regular-use character"}},
                                    {"day", "sun"}, common::Json::parse(R"({"strokes": "4"})")}));
  // B does not define jouyou: the tag comes from A's definition of the name.
  EXPECT_EQ(entries[1], (KanjiEntry{"日", "B", {"ニチ"}, {"ひ", "-び"},
                                    {{"grade1", "school", "first grade"}, {"jouyou", "frequent", "regular-use character"}},
                                    {}, nullptr}));

  auto moon = db_.engine().lookup_kanji("月");
  ASSERT_TRUE(moon);
  ASSERT_EQ(moon->size(), 1u);
  EXPECT_EQ((*moon)[0], (KanjiEntry{"月", "A", {}, {}, {}, {}, nullptr}));

  // "日月" finds nothing although both characters have rows: the text is not split.
  for (std::string_view text : {"", "火", "日月"}) {
    auto none = db_.engine().lookup_kanji(text);
    ASSERT_TRUE(none) << text;
    EXPECT_TRUE(none->empty()) << text;
  }
}

TEST_F(Kanji, NoEnabledDictionaryRunsNoQuery) {
  db_.exec("UPDATE dictionaries SET enabled = 0");
  // The UPDATE bypasses the engine, so its enabled list must be reloaded.
  ASSERT_TRUE(db_.engine().reload_dictionaries());
  // With the table gone a query would fail, so success shows none ran.
  db_.exec("DROP TABLE kanji");
  auto r = db_.engine().lookup_kanji("日");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->empty());
}

TEST_F(Kanji, AnUnreadableRowEndsTheLookupAndReleasesTheLocks) {
  // A blob where text is expected; A's good row for the same character doesn't rescue the lookup.
  insert(b_, "x'01'", "NULL", "NULL", "NULL", "NULL");
  EXPECT_FALSE(db_.engine().lookup_kanji("日"));
  EXPECT_TRUE(db_.engine().lookup_kanji("月"));
  EXPECT_TRUE(db_.engine().lookup_terms("日"));
  db_.exec("DROP TABLE kanji");
  EXPECT_FALSE(db_.engine().lookup_kanji("月"));
  EXPECT_TRUE(db_.engine().reload_dictionaries());
}

}  // namespace
}  // namespace engine
