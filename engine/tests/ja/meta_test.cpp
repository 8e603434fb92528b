// Tags, frequencies and pitch accents: the tag table and its fallbacks, the shapes of frequency
// and pitch data, and the order of the collected lists.
#include "engine/ja/meta.h"

#include <gtest/gtest.h>

#include "common/json.h"

namespace engine::ja::lookup {
namespace {

using common::Json;

// A text that does not parse is recorded as a failure and comes back as a null `Json`, so the test
// runs on. `EXPECT_TRUE` is needed here because the `ASSERT_` macros return without a value, which
// a function returning `Json` cannot do.
Json js(std::string_view text) {
  auto v = common::parse_json_value(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : Json();
}

// Numbers and strings give an integer only when they are whole and fit in `int64_t`; the display
// text survives either way. 9223372036854775808 is one past `INT64_MAX`, so it has no value but
// keeps its digits. The text of a number comes from the parsed value, not from the source: `3e2`
// shows as "300.0".
TEST(Frequency, EveryShapeOfData) {
  const struct {
    std::string data;
    std::string reading;
    // Two kinds of absence differ here: `std::nullopt` means the data yields no frequency for this
    // reading, while a `ParsedFrequency` with an empty value is still a frequency that has only
    // its text, even an empty one.
    std::optional<ParsedFrequency> expected;
  } cases[] = {
      {"1234", "", ParsedFrequency{1234, "1234"}},
      {"-7", "", ParsedFrequency{-7, "-7"}},
      {"12.5", "", ParsedFrequency{std::nullopt, "12.5"}},
      {"3.0", "", ParsedFrequency{std::nullopt, "3.0"}},
      {"3e2", "", ParsedFrequency{std::nullopt, "300.0"}},
      {"9223372036854775807", "", ParsedFrequency{INT64_MAX, "9223372036854775807"}},
      {"9223372036854775808", "", ParsedFrequency{std::nullopt, "9223372036854775808"}},
      {"\"+42\"", "", ParsedFrequency{42, "+42"}},
      {"\"-42\"", "", ParsedFrequency{-42, "-42"}},
      {"\"1,234\"", "", ParsedFrequency{std::nullopt, "1,234"}},
      {"\"-\"", "", ParsedFrequency{std::nullopt, "-"}},
      {"\"+-4\"", "", ParsedFrequency{std::nullopt, "+-4"}},
      {"\"99999999999999999999\"", "", ParsedFrequency{std::nullopt, "99999999999999999999"}},
      {"\" 5\"", "", ParsedFrequency{std::nullopt, " 5"}},
      {R"({"value": 300})", "", ParsedFrequency{300, "300"}},
      {R"J({"value": 300, "displayValue": "300 (top)"})J", "", ParsedFrequency{300, "300 (top)"}},
      {R"({"displayValue": "rare"})", "", ParsedFrequency{std::nullopt, "rare"}},
      {R"({"value": "300"})", "", ParsedFrequency{std::nullopt, ""}},
      {R"({})", "", ParsedFrequency{std::nullopt, ""}},
      {R"({"reading": "あ", "frequency": 5})", "い", std::nullopt},
      {R"({"reading": "あ", "frequency": 5})", "あ", ParsedFrequency{5, "5"}},
      {R"({"reading": "", "frequency": 5})", "い", ParsedFrequency{5, "5"}},
      {R"({"reading": 3, "frequency": 5})", "い", ParsedFrequency{5, "5"}},
      {R"({"reading": "あ", "frequency": {"value": 7, "displayValue": "7th"}})", "あ", ParsedFrequency{7, "7th"}},
      {R"({"frequency": null})", "あ", std::nullopt},
      // "reading" is only consulted next to "frequency".
      {R"({"reading": "あ", "value": 9})", "い", ParsedFrequency{9, "9"}},
      {"null", "", std::nullopt},
      {"true", "", std::nullopt},
      {"[1]", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_frequency(js(c.data), c.reading), c.expected) << c.data << " for " << c.reading;
  }
}

// Only an integer `position` is required. A lone number for the morae becomes a list of one, and
// list elements of the wrong type are dropped one by one: `[1, "x", 3, 2.5]` leaves 1 and 3. An
// empty tag is still a string, so it stays.
TEST(Pitch, AccentElementsAndMoraPositions) {
  auto a = parse_pitch_accent(js(R"({"position": 0, "nasal": 2, "devoice": [1, "x", 3, 2.5], "tags": ["a", 5, ""]})"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->position, 0);
  EXPECT_EQ(a->nasal, (std::vector<int64_t>{2}));
  EXPECT_EQ(a->devoice, (std::vector<int64_t>{1, 3}));
  EXPECT_EQ(a->tags, (std::vector<std::string>{"a", ""}));

  // Optional fields of the wrong type read as empty and do not cost the accent: "2" in quotes is
  // not a mora number, and a bare string is not a tag list.
  auto bare = parse_pitch_accent(js(R"({"position": 3, "nasal": "2", "tags": "x"})"));
  ASSERT_TRUE(bare);
  EXPECT_EQ(*bare, (PitchAccent{3, {}, {}, {}}));

  // 1.0 is refused although it is a whole number, because it is parsed as a floating-point value.
  for (const char* bad : {R"({"position": "LHH"})", R"({"position": 1.0})", R"({})", "[0]", "2"}) {
    EXPECT_FALSE(parse_pitch_accent(js(bad))) << bad;
  }
  // A null pointer stands for an absent field and gives the same empty list as a value that is
  // neither a number nor an array.
  EXPECT_TRUE(mora_positions(nullptr).empty());
  const Json object = js(R"({"a": 1})");
  EXPECT_TRUE(mora_positions(&object).empty());
}

TEST(CollectMeta, FiltersByHeadwordAndReadingAndOrdersByPriority) {
  const std::vector<DictInfo> enabled = {{2, "High", 9}, {1, "Low", 5}};
  // The rows are deliberately out of priority order, so the expected lists can only come from
  // sorting. Four pitch rows of High yield no entry: one loses its only accent to a textual
  // position, one has an empty list, one has an object where the list belongs, and one is an array
  // at the top level.
  const std::vector<MetaRow> rows = {
      {"Low", "上手", "freq", 10},
      {"Gone", "上手", "freq", 1},  // a dictionary that is no longer enabled
      {"High", "上手", "freq", 20},
      {"Low", "上手", "freq", js(R"({"reading": "うわて", "frequency": 11})")},
      {"Low", "下手", "freq", 99},
      {"High", "上手", "other", 5},
      {"Low", "上手", "freq", nullptr},
      {"Low", "上手", "pitch", js(R"({"reading": "じょうず", "pitches": [{"position": 3}, {"position": "x"}]})")},
      {"High", "上手", "pitch", js(R"({"pitches": [{"position": 0}]})")},
      {"High", "上手", "pitch", js(R"({"reading": "うわて", "pitches": [{"position": 1}]})")},
      {"High", "上手", "pitch", js(R"({"pitches": [{"position": "HLL"}]})")},
      {"High", "上手", "pitch", js(R"({"pitches": []})")},
      {"High", "上手", "pitch", js(R"({"pitches": {"position": 1}})")},
      {"High", "上手", "pitch", js(R"([{"position": 1}])")},
  };
  // High's pitch row names no reading, so it applies to any and is reported under the reading
  // asked for. Low's keeps position 3 and loses only the accent whose position is "x".
  auto [frequencies, pitches] = collect_meta("上手", "じょうず", rows, enabled);
  // Gone is not in `enabled`, yet its row is kept and sorts after those of the enabled
  // dictionaries.
  EXPECT_EQ(frequencies, (std::vector<FrequencyInfo>{
                             {"High", 20, "20"}, {"Low", 10, "10"}, {"Gone", 1, "1"}}));
  EXPECT_EQ(pitches, (std::vector<PitchInfo>{{"High", "じょうず", {{0, {}, {}, {}}}},
                                             {"Low", "じょうず", {{3, {}, {}, {}}}}}));

  // Two rows of one dictionary keep their order.
  const std::vector<MetaRow> same = {{"Low", "上手", "freq", 2}, {"Low", "上手", "freq", 1}, {"High", "上手", "freq", 3}};
  auto [ordered, none] = collect_meta("上手", "じょうず", same, enabled);
  // The value plays no part in the order: Low's 2 stays ahead of its 1 because it was read first.
  EXPECT_EQ(ordered, (std::vector<FrequencyInfo>{{"High", 3, "3"}, {"Low", 2, "2"}, {"Low", 1, "1"}}));
  EXPECT_TRUE(none.empty());
}

// The rows set up both kinds of clash: `vs` is defined by dictionaries 2 and 3 but not by 1, and
// `p` twice by dictionary 1, first with NULL columns. The order of the inserts matters to the
// expected results.
class Tags : public ::testing::Test {
 protected:
  // Each test gets a new database, so one that drops or spoils the table does not affect the next.
  // A fatal failure here keeps the test body from running.
  void SetUp() override {
    db_ = std::move(*common::sql::Database::open(":memory:"));
    ASSERT_TRUE(db_->exec(
        "CREATE TABLE tags (dict INTEGER NOT NULL, name TEXT NOT NULL, category TEXT, sort_order INTEGER,"
        " notes TEXT, score INTEGER);"
        "INSERT INTO tags(dict, name, category, notes) VALUES (1, 'n', 'pos', 'noun');"
        "INSERT INTO tags(dict, name, category, notes) VALUES (2, 'vs', 'pos', 'suru verb (2)');"
        "INSERT INTO tags(dict, name, category, notes) VALUES (3, 'vs', 'pos', 'suru verb (3)');"
        "INSERT INTO tags(dict, name, category, notes) VALUES (1, 'p', NULL, NULL);"
        "INSERT INTO tags(dict, name, category, notes) VALUES (1, 'p', 'news', 'popular');"));
  }
  // An in-memory database lasts only as long as its connection, so this must stay open for the
  // whole test.
  std::unique_ptr<common::sql::Database> db_;
};

TEST_F(Tags, ResolveByDictionaryThenByName) {
  auto table = load_tags(*db_);
  ASSERT_TRUE(table) << error_text(table.error());
  // Dictionary 1 uses vs without defining it: the first row read with that name wins.
  EXPECT_EQ(resolve_tags(*table, 1, "vs"), (std::vector<TagInfo>{{"vs", "pos", "suru verb (2)"}}));
  // A dictionary's own definition beats the row of the same name read earlier from dictionary 2.
  EXPECT_EQ(resolve_tags(*table, 3, "vs"), (std::vector<TagInfo>{{"vs", "pos", "suru verb (3)"}}));
  // A name defined twice by one dictionary: the later row; NULL columns read as empty texts.
  EXPECT_EQ(resolve_tag(*table, 1, "p"), (TagInfo{"p", "news", "popular"}));
  // Dictionary 9 defines nothing, so the fallback by name applies. That keeps the first row read,
  // the one with NULLs, whereas the lookup within dictionary 1 keeps the last.
  EXPECT_EQ(resolve_tag(*table, 9, "p"), (TagInfo{"p", "", ""}));
  // Undefined names drop out; runs of white space separate names; a name twice gives two tags.
  EXPECT_EQ(resolve_tags(*table, 2, "x  vs\u3000vs "), (std::vector<TagInfo>{{"vs", "pos", "suru verb (2)"},
                                                                          {"vs", "pos", "suru verb (2)"}}));
  EXPECT_TRUE(resolve_tags(*table, 1, "").empty());
  EXPECT_TRUE(resolve_tags(*table, 1, " \t ").empty());
}

TEST_F(Tags, ALoadErrorFailsTheLoad) {
  // SQLite stores a blob unchanged even in a TEXT column, so this category is not text when read.
  // One such row fails the whole load; it is not skipped.
  ASSERT_TRUE(db_->exec("INSERT INTO tags(dict, name, category) VALUES (1, 'bad', x'05')"));
  EXPECT_FALSE(load_tags(*db_));
  ASSERT_TRUE(db_->exec("DROP TABLE tags"));
  EXPECT_FALSE(load_tags(*db_));
}

}  // namespace
}  // namespace engine::ja::lookup
