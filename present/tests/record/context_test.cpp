// The text around the cursor: Japanese sentence, English sentence and context line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "present/record.h"

namespace {

using present::record::context_line;
using present::record::english_sentence_at;
using present::record::is_sentence_end;
using present::record::sentence_at;

struct Case {
  std::string text;
  size_t offset;
  std::string expected;
};

// The character index of the first occurrence of `needle`.
size_t index_of(const std::string& text, const std::string& needle) {
  return common::byte_to_char(text, text.find(needle));
}

TEST(SentenceAt, CutsAtJapaneseTerminators) {
  const std::string two = "今日は晴れ。明日は雨が降る。";
  const std::vector<Case> cases = {
      {two, index_of(two, "雨"), "明日は雨が降る。"},
      {two, index_of(two, "。"), "今日は晴れ。"},
      {two, 0, "今日は晴れ。"},
      // Past the end counts as the end: nothing follows the last terminator.
      {two, 999, ""},
      {"今日は晴れ。明日は雨", 999, "明日は雨"},
      {"  前の文！ 次の文は長いです？ 後", 8, "次の文は長いです？"},
      {"first line\n日本語の文\nthird", 12, "日本語の文"},
      {"abc日本語だdef", 4, "abc日本語だdef"},  // four Japanese characters
      {"abc日本語def", 4, ""},                    // three are not a sentence
      {"はい!", 1, ""},
      {"", 0, ""},
      // A byte that is no character counts as one, read as U+FFFD.
      {"\xff前の文。\xff次の文です", 7, "\uFFFD次の文です"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " @" + std::to_string(c.offset));
    EXPECT_EQ(sentence_at(c.text, c.offset), c.expected);
  }
}

// A 300-character line without spaces, each position recognisable.
std::string long_line() {
  std::string s;
  for (int i = 0; i < 300; ++i) s += static_cast<char>('A' + i % 26);
  return s;
}

TEST(ContextLine, WindowAroundTheCursor) {
  const std::string line = long_line();
  const std::string with_break = "header line\n" + line.substr(0, 20);
  const std::vector<Case> cases = {
      {line, 100, "…" + line.substr(60, 100) + "…"},
      {line, 10, line.substr(0, 70) + "…"},
      {line, 40, line.substr(0, 100) + "…"},
      {line, 41, "…" + line.substr(1, 100) + "…"},
      {line, 240, "…" + line.substr(200, 100)},
      {line, 999, "…" + line.substr(260)},
      // A line feed five characters before the cursor starts the window, without a mark.
      {line.substr(0, 50) + "\n" + line.substr(0, 100), 56, line.substr(0, 65) + "…"},
      {with_break, 14, line.substr(0, 20)},
      {"  spaced out  \nnext", 3, "spaced out"},
      {"", 0, ""},
      {"日本語のテキスト", 3, "日本語のテキスト"},
      {"\xff\n日本語\xffのテキスト", 4, "日本語\uFFFDのテキスト"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset));
    EXPECT_EQ(context_line(c.text, c.offset), c.expected);
  }
}

TEST(EnglishSentence, PeriodsThatDoNotEndSentences) {
  auto ends = [](const std::string& text, size_t i) { return is_sentence_end(common::to_u32(text), i); };
  const std::string dr = "Dr. Smith arrived. He sat down.";
  EXPECT_FALSE(ends(dr, 2));  // Dr.
  EXPECT_TRUE(ends(dr, 17));  // arrived.
  EXPECT_TRUE(ends(dr, 30));  // last character
  EXPECT_FALSE(ends("e.g. this one", 3));
  EXPECT_FALSE(ends("e.g. this one", 1));
  EXPECT_FALSE(ends("J. Smith", 1));
  EXPECT_FALSE(ends("file.txt here", 4));
  EXPECT_FALSE(ends("pi is 3.14 ok", 7));
  EXPECT_FALSE(ends("the U.S. army", 7));
  EXPECT_FALSE(ends("Mrs. Brown", 3));
  EXPECT_FALSE(ends("ETC. more", 3));
  EXPECT_TRUE(ends("It ends.\" Next", 7));
  EXPECT_TRUE(ends("(It ends.) Next", 8));
  EXPECT_TRUE(ends("It ends.” Next", 7));
  EXPECT_TRUE(ends("Is 5. ok", 4));  // an empty word passes
  EXPECT_TRUE(ends("Why? No", 3));
  EXPECT_TRUE(ends("Stop! Now", 4));
  EXPECT_TRUE(ends("a\nb", 1));
  EXPECT_FALSE(ends("日本。", 2));
}

TEST(EnglishSentence, SentenceAroundTheCursor) {
  const std::string text = "Dr. Smith arrived at noon. He sat down on the old chair.";
  const std::vector<Case> cases = {
      {text, 5, "Dr. Smith arrived at noon."},
      {text, index_of(text, "chair"), "He sat down on the old chair."},
      {text, index_of(text, " He"), "He sat down on the old chair."},
      {"Go. Now we go home", 12, "Now we go home"},
      {"Go. Now we go", 8, ""},  // three words are not a sentence
      {"We went home\nand then slept well", 2, ""},
      {"See e.g. this one here today.", 0, "See e.g. this one here today."},
      {"One two three four.", 999, ""},
      {"One two three four", 999, "One two three four"},
      {"\x81 We went to the shop.", 5, "\uFFFD We went to the shop."},  // a stray byte first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " @" + std::to_string(c.offset));
    EXPECT_EQ(english_sentence_at(c.text, c.offset), c.expected);
  }
}

// A sentence longer than the stretch first read around the cursor, in a text longer than the
// widest stretch it needs: with the cursor at each of its characters, its periods that end no
// sentence (Mr., example.com) and its characters of several bytes lie at every distance from the
// cursor, and the whole sentence is found, as in the sentence alone.
TEST(EnglishSentence, LongSentenceInALongText) {
  std::string sentence = "Then";
  while (sentence.size() < 3 * present::record::kEnglishSentenceWindow) {
    sentence += " Mr. Café met Dr. Lee at example.com — and";
  }
  sentence += " they left.";
  std::string before = "It was late. ", after = " She went home. Mr. Brown did too.";
  while (before.size() < 8000) before = "We met U.S. friends at noon. " + before;
  const std::string text = before + sentence + after;
  const size_t start = common::char_count(before), length = common::char_count(sentence);
  for (size_t at = 0; at < length; ++at) {
    SCOPED_TRACE(at);
    ASSERT_EQ(english_sentence_at(text, start + at), sentence);
    if (at % 97 == 0) ASSERT_EQ(english_sentence_at(sentence, at), sentence);
  }
  EXPECT_EQ(english_sentence_at(text, start + length - 1), sentence);
  EXPECT_EQ(english_sentence_at(text, start + length + 3), "");  // three words are not a sentence
  EXPECT_EQ(english_sentence_at(text, 0), "We met U.S. friends at noon.");
}

}  // namespace
