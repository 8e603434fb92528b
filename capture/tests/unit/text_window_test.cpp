#include "capture/text_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace capture {
namespace {

std::string digits(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(char('0' + i % 10));
  return s;
}

TEST(CharWindow, HoldsTheLineAroundTheCursorWithinTheReach) {
  const std::string lines = "First line.\nShe ran to the station and looked up the timetable.\nLast";
  // A line longer than the reach on both sides: letters cut by the reach leave with their word.
  std::string words;
  while (words.size() < 1200) words += "timetable station ";
  const std::string digit_line = digits(1000);
  struct Case {
    const char* name;
    std::string text;
    size_t index, start, length;
  } cases[] = {
      {"the line holding the cursor", lines, 12 + 15, 12, 51},
      {"the first line", lines, 3, 0, 11},
      {"the cursor on a line feed: the line it ends", lines, 11, 0, 12},
      {"the last line, without a line feed", lines, 65, 64, 4},
      {"past the end: the last line, the cursor after it", lines, 99, 64, 4},
      {"a line without words: the reach on both sides", digit_line, 500, 100, 801},
      {"near the start of a long line", digit_line, 10, 0, 411},
      // The reach runs from 200, inside "timetable" (198..206), up to 1000, the "s" of a
      // "station": both cut words are left out.
      {"cut words at both ends are left out", words, 600, 207, 793},
      {"an empty text", "", 3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CharWindow w = char_window(c.text, c.index);
    EXPECT_EQ(w.text, c.text.substr(c.start, c.length));
    EXPECT_EQ(w.offset, std::min(c.index, c.text.size()) - c.start);
  }
}

TEST(CharWindow, CountsCharactersNotBytes) {
  CharWindow w = char_window("日本語の文章を読んでいます。", 4);
  EXPECT_EQ(w.text, "日本語の文章を読んでいます。");
  EXPECT_EQ(w.offset, 4u);
  EXPECT_EQ(char_window("", 3).offset, 0u);
}

TEST(Utf16, ConvertsOffsetsToCharacters) {
  const std::string text = "a𠮟bc";  // 𠮟 takes two UTF-16 units
  EXPECT_EQ(utf16_length(text), 5u);
  EXPECT_EQ(utf16_to_char_index(text, 0), 0u);
  EXPECT_EQ(utf16_to_char_index(text, 1), 1u);
  EXPECT_EQ(utf16_to_char_index(text, 2), 2u);  // inside the surrogate pair: the next character
  EXPECT_EQ(utf16_to_char_index(text, 3), 2u);
  EXPECT_EQ(utf16_to_char_index(text, 4), 3u);
  EXPECT_EQ(utf16_to_char_index(text, 9), 4u);  // past the end: the character count
  EXPECT_EQ(unit_to_char_index(text, 3, OffsetUnit::Char), 3u);
  EXPECT_EQ(unit_to_char_index(text, 9, OffsetUnit::Char), 4u);
  EXPECT_EQ(unit_length(text, OffsetUnit::Char), 4u);
}

TEST(Trim, RemovesUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trimmed_string("\u3000 言葉\n\t"), "言葉");
  EXPECT_EQ(trimmed_string("\u200bx\u200b"), "\u200bx\u200b");  // zero-width space is not White_Space
  EXPECT_EQ(trimmed_string(" \u00a0 "), "");
}

}  // namespace
}  // namespace capture
