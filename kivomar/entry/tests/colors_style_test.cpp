// Level and tag colours, the CSS colour syntax and lengths, and the structured-content style rules.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "entry/Colors.h"
#include "entry/Style.h"
#include "testing/QtPrinters.h"
#include "toolkit/Theme.h"

namespace kivomar::entry {
namespace {

QString hex(const std::optional<QColor>& c) {
  if (!c) return QStringLiteral("none");
  return c->alpha() == 255 ? c->name(QColor::HexRgb).toUpper() : c->name(QColor::HexArgb).toUpper();
}

QJsonObject css(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

TEST(Colors, LevelsAndTagCategories) {
  const std::pair<const char*, const char*> levels[] = {
      {"N5", "#3FA34D"}, {"A1", "#3FA34D"}, {"N4", "#6F9F2B"}, {"A2", "#6F9F2B"}, {"N3", "#C08A00"},
      {"B1", "#C08A00"}, {"N2", "#DD6A28"}, {"B2", "#DD6A28"}, {"N1", "#D23F3F"}, {"C1", "#D23F3F"},
      {"C2", "#8E44AD"}, {"n5", "#777777"}, {"N6", "#777777"}, {"", "#777777"},   {" N5", "#777777"},
  };
  for (const auto& [level, colour] : levels) EXPECT_EQ(hex(levelColor(QString::fromUtf8(level))), colour) << level;

  const std::pair<const char*, const char*> categories[] = {
      {"partOfSpeech", "#B8A5F5"}, {"popular", "#7FD0F0"}, {"frequent", "#8FD9A8"}, {"archaism", "#DD9999"},
      {"name", "#F0C674"},         {"expression", "#D7A5F0"}, {"dictionary", "#9AA9FF"}, {"Popular", "none"},
      {"misc", "none"},
  };
  for (const auto& [category, colour] : categories) {
    EXPECT_EQ(hex(tagCategoryColor(QString::fromUtf8(category))), colour) << category;
  }
}

TEST(Colors, ParseColor) {
  const std::pair<const char*, const char*> cases[] = {
      {"red", "#FF0000"},
      {"Red", "#FF0000"},
      {"DarkGreen", "#006400"},
      {"#abc", "#AABBCC"},
      {"#abcd", "#AABBCC"},  // four digits: #rgba, the alpha ignored like that of eight digits
      {"#A1B2C3", "#A1B2C3"},
      {"#a1b2c380", "#A1B2C3"},
      {"#12345", "none"},
      {"#ggg", "none"},
      {"#", "none"},
      {"rgb(255, 0, 0)", "#FF0000"},
      {"rgba(255,0,0,0.5)", "#80FF0000"},
      {"rgb(300, -20, 0)", "#FF1400"},  // out of range: clamped (the sign is a separator)
      {"rgba(0,0,0,7)", "#000000"},     // alpha above 1: opaque
      {"rgb(1,2)", "none"},
      {"hsl(0, 100%, 50%)", "none"},
      {"", "none"},
  };
  for (const auto& [value, colour] : cases) EXPECT_EQ(hex(parseColor(QString::fromUtf8(value))), colour) << value;
}

TEST(Colors, TablesAndBands) {
  EXPECT_EQ(tagChipColors(QStringLiteral("misc-info")), (ChipColors{QColor(0xA5, 0x2A, 0x2A), Qt::white}));
  EXPECT_EQ(tagChipColors(QStringLiteral("lang-source-wasei")), (ChipColors{QColor(0xFF, 0xA5, 0x00), Qt::black}));
  EXPECT_FALSE(tagChipColors(QStringLiteral("tag")));
  EXPECT_EQ(hex(boxBorderColor(QStringLiteral("sense-note"))), "#DAA520");
  EXPECT_EQ(hex(boxBorderColor(QStringLiteral("other"))), "none");
  ASSERT_TRUE(formMarker(QStringLiteral("form-out")));
  EXPECT_EQ(formMarker(QStringLiteral("form-out"))->glyph, QStringLiteral("古"));
  EXPECT_EQ(hex(formMarker(QStringLiteral("form-out"))->color), "#4F7CFF");
  EXPECT_EQ(hex(formMarker(QStringLiteral("form-valid"))->color), "none");

  const std::tuple<double, const char*, qreal> bands[] = {
      {800, "極常用", 1.0},  {1000, "極常用", 1.0}, {1001, "很常用", 1.0}, {12000, "常用", 1.0},
      {40000, "不常用", 0.75}, {40001, "少見", 0.55},
  };
  for (const auto& [best, label, alpha] : bands) {
    EXPECT_EQ(frequencyBand(best), (FrequencyBand{QString::fromUtf8(label), alpha})) << best;
  }
}

TEST(Css, Lengths) {
  struct Case {
    const char* value;
    bool fontSize;
    qreal expected;
  };
  // A 14-point style at scale 1.5.
  const Case cases[] = {
      {"0.8em", true, 11.2}, {"1.2rem", true, 16.8}, {"120%", true, 16.8}, {"12px", true, 18},
      {"12pt", false, 18},   {"12", true, 14},       {"12", false, 18},    {"larger", true, 16.1},
      {"small", true, 11.9}, {"x-small", true, 9.8}, {"bogus", true, 14},  {"bogus", false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(cssLength(QString::fromUtf8(c.value), c.fontSize, 14, 1.5), c.expected, 1e-9) << c.value;
  }
}

TEST(Css, ApplyStyle) {
  const Theme theme = themeNamed(QStringLiteral("dark"));
  Style s;
  s.size = 14;
  s.color = theme.fg;
  applyStyle(css(R"x({"fontWeight": "bold", "fontStyle": "italic"})x"), s, theme, 1);
  EXPECT_TRUE(s.bold);
  EXPECT_TRUE(s.italic);
  applyStyle(css(R"x({"fontWeight": "normal", "fontStyle": "oblique"})x"), s, theme, 1);
  EXPECT_FALSE(s.bold);
  EXPECT_FALSE(s.italic);
  applyStyle(css(R"x({"fontWeight": 700})x"), s, theme, 1);
  EXPECT_TRUE(s.bold);
  applyStyle(css(R"x({"fontWeight": "500"})x"), s, theme, 1);
  EXPECT_FALSE(s.bold);

  Style super;
  super.size = 14;
  applyStyle(css(R"x({"verticalAlign": "super"})x"), super, theme, 1);
  EXPECT_DOUBLE_EQ(super.size, 10.5);
  EXPECT_DOUBLE_EQ(super.baseline, 4.9);
  Style sub;
  sub.size = 14;
  applyStyle(css(R"x({"verticalAlign": "sub"})x"), sub, theme, 1);
  EXPECT_DOUBLE_EQ(sub.size, 10.5);
  EXPECT_DOUBLE_EQ(sub.baseline, -2.8);

  Style colours;
  colours.color = theme.fg;
  colours.background = QColor(Qt::red);
  applyStyle(css(R"x({"color": "hsl(1,2%,3%)", "backgroundColor": "hsl(1,2%,3%)"})x"), colours, theme, 1);
  EXPECT_EQ(colours.color, theme.fg);
  EXPECT_FALSE(colours.background);
  applyStyle(css(R"x({"color": "#abc", "textDecorationLine": "underline line-through"})x"), colours, theme, 1);
  EXPECT_EQ(colours.color, QColor(0xAA, 0xBB, 0xCC));
  EXPECT_TRUE(colours.underline);
  EXPECT_TRUE(colours.strike);
  applyStyle(css(R"x({"textDecorationLine": "none"})x"), colours, theme, 1);
  EXPECT_FALSE(colours.underline);
  EXPECT_FALSE(colours.strike);

  Style opacity;
  applyStyle(css(R"x({"opacity": "0.5"})x"), opacity, theme, 1);
  applyStyle(css(R"x({"opacity": 0.5})x"), opacity, theme, 1);
  EXPECT_DOUBLE_EQ(opacity.alpha, 0.25);

  Style margins;
  margins.size = 14;
  margins.spacingBefore = 10;
  applyStyle(css(R"x({"marginLeft": "1em", "marginTop": "0.5em"})x"), margins, theme, 1);
  EXPECT_DOUBLE_EQ(margins.indent, 14);
  EXPECT_DOUBLE_EQ(margins.spacingBefore, 10);  // never lowered
}

TEST(Css, DictionaryValuesStayWithinBounds) {
  const Theme theme = themeNamed(QStringLiteral("dark"));
  Style s;
  s.size = 14;
  applyStyle(css(R"x({"fontSize": "100000px"})x"), s, theme, 1);
  EXPECT_DOUBLE_EQ(s.size, kMaxFontSize);
  applyStyle(css(R"x({"fontSize": "-3em"})x"), s, theme, 1);
  EXPECT_DOUBLE_EQ(s.size, kMinFontSize);
  applyStyle(css(R"x({"fontSize": "999999999999999999999999999999999999999999px"})x"), s, theme, 2);
  EXPECT_DOUBLE_EQ(s.size, kMaxFontSize * 2);
  applyStyle(css(R"x({"marginLeft": "-50px"})x"), s, theme, 1);
  EXPECT_DOUBLE_EQ(s.indent, 0);
  applyStyle(css(R"x({"paddingLeft": "9000px", "marginTop": "9000px"})x"), s, theme, 1);
  EXPECT_DOUBLE_EQ(s.indent, kMaxIndent);
  EXPECT_DOUBLE_EQ(s.spacingBefore, kMaxSpacingBefore);
  applyStyle(css(R"x({"opacity": "-4"})x"), s, theme, 1);
  EXPECT_DOUBLE_EQ(s.alpha, 0);
  applyStyle(css(R"x({"opacity": "7"})x"), s, theme, 1);
  EXPECT_DOUBLE_EQ(s.alpha, 0);  // 0 × 7
  Style t;
  applyStyle(css(R"x({"opacity": "7"})x"), t, theme, 1);
  EXPECT_DOUBLE_EQ(t.alpha, 1);
}

TEST(Css, BordersAndBlocks) {
  const Theme theme = themeNamed(QStringLiteral("dark"));
  Style s;
  s.indent = 22;
  applyStyle(css(R"x({"borderLeft": "1px solid"})x"), s, theme, 2);
  ASSERT_EQ(s.blocks.size(), 2);
  EXPECT_DOUBLE_EQ(s.blocks[0]->paddingLeft, 22);  // the indent, carried into a box
  EXPECT_DOUBLE_EQ(s.blocks[1]->borderLeft, 2);
  EXPECT_DOUBLE_EQ(s.blocks[1]->paddingLeft, 12);
  EXPECT_DOUBLE_EQ(s.blocks[1]->paddingTop, 4);
  EXPECT_NEAR(s.blocks[1]->borderLeftColor.alphaF(), 0.7, 0.01);
  EXPECT_DOUBLE_EQ(s.indent, 0);

  Style deep;
  for (int i = 0; i < 100; ++i) pushBlock(deep, std::make_shared<TextBlock>());
  EXPECT_EQ(deep.blocks.size(), kMaxNestedBlocks);
}

}  // namespace
}  // namespace kivomar::entry
