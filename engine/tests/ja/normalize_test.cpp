// Japanese character class, katakana folding and the NFKC character map.
#include "engine/ja/normalize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"

namespace engine::ja::normalize {
namespace {

TEST(JapanesePrefixLen, CountsTheLeadingJapaneseRunInCharacters) {
  const struct {
    std::string text;
    size_t expected;
  } cases[] = {
      {"", 0},
      {"日本語abc", 3},
      {"abc日本", 0},
      {"食べた。", 3},          // the full stop ends the run
      {"ｶﾀｶﾅ", 4},              // half-width katakana
      {"ＡＢＣ１２３です", 8},  // full-width letters and digits
      {"々", 1},
      {"ー", 1},
      {"〜", 0},                // U+301C wave dash is punctuation
      {"𠀋", 1},                // U+2000B, extension B
      {"\u3000日本", 0},        // ideographic space
      {"「日本」", 0},
      {"日本、", 2},
      {"ゟ", 1},
      {"\xff日本", 0},          // invalid UTF-8 is not Japanese
  };
  for (const auto& c : cases) EXPECT_EQ(japanese_prefix_len(c.text), c.expected) << c.text;
}

TEST(JapanesePrefixLen, RangeBoundsAreIncluded) {
  const struct {
    char32_t c;
    bool japanese;
  } cases[] = {
      {0x3004, false}, {0x3005, true},  {0x3007, true},  {0x3008, false}, {0x3040, false},
      {0x3041, true},  {0x309F, true},  {0x30A0, true},  {0x30FF, true},  {0x3100, false},
      {0x31F0, true},  {0x31FF, true},  {0x2E7F, false}, {0x2E80, true},  {0x2FDF, true},
      {0x2FE0, false}, {0x3400, true},  {0x4DBF, true},  {0x4DC0, false}, {0x4E00, true},
      {0x9FFF, true},  {0xA000, false}, {0xF900, true},  {0xFAFF, true},  {0x20000, true},
      {0x2A6DF, true}, {0x2A6E0, false}, {0xFF0F, false}, {0xFF10, true}, {0xFF19, true},
      {0xFF1A, false}, {0xFF21, true},  {0xFF3A, true},  {0xFF41, true},  {0xFF5A, true},
      {0xFF65, false}, {0xFF66, true},  {0xFF9F, true},  {0xFFA0, false}, {0x3000, false},
      {0xFF01, false}, {0xFF1F, false}, {0xFF08, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_japanese(c.c), c.japanese) << std::hex << uint32_t(c.c);
}

TEST(KatakanaToHiragana, FoldsOnlyTheKatakanaLetters) {
  const struct {
    std::string text, expected;
  } cases[] = {
      {"カタカナ", "かたかな"},
      {"ヴァイオリン", "ゔぁいおりん"},
      {"ヶ月", "ゖ月"},
      {"ヵ", "ゕ"},
      {"ラーメン", "らーめん"},  // the long-vowel mark stays
      {"ｶﾀｶﾅ", "ｶﾀｶﾅ"},          // half-width stays
      {"ヷヸヹヺ", "ヷヸヹヺ"},
      {"ヽヾ・", "ヽヾ・"},
      {"ㇰㇱ", "ㇰㇱ"},            // small extensions U+31F0..
      {"abc 日本", "abc 日本"},
      {"ァ", "ぁ"},
      {"", ""},
      {"\xffア", "\xffあ"},      // bad bytes are copied, not replaced
  };
  for (const auto& c : cases) EXPECT_EQ(katakana_to_hiragana(c.text), c.expected) << c.text;
  EXPECT_EQ(katakana_to_hiragana(std::u32string_view(U"タベル")), U"たべる");
}

TEST(NfkcCharMap, MapsNormalisedLengthsBackToTheGivenText) {
  // ｶﾞｲﾄﾞ: ｶ+ﾞ compose into ガ, ﾄ+ﾞ into ド.
  const std::vector<size_t> map = nfkc_char_map("ｶﾞｲﾄﾞ");
  EXPECT_EQ(map, (std::vector<size_t>{0, 1, 1, 2, 3, 3}));
  EXPECT_EQ(source_length_for(map, 3), 5u);  // ガイド
  EXPECT_EQ(source_length_for(map, 1), 2u);  // ガ
  EXPECT_EQ(source_length_for(map, 2), 3u);  // ガイ
  EXPECT_EQ(source_length_for(map, 0), 0u);

  // ゟ expands into より: a length ending inside the expansion counts the whole character.
  const std::vector<size_t> yori = nfkc_char_map("ゟ");
  EXPECT_EQ(yori, (std::vector<size_t>{0, 2}));
  EXPECT_EQ(source_length_for(yori, 1), 1u);
  EXPECT_EQ(source_length_for(yori, 2), 1u);
  EXPECT_EQ(source_length_for(yori, 9), 1u);  // never past the text

  EXPECT_EQ(nfkc_char_map(""), (std::vector<size_t>{0}));
  EXPECT_EQ(nfkc_char_map("食べる"), (std::vector<size_t>{0, 1, 2, 3}));
}

// A text that is its own NFKC form maps each length to itself; the map agrees with the NFKC forms
// of the prefixes themselves, for texts normalised or not, with combining marks, Hangul and
// compatibility characters.
TEST(NfkcCharMap, AgreesWithTheFormsOfThePrefixes) {
  const char* texts[] = {"食べる。", "gar\u00e7on", "garc\u0327on", "\uac00\uac01\u1100\u1161\u11a8",
                         "a\u0301\u0323b", "a\u0323\u0301b", "ｶﾞｲﾄﾞ㍿", "\u3094\u304b\u3099", "\xffア"};
  for (const char* text : texts) {
    std::vector<size_t> expected{0};
    for (auto it = common::Chars(text).begin(), end = common::Chars(text).end(); it != end;) {
      ++it;
      expected.push_back(common::char_count(common::nfkc(std::string_view(text).substr(0, it.offset()))));
    }
    EXPECT_EQ(nfkc_char_map(text), expected) << text;
  }
}

}  // namespace
}  // namespace engine::ja::normalize
