// Which texts count as Japanese: kana, CJK ideographs and 々 〆 〇, nothing else.
#include <gtest/gtest.h>

#include "testing/QtPrinters.h"
#include "toolkit/Chars.h"

namespace kivomar {
namespace {

TEST(ContainsJapanese, ScriptsAndEdges) {
  struct Case {
    QString text;
    bool japanese;
  } cases[] = {
      {"", false},
      {"hello", false},
      {"々", true},                 // U+3005
      {"〇", true},                 // U+3007
      {"〈", false},                // U+3008, just past the marks
      {"。", false},                // U+3002, the ideographic full stop
      {"ｈｅｌｌｏ", false},        // full-width Latin
      {"ＡＢＣか", true},           // full-width text with one kana
      {"한국어", false},            // Hangul
      {"abc日def", true},           // one kanji among Latin letters
      {"ヿ", true},                 // U+30FF, the last kana
      {"\u3400", true},             // extension A
      {"\uF900", true},             // compatibility ideograph
      {"\U00020000", false},        // extension B lies outside the counted ranges
  };
  for (const Case& c : cases) EXPECT_EQ(containsJapanese(c.text), c.japanese) << c.text.toStdString();
}

}  // namespace
}  // namespace kivomar
