// The gloss routines and tables of the breakdowns: clipping, short glosses, function-word notes,
// the Japanese character class and the cut lengths of the analysed texts.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/text.h"
#include "present/sentence.h"
#include "present/text.h"

namespace {

using present::sentence::clip_gloss;

// n counts copies of s, not bytes: repeat("字", 13) is 39 bytes long. The tests use it to build
// texts just at and just over a limit.
std::string repeat(std::string_view s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// The limit is 36 characters, and the "…" is added after them, so a clipped gloss is 37 characters
// long. The 13-character case would be cut if bytes were counted, as its 39 bytes exceed 36.
TEST(ClipGloss, CountsCharactersNotBytes) {
  struct Case {
    std::string text, expected;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {repeat("a", 36), repeat("a", 36)},
      {repeat("a", 37), repeat("a", 36) + "…"},
      {repeat("字", 36), repeat("字", 36)},
      {repeat("字", 37), repeat("字", 36) + "…"},
      {repeat("字", 13), repeat("字", 13)},  // 39 bytes, 13 characters
  };
  for (const Case& c : cases) EXPECT_EQ(clip_gloss(c.text), c.expected) << c.text;
}

// A term entry whose definitions have these glossaries.
engine::ja::TermEntry entry(const std::vector<std::string>& glossaries) {
  // Each string becomes a definition of its own, so {["a", "b"]} and {["c", "d"]} given as two
  // strings test how parts are gathered across definitions. The strings must be valid JSON, or
  // parse throws.
  engine::ja::TermEntry e;
  e.expression = "語";
  for (const std::string& g : glossaries) {
    engine::ja::Definition d;
    d.glossary = common::Json::parse(g);
    e.definitions.push_back(d);
  }
  return e;
}

TEST(ShortGloss, PartsWithoutKanaOrSentenceEnds) {
  struct Case {
    std::vector<std::string> glossaries;
    std::optional<std::string> expected;
  };
  // Parts are split at ; or ； and joined with ；, three at most, counted over all definitions: a
  // and b from the first and c from the second fill the gloss, so d and e are dropped. Parts with
  // kana or a sentence end are passed over only while another part remains. The result is then
  // clipped like any gloss, as the 40 x's show.
  const std::vector<Case> cases = {
      {{R"(["to eat; to live on"])"}, "to eat；to live on"},
      {{R"(["吃；食べること"])"}, "吃"},
      {{R"(["a；b；c；d"])"}, "a；b；c"},
      {{R"(["a", "b"])", R"(["c", "d"])", R"(["e"])"}, "a；b；c"},
      {{R"(["カタカナ；ひらがな"])"}, "カタカナ"},        // nothing chosen: the first part
      {{R"(["Stop!", "Really?", "止まれ！", "ok"])"}, "ok"},
      {{R"(["これは文です。"])"}, "これは文です。"},      // the only part, ending with 。
      {{R"(["  ; ； "])"}, "; ；"},                         // no parts: the trimmed gloss
      {{R"([" "])"}, std::nullopt},
      {{}, std::nullopt},
      {{"[\"" + repeat("x", 40) + "\"]"}, repeat("x", 36) + "…"},
  };
  for (const Case& c : cases) {
    // The last-but-one case has no glossaries, so the first may not be read without this check.
    SCOPED_TRACE(c.glossaries.empty() ? "none" : c.glossaries[0]);
    EXPECT_EQ(present::sentence::short_gloss(entry(c.glossaries)), c.expected);
  }
}

TEST(FunctionWordNotes, ChosenByBaseAndDetail) {
  struct Case {
    const char* base;
    const char* detail;
    std::optional<std::string_view> note;
  };
  // Base and detail decide together: な has a note as 終助詞 but none as 副助詞. The base must match
  // exactly, so けど。 and なあ get nothing, and a word without a note gives nullopt, not an empty
  // string.
  const std::vector<Case> cases = {
      {"が", "格助詞", "標示主語，或喜好、能力的對象"},
      {"が", "接続助詞", "連接句子：「但是…」"},
      {"な", "終助詞", "語氣：禁止，或自言自語的感嘆"},
      {"な", "副助詞", std::nullopt},
      {"て", "接続助詞", "て形：連接動作、原因"},
      {"て", "格助詞", std::nullopt},
      {"で", "格助詞", "動作的地點、手段、原因"},
      {"で", "接続助詞", "て形：連接動作、原因"},
      {"と", "格助詞", "「和…」，或引用（〜と言う）"},
      {"と", "並立助詞", "「和…」；「一…就…」"},
      {"の", "終助詞", "句末：說明、疑問"},
      {"の", "連体化", "「…的」；把句子名詞化"},
      {"し", "副助詞", std::nullopt},
      {"です", "*", "斷定：「是…」"},
      {"た", "*", "過去、完成"},  // an auxiliary written だ whose base form is た
      {"ぜ", "終助詞", "語氣：強調（男性口吻）"},
      {"けれども", "接続助詞", "「但是…」"},
      {"ん", "*", "否定"},
      {"よう", "*", "意向：「…吧」"},
      {"そう", "*", "樣態「看起來…」或傳聞「聽說…」"},
      {"けど。", "*", std::nullopt},
      {"", "*", std::nullopt},
      {"なあ", "終助詞", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " " + c.detail);
    EXPECT_EQ(present::sentence::function_word_note(c.base, c.detail), c.note);
  }
}

TEST(EnglishFunctionWords, ExactLowerCaseMembers) {
  for (const char* w : {"a", "the", "s", "there", "could", "its", "being"}) EXPECT_TRUE(present::sentence::is_english_function_word(w)) << w;
  // No folding or trimming happens inside: "The" fails by its capital and "those " by its space. A
  // caller has to pass the word in lower case.
  for (const char* w : {"The", "it's", "thee", "", "those "}) EXPECT_FALSE(present::sentence::is_english_function_word(w)) << w;
}

TEST(JapaneseDetection, CharacterClasses) {
  struct Case {
    char32_t c;
    bool japanese, kana, kanji;
  };
  // The three classes are tested apart because none follows from another. 々 is Japanese but
  // neither kana nor kanji, 0x20000 is Japanese but not kanji, and 0x3040 is kana but not
  // Japanese. Half-width kana count as Japanese from 0xFF66 to 0xFF9F, with the neighbours on both
  // sides left out.
  const std::vector<Case> cases = {
      {U'々', true, false, false},   {U'〆', true, false, false},  {U'〇', true, false, false},
      {U'〄', false, false, false},  {U'、', false, false, false}, {U'。', false, false, false},
      {U'　', false, false, false},  {U'ぁ', true, true, false},   {U'ゟ', true, true, false},
      {U'゠', true, true, false},    {U'ー', true, true, false},   {U'ヿ', true, true, false},
      {U'ㇰ', true, false, false},   {U'漢', true, false, true},   {U'㐀', true, false, true},
      {U'豈', true, false, true},    {0x20000, true, false, false}, {U'⺀', true, false, false},
      {U'０', true, false, false},   {U'Ａ', true, false, false},  {U'ｚ', true, false, false},
      {U'＠', false, false, false},  {0xFF65, false, false, false}, {0xFF66, true, false, false},
      {0xFF9F, true, false, false},  {0xFFA0, false, false, false}, {U'A', false, false, false},
      {U'1', false, false, false},   {0x3040, false, true, false},
  };
  for (const Case& c : cases) {
    // The trace shows the code point in decimal, so a failure for 0x3040 reads 12352.
    SCOPED_TRACE(std::to_string(static_cast<uint32_t>(c.c)));
    EXPECT_EQ(present::is_japanese(c.c), c.japanese);
    EXPECT_EQ(present::is_kana(c.c), c.kana);
    EXPECT_EQ(present::is_kanji(c.c), c.kanji);
  }
  EXPECT_EQ(present::ascii_word_count("this is my pen"), 4u);
  // The apostrophe and the hyphen both end a word: don, t, stop and the one in 42x make four.
  EXPECT_EQ(present::ascii_word_count("don't-stop 42x"), 4u);
  EXPECT_EQ(present::ascii_word_count("１２３ ＡＢＣ"), 0u);
}

TEST(AnalysedText, CutLengths) {
  using present::sentence::english_sentence_text;
  using present::sentence::japanese_sentence_text;
  EXPECT_EQ(japanese_sentence_text("…今日は雨です…"), "今日は雨です");
  EXPECT_EQ(japanese_sentence_text("  ……今日は雨です… \n"), "今日は雨です");
  // Spaces and … are stripped from both ends however they alternate; one pass for each kind would
  // leave some behind. A … inside the text stays, as the next line checks.
  EXPECT_EQ(japanese_sentence_text(" … 今日 …"), "今日");
  EXPECT_EQ(japanese_sentence_text("今日…雨"), "今日…雨");
  const std::string long_ja = repeat("あ", 200);
  // The Japanese limit is 160 characters, and the cut adds no "…", unlike clip_gloss.
  EXPECT_EQ(japanese_sentence_text(long_ja), repeat("あ", 160));
  EXPECT_EQ(japanese_sentence_text(repeat("あ", 160)), repeat("あ", 160));

  // Trimming comes before the cut: cutting first would spend ten of the 400 characters on spaces
  // and leave 390 letters.
  EXPECT_EQ(english_sentence_text(repeat(" ", 10) + repeat("a", 500)), repeat("a", 400));
  EXPECT_EQ(english_sentence_text(repeat("é", 401)), repeat("é", 400));
  EXPECT_EQ(english_sentence_text("  I see. "), "I see.");
}

}  // namespace
