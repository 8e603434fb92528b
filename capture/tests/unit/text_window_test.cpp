#include "capture/text_window.h"

#include <gtest/gtest.h>

#include <string>

namespace capture {
namespace {

std::string digits(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(char('0' + i % 10));
  return s;
}

TEST(CharWindow, CutsAroundTheCursor) {
  const std::string text = digits(100);
  struct Case {
    size_t index, start, offset, length;
  } cases[] = {
      {10, 0, 10, 30},   // near the start: everything before, 20 from the cursor
      {60, 36, 24, 44},  // 24 before, the character and 19 after
      {99, 75, 24, 25},  // at the end
      {150, 76, 24, 24}, // past the end: taken as the end, the cursor just after the text
      {0, 0, 0, 20},
  };
  for (const Case& c : cases) {
    CharWindow w = char_window(text, c.index);
    EXPECT_EQ(w.text, text.substr(c.start, c.length)) << c.index;
    EXPECT_EQ(w.offset, c.offset) << c.index;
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
