#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "common/text.h"

using namespace common;

namespace {

TEST(TrimWhitespace, UnicodeWhiteSpaceOnly) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\u3000word\u00a0", "word"},
      {"\u200bword\ufeff", "\u200bword\ufeff"},  // zero-width space and BOM are not white space
      {" \t\r\n ", ""},
      {"", ""},
      {"\u2028 a b \u205f", "a b"},
      {"\x85x\x85", "\x85x\x85"},  // a lone continuation byte is not U+0085
      {"\xc2\x85x", "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_whitespace(c.in), c.out) << c.in;
  EXPECT_EQ(trim_start_whitespace("  a "), "a ");
  // The result is a view into the input, not a copy.
  std::string s = "  abc  ";
  EXPECT_EQ(trim_whitespace(s).data(), s.data() + 2);
}

TEST(Text, WhiteSpaceSetHasExactly25CodePoints) {
  int n = 0;
  for (char32_t c = 0; c < 0x110000; ++c) n += is_white_space(c);
  EXPECT_EQ(n, 25);
}

TEST(Text, Offsets) {
  std::string s = "a日本\U0001F600z";
  EXPECT_EQ(char_count(s), 5u);
  EXPECT_EQ(char_to_byte(s, 0), 0u);
  EXPECT_EQ(char_to_byte(s, 2), 4u);
  EXPECT_EQ(char_to_byte(s, 4), 11u);
  EXPECT_EQ(char_to_byte(s, 99), s.size());
  EXPECT_EQ(byte_to_char(s, 4), 2u);
  EXPECT_EQ(byte_to_char(s, 5), 3u);  // inside a character: counts the character it starts
  EXPECT_EQ(substr_chars(s, 1, 2), "日本");
  EXPECT_EQ(substr_chars(s, 3), "\U0001F600z");
  EXPECT_EQ(substr_chars(s, 10, 2), "");
}

TEST(Text, Utf8Validation) {
  EXPECT_TRUE(is_valid_utf8("日本語"));
  for (std::string bad : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe6\x97", "\x80"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
    EXPECT_TRUE(is_valid_utf8(sanitize_utf8(bad)));
  }
  EXPECT_EQ(sanitize_utf8("a\xffz"), "a\uFFFDz");
  EXPECT_EQ(to_utf8(to_u32("かな\U0001F600")), "かな\U0001F600");
}

// Validation reads runs of ASCII a word at a time: a sequence is judged the same wherever it falls
// in or after such a run, and decoding agrees with validation byte for byte.
TEST(Text, Utf8SequencesAtEveryPlaceOfAnAsciiRun) {
  const struct {
    std::string bytes;
    size_t length;  // of the valid sequence; 0: not valid
    char32_t decoded;
  } cases[] = {
      {"\x7f", 1, 0x7F},          {"\xc2\x80", 2, 0x80},         {"\xdf\xbf", 2, 0x7FF},
      {"\xe0\xa0\x80", 3, 0x800}, {"\xef\xbf\xbf", 3, 0xFFFF}, {"\xf0\x90\x80\x80", 4, 0x10000},
      {"\xf4\x8f\xbf\xbf", 4, 0x10FFFF},
      {"\x80", 0, 0},               {"\xbf", 0, 0},                 {"\xc0\x80", 0, 0},  // overlong
      {"\xc1\xbf", 0, 0},           {"\xe0\x9f\xbf", 0, 0},        {"\xf0\x8f\xbf\xbf", 0, 0},
      {"\xed\xa0\x80", 0, 0},       {"\xed\xbf\xbf", 0, 0},        // surrogates
      {"\xf4\x90\x80\x80", 0, 0},  {"\xf5\x80\x80\x80", 0, 0},  {"\xf8\x88\x80\x80\x80", 0, 0},
      {"\xff", 0, 0},               {"\xc2", 0, 0},                 {"\xe6\x97", 0, 0},  // cut short
      {"\xc2z", 0, 0},              {"\xe6\x97z", 0, 0},            {"\xf0\x90\x80z", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_sequence_length(c.bytes), c.length) << c.bytes;
    size_t pos = 0;
    EXPECT_EQ(decode_utf8(c.bytes, pos), c.length ? c.decoded : U'\uFFFD') << c.bytes;
    EXPECT_EQ(pos, c.length ? c.length : 1u) << c.bytes;
    for (size_t before = 0; before <= 17; ++before) {
      for (size_t after : {size_t{0}, size_t{9}}) {
        const std::string text = std::string(before, 'a') + c.bytes + std::string(after, 'z');
        EXPECT_EQ(is_valid_utf8(text), c.length == c.bytes.size()) << before << " " << c.bytes;
      }
    }
  }
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8(std::string(64, 'a') + "日本語" + std::string(31, 'b') + "\U0001F600"));
}

TEST(Text, CutAndOneLineTexts) {
  EXPECT_EQ(common::cut_chars("日本語です", 5), "日本語です");
  EXPECT_EQ(common::cut_chars("日本語です", 3), "日本語…");
  EXPECT_EQ(common::cut_chars("", 0), "");
  EXPECT_EQ(common::cut_chars("ab", 0), "…");
  struct Case {
    std::string text;
    size_t max;
    std::string line;
  } cases[] = {
      {"plain words", 20, "plain words"},
      // Line breaks and tabs become spaces, other control characters U+FFFD; direction controls go.
      {"two\r\nlines\tand\x1b[31mcolour\x7f", 40, "two  lines and\uFFFD[31mcolour\uFFFD"},
      {"ATK \u202egnp.exe", 40, "ATK gnp.exe"},
      {"\u2066\u200f\u061c", 40, ""},
      {"\xc2\x85next\xff", 40, "\uFFFDnext\uFFFD"},
      {"  spaced  ", 40, "spaced"},
      {"abcdef", 3, "abc…"},
      {"abc def", 4, "abc…"},
      {std::string(19 << 20, 'x'), 5, "xxxxx…"},
  };
  for (const Case& c : cases) EXPECT_EQ(common::one_line_text(c.text, c.max), c.line) << c.text.substr(0, 40);
}

// Text from outside kept on one line by the rule the front end shows entries by.
TEST(Text, OneLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"日本語の文。", "日本語の文。"},
      {"a\tb\r\nc", "a b  c"},
      {"line\u2028break\u2029para", "line break para"},
      {"\x1b[31mred\x07\x7f", "\uFFFD[31mred\uFFFD\uFFFD"},
      {"\u202eevil\u202c \u2066x\u2069\u200e\u061c", "evil x"},
      {"\u0085\u009b", "\uFFFD\uFFFD"},
      {"bad\xff\xc3", "bad\uFFFD\uFFFD"},
      {"\u00a0\u3000", "\u00a0\u3000"},  // white space stays
      // Invisible format characters go: 猫 and 猫 with a zero width space look alike.
      {"猫\u200b", "猫"},
      {"\ufeffword\u2060joined", "wordjoined"},
      {"\u200c\u200d", "\u200c\u200d"},  // the joiners that shape emoji and scripts stay
  };
  for (const auto& [text, line] : cases) {
    EXPECT_EQ(common::one_line(text), line) << text;
    EXPECT_EQ(common::is_one_line(text), text == line) << text;
  }
}

TEST(Text, IcuHelpers) {
  EXPECT_EQ(nfkc("ｶﾞｲﾄﾞ"), "ガイド");
  EXPECT_EQ(nfkc("①ＡＢＣ"), "1ABC");
  EXPECT_EQ(to_lower("ÀÉÎ İstanbul"), "àéî i̇stanbul");  // full lower-casing: İ becomes i + dot
  EXPECT_EQ(to_lower("ΟΔΟΣ"), "οδος");                  // final sigma
  EXPECT_TRUE(is_alphabetic(U'a'));
  EXPECT_TRUE(is_alphabetic(U'日'));
  EXPECT_TRUE(is_alphabetic(U'ー'));
  EXPECT_FALSE(is_alphabetic(U'1'));
  EXPECT_FALSE(is_alphabetic(U'、'));
  EXPECT_TRUE(equal_ignoring_ascii_case("FireFox", "firefox"));
  EXPECT_FALSE(equal_ignoring_ascii_case("Éditeur", "éditeur"));  // only ASCII letters fold
  EXPECT_FALSE(equal_ignoring_ascii_case("abc", "abcd"));
}

// Latin letters with marks are letters of a word, and fold to the spelling English writes.
TEST(Text, LatinLettersAndTheirMarks) {
  for (char32_t c : {U'a', U'Z', U'é', U'ï', U'ß', U'ø', U'Ő', U'ẽ', U'ÿ'}) EXPECT_TRUE(is_latin_letter(c)) << static_cast<uint32_t>(c);
  for (char32_t c : {U'×', U'÷', U'1', U'-', U'ª', U'ａ', U'α', U'日', U'\u0301'}) EXPECT_FALSE(is_latin_letter(c)) << static_cast<uint32_t>(c);
  const std::pair<std::string, std::string> cases[] = {
      {"café", "cafe"},          {"naïve", "naive"},        {"Ångström", "Angstrom"}, {"façade", "facade"},
      {"straße", "strasse"},     {"Æsir", "AEsir"},         {"œuvre", "oeuvre"},      {"Øresund", "Oresund"},
      {"Łódź", "Lodz"},          {"plain", "plain"},        {"日本 é", "日本 e"},      {"cafe\u0301", "cafe\u0301"},
  };
  for (const auto& [text, folded] : cases) EXPECT_EQ(fold_latin_marks(text), folded) << text;
}

}  // namespace
