// English query extraction: snapping the cursor, the word under it, selections, extra queries.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/english/query.h"

namespace {

using engine::english::no_line_break_between;
using engine::english::queries_at;
using engine::english::query_at;
using engine::english::snap_to_word;
using Strings = std::vector<std::string>;

TEST(EnglishQuery, SnapToWord) {
  struct Case {
    const char* text;
    size_t position;
    std::optional<size_t> expected;
  };
  const Case cases[] = {
      {"hello world", 1, 1},         // on a letter
      {"hello world", 5, 6},         // a space: the next letter
      {"hello, world", 5, 4},        // "," then " ": back onto the word
      {"word\nnext", 4, 3},          // a line feed after a word: never onto the next line
      {"ab\n\ncd", 3, std::nullopt}, // every neighbour is across a line feed
      {"a -- b", 2, 0},              // two back
      {"a -- b", 3, 5},              // two forward
      {"abc", 3, 2},                 // the text length: the last letter
      {"abc", 4, std::nullopt},      // beyond the text
      {"abc", 6, std::nullopt},      // beyond it by more than the two looked at
      {"éé  日本", 3, 4},            // characters of several bytes before the position
      {"日本語", 1, 1},              // CJK is alphabetic
      {"  ", 0, std::nullopt},
      {"", 0, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(snap_to_word(c.text, c.position), c.expected) << c.text << " @" << c.position;

  const std::u32string chars = U"ab\ncd";
  EXPECT_TRUE(no_line_break_between(chars, 0, 2));
  EXPECT_FALSE(no_line_break_between(chars, 2, 3));  // the start itself is tested going forward
  EXPECT_TRUE(no_line_break_between(chars, 2, 1));   // ... going backward only the characters before it
  EXPECT_FALSE(no_line_break_between(chars, 4, 1));
  EXPECT_TRUE(no_line_break_between(chars, 4, 99));  // cut to the text
}

TEST(EnglishQuery, QueriesAtTheCursor) {
  struct Case {
    const char* text;
    size_t position;
    Strings expected;
  };
  const Case cases[] = {
      {"a well-known fact", 7, {"well-known", "known"}},
      {"a well-known fact", 6, {"well-known"}},  // the hyphen itself: the whole word only
      {"JavaScript", 4, {"javascript", "script"}},
      {"JavaScript", 2, {"javascript", "java"}},
      {"HTMLParser", 5, {"htmlparser", "parser"}},
      {"HTMLParser", 1, {"htmlparser", "html"}},
      {"iPhone", 3, {"iphone", "phone"}},
      {"aB", 1, {"ab"}},  // a one-letter camel part is never added
      {"I don\u2019t know", 3, {"don't"}},
      {"say 'quoted' now", 6, {"quoted"}},
      {"an x-ray's shadow", 6, {"x-ray's", "ray's"}},
      {"a cat", 0, {"a"}},
      {"Hello World", 6, {"world"}},
      {"\u00C9cole", 1, {"\u00E9cole"}},  // accented letters are letters of the word
      {"a caf\u00E9 we found", 5, {"caf\u00E9"}},  // also under the cursor
      {"a caf\u00E9 we found", 2, {"caf\u00E9"}},
      {"na\u00EFve", 1, {"na\u00EFve"}},
      {"\u00DCber-cool", 0, {"\u00FCber-cool", "\u00FCber"}},
      {"\u03B1\u03B2", 0, {}},  // other scripts make none
      {"日本語", 1, {}},
      {"3 cats", 0, {}},
      {"- x", 0, {}},  // nothing but a hyphen
      {"word", 9, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(queries_at(c.text, c.position, false), c.expected) << c.text << " @" << c.position;
    auto first = query_at(c.text, c.position, false);
    EXPECT_EQ(first.has_value(), !c.expected.empty()) << c.text;
    if (first && !c.expected.empty()) {
      EXPECT_EQ(*first, c.expected.front());
    }
  }
}

TEST(EnglishQuery, Selections) {
  const std::string sixty(60, 'a');
  struct Case {
    std::string text;
    Strings expected;
  };
  const Case cases[] = {
      {"Hello, World!", {"hello"}},  // equally long segments: the first wins
      {"Hi, World!", {"world"}},
      {"give  up", {"give up"}},
      {"  Don\u2019t\n\tStop  ", {"don't stop"}},
      {"-- well --", {"well"}},
      {"'tis", {"tis"}},
      {"2024", {}},
      {"Caf\u00E9 Cr\u00E8me", {"caf\u00E9 cr\u00E8me"}},
      {"---", {}},
      {sixty, {sixty}},
      {sixty + "a", {}},
      {"abcde fghij klmno pqrst uvwxy zabcd efghi jklmn opqrs tuvwx yzabc defgh", {"abcde fghij klmno pqrst uvwxy zabcd efghi jklmn opqrs tuvwx yzabc defgh"}},
      {"abcde fghij klmno pqrst uvwxy zabcd efghi jklmn opqrs tuvwx yzabc defghi", {}},
      {"JavaScript", {"javascript"}},  // a selection gets no extra queries
  };
  for (const Case& c : cases) {
    EXPECT_EQ(queries_at(c.text, 999, true), c.expected) << c.text;
  }
}

}  // namespace
