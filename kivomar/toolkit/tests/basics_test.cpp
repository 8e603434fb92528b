// Themes by name, entry actions stored in documents, and character counting by scalar values.
#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>

#include "testing/QtPrinters.h"
#include "toolkit/Action.h"
#include "toolkit/Chars.h"
#include "toolkit/Theme.h"

namespace kivomar {
namespace {

// The last two rows pin the fallback: "Ocean" with a capital and the empty name both give the
// colours of "dark", so names match by exact case and an unknown name is no error.
TEST(Theme, Named) {
  struct Case {
    QString name;
    QRgb bg, accent;
    bool dark;
  } cases[] = {
      {"light", 0xFFFFFF, 0x4F46E5, false}, {"sepia", 0xF6EFE0, 0x974D1C, false},
      {"ocean", 0x0F2233, 0x4FB6E8, true},  {"forest", 0x17231C, 0x6FCF8E, true},
      {"sakura", 0xFDF3F5, 0xB73064, false}, {"dark", 0x1E1F26, 0x8087FF, true},
      {"Ocean", 0x1E1F26, 0x8087FF, true},  {"", 0x1E1F26, 0x8087FF, true},
  };
  for (const Case& c : cases) {
    const Theme t = themeNamed(c.name);
    // `rgb()` carries the alpha in its top byte, while the table holds 24-bit colours; the mask
    // drops it, and opacity is checked on its own below.
    EXPECT_EQ(t.bg.rgb() & 0xFFFFFF, c.bg) << c.name.toStdString();
    EXPECT_EQ(t.accent.rgb() & 0xFFFFFF, c.accent) << c.name.toStdString();
    EXPECT_EQ(t.bg.alpha(), 255);
    EXPECT_EQ(t.dark, c.dark) << c.name.toStdString();
  }
  EXPECT_EQ(themeChoices().size(), 6);
  EXPECT_EQ(themeChoices()[4].label, QStringLiteral("櫻花"));
}

TEST(Action, StoredInTheDocumentFormat) {
  QTextDocument doc;
  QTextCursor cursor(&doc);
  cursor.insertText("ab");
  QTextCharFormat format;
  setAction(format, &doc, Action::kanji("日"));
  cursor.insertText("日", format);
  QTextCharFormat idea;
  setAction(idea, &doc, Action::idea("42", "ja"));
  cursor.insertText("猫", idea);
  // Positions count from the start of the text: "ab" fills 0 and 1, the kanji stands at 2 and the
  // idea at 3. Plain text and a position past the end both give no action.
  EXPECT_FALSE(actionAt(&doc, 0).has_value());
  ASSERT_TRUE(actionAt(&doc, 2).has_value());
  EXPECT_EQ(*actionAt(&doc, 2), Action::kanji("日"));
  EXPECT_EQ(describeAction(*actionAt(&doc, 3)), "idea(42, ja)");
  EXPECT_FALSE(actionAt(&doc, 99).has_value());
  // Another document's table does not answer for this one's formats.
  QTextDocument other;
  EXPECT_FALSE(actionFor(&other, format).has_value());
  // Two run actions made from separate closures are unequal, even when both closures do nothing.
  EXPECT_FALSE(Action::run([] {}) == Action::run([] {}));
  EXPECT_EQ(describeAction(Action::backTo(-1)), "backTo(-1)");
}

TEST(Chars, ScalarValues) {
  // In UTF-16 units "a" is at 0, the emoji at 1 and 2, the kanji at 3 and 4, and "b" at 5. So
  // scalar 3 is unit 5, and a cut by units could split a pair.
  const QString text = QStringLiteral("a😀𠮷b");  // two characters outside the BMP
  EXPECT_EQ(text.size(), 6);
  EXPECT_EQ(scalarCount(text), 4);
  EXPECT_EQ(scalarPrefix(text, 2), QStringLiteral("a😀"));
  EXPECT_EQ(scalarPrefix(text, 0), QString());
  // A count beyond the text gives the whole text.
  EXPECT_EQ(scalarPrefix(text, 9), text);
  EXPECT_EQ(scalarMid(text, 2, 1), QStringLiteral("𠮷"));
  EXPECT_EQ(scalarMid(text, 3), QStringLiteral("b"));
  EXPECT_EQ(utf16Index(text, 3), 5);
  EXPECT_EQ(scalarIndex(text, 5), 3);
}

// Text from a dictionary as it may be shown: direction controls left out, control characters as
// U+FFFD, line breaks as spaces in one line and kept over several.
TEST(Chars, VisibleText) {
  const QString nul = QString(QChar(0));
  struct Case {
    QString text, one, many;
  } cases[] = {
      {QStringLiteral("日本語 text"), QStringLiteral("日本語 text"), QStringLiteral("日本語 text")},
      {QStringLiteral("ATK \u202Egnp.exe"), QStringLiteral("ATK gnp.exe"), QStringLiteral("ATK gnp.exe")},
      {QStringLiteral("\u2066a\u2069\u200E\u200F\u061C\u202A\u202Db"), QStringLiteral("ab"), QStringLiteral("ab")},
      {nul + QStringLiteral("\u001B[31m\u0007\u007F\u0085"), QStringLiteral("\uFFFD\uFFFD[31m\uFFFD\uFFFD\uFFFD"),
       QStringLiteral("\uFFFD\uFFFD[31m\uFFFD\uFFFD\uFFFD")},
      {QStringLiteral("a\r\nb\tc"), QStringLiteral("a  b c"), QStringLiteral("a\nb\tc")},
      {QStringLiteral("a\u2028b\u2029c"), QStringLiteral("a b c"), QStringLiteral("a\u2028b\u2029c")},
  };
  // In one line "\r\n" turns into two spaces, one for each character; over several lines the pair
  // becomes a single "\n", and the tab stays.
  for (const Case& c : cases) {
    EXPECT_EQ(visibleText(c.text), c.one) << c.text.toStdString();
    EXPECT_EQ(visibleText(c.text, TextLines::Many), c.many) << c.text.toStdString();
  }
  // The limit includes the ellipsis: three letters and "…" make 4.
  EXPECT_EQ(cutWithEllipsis(QStringLiteral("abcdef"), 4), QStringLiteral("abc…"));
}

}  // namespace
}  // namespace kivomar
