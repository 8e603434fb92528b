// English phrase finding around a cursor.
#include "en_fixture.h"

namespace english_test {
namespace {

using engine::english::find_phrases;

// The phrases found at a character position, featured ones marked with "*".
Strings phrases(EnDict& d, const std::string& text, size_t position) {
  auto r = find_phrases(d.db(), text, position);
  EXPECT_TRUE(r) << common::error_text(r.error());
  if (!r) return {};
  Strings out;
  for (const auto& e : *r) {
    EXPECT_TRUE(e.phrase);
    EXPECT_FALSE(e.base_of || e.idea);
    out.push_back(e.featured ? e.word + "*" : e.word);
  }
  return out;
}

TEST(EnglishPhrases, FoundThroughBaseFormsWithinTheClause) {
  EnDict d;
  d.words({"give up", "give", "up"});
  d.form("gave", "give");
  const std::string text = "He gave up smoking. Give up";
  EXPECT_EQ(phrases(d, text, 8), (Strings{"give up"}));   // on "up": "gave up", then "give up"
  EXPECT_EQ(phrases(d, text, 3), (Strings{"give up"}));   // on "gave"
  EXPECT_EQ(phrases(d, text, 12), (Strings{}));           // on "smoking": no phrase holds it
  EXPECT_EQ(phrases(d, text, 26), (Strings{"give up"}));  // a new clause after the period
  EXPECT_EQ(phrases(d, "Look, up", 6), (Strings{}));
  EXPECT_EQ(phrases(d, "give - up", 7), (Strings{}));     // the lone hyphen has no letters
  EXPECT_EQ(phrases(d, "give 2 up", 7), (Strings{"give up"}));  // a digit separates words only

  d.word("gave up");
  EXPECT_EQ(phrases(d, text, 8), (Strings{"gave up"}));  // the plain words come first; one per run
}

TEST(EnglishPhrases, CursorNotOnAWord) {
  EnDict d;
  d.words({"give up"});
  // A space, a digit, a CJK character, beyond the text.
  for (size_t position : {4u, 8u, 10u, 99u}) EXPECT_EQ(phrases(d, "give up 2 日本", position), (Strings{})) << position;
}

TEST(EnglishPhrases, LongestFirstThenByStart) {
  EnDict d;
  d.words({"take care", "take care of", "care of yourself", "care of", "of yourself", "a b c d e f g", "b c d e f g"});
  EXPECT_EQ(phrases(d, "Please take care of yourself!", 12),
            (Strings{"take care of", "care of yourself", "take care", "care of"}));
  // Seven words are never tried; six are.
  EXPECT_EQ(phrases(d, "a b c d e f g", 6), (Strings{"b c d e f g"}));
}

TEST(EnglishPhrases, FragmentsAndRepeatsAndFeatured) {
  EnDict d;
  d.words({"give", "give up", "go go", "pick up"});
  d.featured("pick up");
  EXPECT_EQ(phrases(d, "xgive up", 6), (Strings{"give up"}));  // "xgive" holds the known "give"
  EXPECT_EQ(phrases(d, "go go go", 3), (Strings{"go go"}));    // two runs, one phrase text
  EXPECT_EQ(phrases(d, "PICK up", 0), (Strings{"pick up*"}));
  d.exec("DROP TABLE kivomar_phrases");
  EXPECT_EQ(phrases(d, "pick up", 0), (Strings{"pick up"}));  // no list: not featured, no error
  d.exec("DROP TABLE forms");
  EXPECT_FALSE(find_phrases(d.db(), "pick up", 0));
}

}  // namespace
}  // namespace english_test
