// Furigana alignment over kanji readings read from a small kanji table.
#include "engine/ja/furigana.h"

#include <gtest/gtest.h>

#include <ostream>

#include "common/sqlite.h"
#include "common/text.h"

namespace engine::ja {

void PrintTo(const FuriganaSegment& s, std::ostream* os) {
  *os << "{" << s.text;
  if (s.reading) *os << ", " << *s.reading;
  *os << "}";
}

namespace furigana {
namespace {

using Segments = std::vector<FuriganaSegment>;

FuriganaSegment kana(std::string text) { return {std::move(text), std::nullopt}; }
FuriganaSegment ruby(std::string text, std::string reading) { return {std::move(text), std::move(reading)}; }

// An in-memory dictionary database with the kanji rows the cases need. Dictionary 3 is enabled,
// dictionary 9 is not (its rows must never be read).
class Furigana : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::move(*common::sql::Database::open(":memory:"));
    ASSERT_TRUE(db_->exec(
        "CREATE TABLE kanji (dict INTEGER NOT NULL, character TEXT NOT NULL, onyomi TEXT, kunyomi TEXT);"
        "INSERT INTO kanji VALUES (3, '学', 'ガク', 'まな.ぶ');"
        "INSERT INTO kanji VALUES (3, '校', 'コウ キョウ', NULL);"
        "INSERT INTO kanji VALUES (3, '人', 'ジン ニン', 'ひと -り -と');"
        "INSERT INTO kanji VALUES (3, '日', 'ニチ ジツ', 'ひ -び -か');"
        "INSERT INTO kanji VALUES (3, '本', 'ホン', 'もと');"
        "INSERT INTO kanji VALUES (3, '食', 'ショク ジキ', 'く.う く.らう た.べる');"
        "INSERT INTO kanji VALUES (3, '高', 'コウ', 'たか.い');"
        "INSERT INTO kanji VALUES (3, '一', 'イチ  イツ', 'ひと-');"
        "INSERT INTO kanji VALUES (3, '発', 'ハツ ホツ', NULL);"
        "INSERT INTO kanji VALUES (3, '表', 'ヒョウ', 'おもて');"
        "INSERT INTO kanji VALUES (3, '作', 'サク サ', NULL);"
        "INSERT INTO kanji VALUES (3, '家', 'カ ケ', 'いえ や');"
        "INSERT INTO kanji VALUES (9, '珈', 'カ', NULL);"
        "INSERT INTO kanji VALUES (3, '物', 'ブツ モツ', 'もの');"
        "INSERT INTO kanji VALUES (3, '語', 'ゴ', 'かた.る');"
        "INSERT INTO kanji VALUES (3, '変', x'01', NULL);"));
    const int64_t ids[] = {3};
    auto st = db_->prepare(kanji_readings_sql(ids));
    ASSERT_TRUE(st) << error_text(st.error());
    statement_.emplace(std::move(*st));
    cache_.set_statement(&*statement_);
  }

  Segments align(std::string_view expression, std::string_view reading) {
    cache_.clear_failure();
    return align_furigana(expression, reading, cache_);
  }

  std::unique_ptr<common::sql::Database> db_;
  std::optional<common::sql::Statement> statement_;
  KanjiReadingCache cache_;
};

TEST_F(Furigana, AlignsKanaAndKanjiRuns) {
  const struct {
    std::string expression, reading;
    Segments expected;
  } cases[] = {
      {"ひらがな", "ひらがな", {}},
      {"食べる", "", {}},
      {"カタカナ", "かたかな", {}},  // no kanji
      {"高い", "たかい", {ruby("高", "たか"), kana("い")}},
      {"お茶", "おちゃ", {kana("お"), ruby("茶", "ちゃ")}},
      {"食べる", "たべる", {ruby("食", "た"), kana("べる")}},
      {"コーヒー豆", "コーヒーまめ", {kana("コーヒー"), ruby("豆", "まめ")}},
      {"お茶", "ちゃ", {}},             // お is not at the start of the reading
      {"食べる", "たべた", {}},         // べる does not occur
      {"お茶", "お", {}},               // nothing left for the kanji
      {"食べ物", "たべ", {}},
      {"学校", "がっこう", {ruby("学", "がっ"), ruby("校", "こう")}},      // がく → がっ
      {"人々", "ひとびと", {ruby("人", "ひと"), ruby("々", "びと")}},      // 々 voiced
      {"日本", "にほん", {ruby("日本", "にほん")}},                         // no split fits
      {"珈琲", "コーヒー", {ruby("珈琲", "コーヒー")}},                     // no rows: whole run
      {"日本語", "にほんご", {ruby("日本語", "にほんご")}},
      {"学琲", "がくひ", {ruby("学琲", "がくひ")}},                         // one kanji without rows
      {"発表", "はっぴょう", {ruby("発", "はっ"), ruby("表", "ぴょう")}},  // っ and half-voicing
      {"作家", "さっか", {ruby("作", "さっ"), ruby("家", "か")}},
      {"一人", "ひとり", {ruby("一", "ひと"), ruby("人", "り")}},          // "-" marks dropped
      {"学校", "ガッコウ", {ruby("学", "ガッ"), ruby("校", "コウ")}},      // katakana reading kept
      {"物語", "ものがたり", {ruby("物", "もの"), ruby("語", "がたり")}},  // かたり voiced
      {"食べ物", "たべもの", {ruby("食", "た"), kana("べ"), ruby("物", "もの")}},
      {"々", "ひと", {ruby("々", "ひと")}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(align(c.expression, c.reading), c.expected) << c.expression << " / " << c.reading;
    EXPECT_FALSE(cache_.failure()) << c.expression;
  }
}

TEST_F(Furigana, SegmentsSpellTheExpression) {
  const std::pair<std::string, std::string> words[] = {
      {"お茶", "おちゃ"}, {"学校", "がっこう"}, {"日本", "にほん"}, {"コーヒー豆", "コーヒーまめ"}, {"食べ物", "たべもの"}};
  for (const auto& [expression, reading] : words) {
    std::string joined;
    for (const auto& s : align(expression, reading)) joined += s.text;
    EXPECT_EQ(joined, expression);
  }
}

TEST_F(Furigana, ReadingsAreQueriedOncePerCharacterAndFailuresAreRecorded) {
  EXPECT_EQ(cache_.readings(U'人'), (std::vector<std::string>{"ジン", "ニン", "ひと", "-り", "-と"}));
  EXPECT_EQ(cache_.readings(U'一'), (std::vector<std::string>{"イチ", "イツ", "ひと-"}));
  EXPECT_TRUE(cache_.readings(U'珈').empty());  // only in a disabled dictionary
  EXPECT_TRUE(cache_.readings(U'変').empty());  // an unreadable row is skipped
  EXPECT_FALSE(cache_.failure());

  // Cached entries survive the table's removal; new characters now fail and are cached empty.
  ASSERT_TRUE(db_->exec("DROP TABLE kanji"));
  EXPECT_EQ(cache_.readings(U'人').size(), 5u);
  EXPECT_TRUE(cache_.readings(U'本').empty());
  EXPECT_TRUE(cache_.failure());
  cache_.clear_failure();
  EXPECT_TRUE(cache_.readings(U'本').empty());
  EXPECT_FALSE(cache_.failure());

  // Without a statement a new character is a failure too.
  KanjiReadingCache none = kanji_reading_cache();
  EXPECT_TRUE(none.readings(U'本').empty());
  EXPECT_TRUE(none.failure());
}

TEST(KanjiReadingsSql, ListsTheEnabledDictionariesInOrder) {
  const int64_t ids[] = {7, -2, 3};
  EXPECT_EQ(kanji_readings_sql(ids), "SELECT onyomi, kunyomi FROM kanji WHERE dict IN (7,-2,3) AND character = ?1");
}

TEST(ReadingForms, AddsConjugationStemsForOkurigana) {
  auto forms = [](std::vector<std::string> raw) {
    std::vector<std::string> out;
    for (const auto& f : reading_forms(raw)) out.push_back(common::to_utf8(f));
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(forms({"た.べる"}), (V{"たべ", "たべり", "た", "たべる"}));
  EXPECT_EQ(forms({"か.く"}), (V{"かき", "か", "かく"}));
  EXPECT_EQ(forms({"ショウ"}), (V{"しょう"}));
  EXPECT_EQ(forms({"-び"}), (V{"び"}));
  EXPECT_EQ(forms({"ひと－"}), (V{"ひと"}));               // full-width hyphen-minus
  EXPECT_EQ(forms({"-", "－"}), V{});                       // nothing left
  EXPECT_EQ(forms({"たか.い", "タカ"}), (V{"たか", "たかい"}));  // い has no stem form; たか once
  EXPECT_EQ(forms({"まな.ぶ"}), (V{"まなび", "まな", "まなぶ"}));
  EXPECT_EQ(forms({".る"}), (V{"り", "る"}));               // empty stem and head left out
  EXPECT_EQ(forms({"あ.a.b"}), (V{"あ", "あab"}));           // only the first dot splits
  EXPECT_EQ(forms({"よ."}), (V{"よ"}));                      // full not longer than stem
}

TEST(IsKanji, CoversIdeographsAndTheIterationMarks) {
  const struct {
    char32_t c;
    bool kanji;
  } cases[] = {{U'日', true},  {0x3400, true}, {0x9FFF, true}, {0xF900, true}, {0xFAFF, true},
               {U'々', true},  {U'〆', true},  {U'ヶ', true},  {U'〇', false}, {0x20000, false},
               {U'あ', false}, {U'ア', false}, {U'ー', false}, {U'A', false},  {U'1', false}};
  for (const auto& c : cases) EXPECT_EQ(is_kanji(c.c), c.kanji) << std::hex << uint32_t(c.c);
}

TEST(SplitSearch, TakesTheLongestFittingOptionOfEarlierKanjiFirst) {
  const std::vector<std::vector<std::u32string>> options = {{U"あい", U"あ"}, {U"いう", U"う"}};
  std::vector<size_t> lengths;
  std::unordered_set<SplitState, SplitStateHash> failed;
  ASSERT_TRUE(split_search(options, U"あいう", 0, 0, lengths, failed));
  EXPECT_EQ(lengths, (std::vector<size_t>{2, 1}));

  lengths.clear();
  failed.clear();
  EXPECT_FALSE(split_search(options, U"あ", 0, 0, lengths, failed));  // fewer characters than kanji
  EXPECT_TRUE(lengths.empty());
}

}  // namespace
}  // namespace furigana
}  // namespace engine::ja
