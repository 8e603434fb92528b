// Turning analyser output into tokens: character offsets, feature fields, and offsets that do not
// fit the text.
#include "engine/ja/segment.h"

#include <gtest/gtest.h>

namespace engine::ja {
namespace {

// The token's own surface is left empty, so the surfaces expected below can only come from cutting
// the text at the offsets. Offsets are UTF-8 bytes, the end exclusive.
AnalyzerToken raw(size_t start, size_t end, std::vector<std::string> features = {"名詞", "一般"}) {
  return AnalyzerToken{"", start, end, std::move(features)};
}

TEST(TokensFromAnalyzer, ByteOffsetsBecomeCharacterOffsets) {
  // Each kana or kanji here takes three bytes, so bytes 0-6 are characters 0-2 and bytes 6-9 are
  // character 2-3.
  auto tokens = tokens_from_analyzer("食べた", {raw(0, 6), raw(6, 9)});
  ASSERT_TRUE(tokens) << error_text(tokens.error());
  ASSERT_EQ(tokens->size(), 2u);
  EXPECT_EQ((*tokens)[0].surface, "食べ");
  EXPECT_EQ((*tokens)[0].start, 0u);
  EXPECT_EQ((*tokens)[0].end, 2u);
  EXPECT_EQ((*tokens)[1].surface, "た");
  EXPECT_EQ((*tokens)[1].start, 2u);
  EXPECT_EQ((*tokens)[1].end, 3u);

  // A two-byte é before the token counts as one character; gaps (a skipped space) are allowed.
  auto after_accent = tokens_from_analyzer("é 本", {raw(0, 2), raw(3, 6)});
  ASSERT_TRUE(after_accent) << error_text(after_accent.error());
  EXPECT_EQ((*after_accent)[0].end, 1u);
  // Byte 3 is character 2: é is character 0 and the space, which no token covers, is character 1.
  EXPECT_EQ((*after_accent)[1].start, 2u);
  EXPECT_EQ((*after_accent)[1].end, 3u);
  EXPECT_EQ((*after_accent)[1].surface, "本");

  // Empty text with no tokens is a success with an empty list, not an error.
  auto none = tokens_from_analyzer("", {});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(TokensFromAnalyzer, OffsetsOutsideTheTextOrInsideACharacterAreErrors) {
  const struct {
    const char* what;
    // The text is nine bytes long with character boundaries at 0, 3, 6 and 9. The overlapping pair
    // sits on boundaries throughout and fails only because 3 comes before the previous end, 6.
    std::vector<AnalyzerToken> tokens;
  } cases[] = {
      {"end past the text", {raw(6, 12)}},
      {"start past the text", {raw(10, 10)}},
      {"start after end", {raw(6, 3)}},
      {"start inside a character", {raw(1, 6)}},
      {"end inside a character", {raw(0, 4)}},
      {"overlapping tokens", {raw(0, 6), raw(3, 9)}},
  };
  for (const auto& c : cases) {
    auto tokens = tokens_from_analyzer("食べた", c.tokens);
    // Stops here on an unexpected success, since the next line reads the error.
    ASSERT_FALSE(tokens) << c.what;
    EXPECT_NE(error_text(tokens.error()).find("bytes"), std::string::npos) << error_text(tokens.error());
  }
}

TEST(TokenFromFeatures, FillsTheFieldsAndTreatsStarAsMissingOnlyForReadingAndBase) {
  // All nine features.
  Token full = token_from_features({"動詞", "自立", "*", "*", "五段・ラ行", "連用タ接続", "入る", "ハイッ", "ハイッ"});
  // Fields are taken by position: 0 and 1 for the part of speech, 4 and 5 for the conjugation, 6
  // for the base, 7 for the reading.
  EXPECT_EQ(full.pos, "動詞");
  EXPECT_EQ(full.pos_detail, "自立");
  EXPECT_EQ(full.conjugation_type, "五段・ラ行");
  EXPECT_EQ(full.conjugation_form, "連用タ接続");
  EXPECT_EQ(full.reading, "ハイッ");  // katakana, not folded
  EXPECT_EQ(full.base, "入る");

  // An unknown word: seven features, base "*".
  Token unknown = token_from_features({"名詞", "一般", "*", "*", "*", "*", "*"});
  EXPECT_EQ(unknown.reading, "");
  EXPECT_EQ(unknown.base, std::nullopt);
  // The conjugation fields keep the star as it came, so code that reads them must expect "*" as
  // well as an empty string.
  EXPECT_EQ(unknown.conjugation_type, "*");
  EXPECT_EQ(unknown.conjugation_form, "*");

  Token six = token_from_features({"名詞", "一般", "*", "*", "*", "*"});
  EXPECT_EQ(six.reading, "");
  EXPECT_EQ(six.base, std::nullopt);

  // A missing reading is an empty string, while a missing base is nullopt.
  Token star_reading = token_from_features({"名詞", "一般", "*", "*", "*", "*", "本", "*", "*"});
  EXPECT_EQ(star_reading.reading, "");
  EXPECT_EQ(star_reading.base, "本");

  // An empty base counts as missing too, just like a star.
  Token empty_base = token_from_features({"名詞", "一般", "*", "*", "*", "*", "", "ホン"});
  EXPECT_EQ(empty_base.base, std::nullopt);
  EXPECT_EQ(empty_base.reading, "ホン");

  Token none = token_from_features({});
  EXPECT_EQ(none.pos, "");
  EXPECT_EQ(none.pos_detail, "");
  EXPECT_EQ(none.conjugation_form, "");
}

TEST(SplitFeatures, ReadsMecabCsvWithQuotedFields) {
  EXPECT_EQ(split_features("名詞,一般,*"), (std::vector<std::string>{"名詞", "一般", "*"}));
  // A comma inside quotes is part of the field, so the last three fields are one comma each.
  EXPECT_EQ(split_features("記号,一般,*,*,*,*,\",\",\",\",\",\""),
            (std::vector<std::string>{"記号", "一般", "*", "*", "*", "*", ",", ",", ","}));
  EXPECT_EQ(split_features("a,\"say \"\"hi\"\"\",b"), (std::vector<std::string>{"a", "say \"hi\"", "b"}));
  // Empty fields keep their places, even after a trailing comma; dropping one would shift each
  // later feature to the wrong position.
  EXPECT_EQ(split_features("a,,b,"), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(split_features("\"unterminated"), (std::vector<std::string>{"unterminated"}));
  // What follows a closing quote up to the comma belongs to the field.
  EXPECT_EQ(split_features("\"a,b\"c d,e"), (std::vector<std::string>{"a,bc d", "e"}));
  // An empty line has no fields at all, not one empty field.
  EXPECT_TRUE(split_features("").empty());
}

}  // namespace
}  // namespace engine::ja
