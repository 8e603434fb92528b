// Inline cells: sizes, depth below the baseline, ruby and click resolution, chips, pitch patterns.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include "entry/Cells.h"
#include "testing/QtPrinters.h"
#include "toolkit/Fonts.h"

namespace kivomar::entry {
namespace {

TEST(RubyLineCell, AscentWithAndWithoutRuby) {
  const QFont font = fonts::japanese(24);
  const QFontMetricsF metrics(font);
  RubyLineCell bare({{QStringLiteral("たべる"), std::nullopt}}, font, Qt::white, Qt::gray, 0.46);
  EXPECT_DOUBLE_EQ(bare.ascent, metrics.ascent());
  EXPECT_DOUBLE_EQ(bare.descent, metrics.descent());
  EXPECT_EQ(bare.size.height(), std::ceil(bare.ascent + bare.descent));

  RubyLineCell ruby({{QStringLiteral("食"), QStringLiteral("た")}, {QStringLiteral("べる"), std::nullopt}}, font,
                    Qt::white, Qt::gray, 0.46);
  EXPECT_DOUBLE_EQ(ruby.ascent, ruby.lineAscent() + 1);
  EXPECT_GT(ruby.ascent, bare.ascent);  // the furigana stand above the kanji
  EXPECT_EQ(ruby.string, QStringLiteral("食べる"));
  EXPECT_EQ(ruby.size.width(), std::ceil(metrics.horizontalAdvance(QStringLiteral("食べる"))) + 1);

  // An empty ruby draws nothing and takes no room.
  RubyLineCell empty({{QStringLiteral("食"), QString()}}, font, Qt::white, Qt::gray, 0.46);
  EXPECT_DOUBLE_EQ(empty.ascent, metrics.ascent());
}

TEST(RubyLineCell, WideRubySpacesTheBaseOut) {
  const QFont font = fonts::japanese(24);
  RubyLineCell cell({{QStringLiteral("承"), QStringLiteral("うけたまわ")}, {QStringLiteral("る"), std::nullopt}}, font,
                    Qt::white, Qt::gray, 0.46);
  const QFontMetricsF rubyMetrics(cell.rubyFont());
  const auto& p = cell.placements();
  ASSERT_EQ(p.size(), 2);
  EXPECT_NEAR(p[0].width, rubyMetrics.horizontalAdvance(QStringLiteral("うけたまわ")), 0.01);
  EXPECT_GT(p[0].baseX, 0);  // the kanji is centred under its reading
  EXPECT_NEAR(p[1].x, p[0].width, 0.01);
}

TEST(RubyLineCell, ClickableText) {
  const QFont font = fonts::japanese(24);
  RubyLineCell cell({{QStringLiteral("食"), QStringLiteral("た")}, {QStringLiteral("べる"), std::nullopt}}, font,
                    Qt::white, Qt::gray, 0.46);
  EXPECT_EQ(cell.clickableText(0), std::nullopt);  // the default accepts nothing
  cell.clickable = [](const QString&) { return true; };
  EXPECT_EQ(cell.clickableText(0), QStringLiteral("食"));
  EXPECT_EQ(cell.clickableText(-3), QStringLiteral("食"));
  EXPECT_EQ(cell.clickableText(cell.placements()[1].baseX + 1), QStringLiteral("べ"));
  EXPECT_EQ(cell.clickableText(cell.size.width() - 2), QStringLiteral("る"));
  EXPECT_EQ(cell.clickableText(cell.size.width() + 5), std::nullopt);
  cell.clickable = [](const QString& c) { return c == QStringLiteral("食"); };
  EXPECT_EQ(cell.clickableText(cell.placements()[1].baseX + 1), std::nullopt);
}

TEST(ChipCell, SizeAndCentring) {
  const QFont line = fonts::japanese(14);
  const QFont text = fonts::system(10);
  ChipCell chip({QStringLiteral("v1"), text, Qt::white}, QColor(Qt::blue), std::nullopt, 3, 5, 1, line);
  const QFontMetricsF m(text);
  EXPECT_EQ(chip.size, QSizeF(std::ceil(m.horizontalAdvance(QStringLiteral("v1")) + 10), std::ceil(m.height() + 2)));
  EXPECT_DOUBLE_EQ(chip.descent, chip.size.height() / 2 - QFontMetricsF(line).xHeight() / 2);

  // A chip lower than the line's x-height never reaches below the baseline by a negative amount.
  ChipCell tiny({QString(), fonts::system(1), Qt::white}, std::nullopt, std::nullopt, 3, 0, 0, fonts::japanese(60));
  EXPECT_EQ(tiny.descent, 0);
}

TEST(ChipCell, Drawing) {
  const QFont line = fonts::japanese(14);
  // A large radius gives a capsule: the corner pixel stays clear, the middle is filled.
  ChipCell capsule({QString(), fonts::system(10), Qt::white}, QColor(255, 0, 0), std::nullopt, 99, 20, 4, line);
  QImage image(capsule.size.toSize(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    drawChip(p, capsule, QRectF(QPointF(0, 0), capsule.size));
  }
  EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
  EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(255, 0, 0));

  // Neither fill nor stroke: only the text.
  ChipCell bare({QStringLiteral("x"), fonts::system(10), Qt::white}, std::nullopt, std::nullopt, 3, 5, 1, line);
  QImage plain(bare.size.toSize(), QImage::Format_ARGB32_Premultiplied);
  plain.fill(Qt::transparent);
  {
    QPainter p(&plain);
    drawChip(p, bare, QRectF(QPointF(0, 0), bare.size));
  }
  EXPECT_EQ(qAlpha(plain.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(plain.pixel(plain.width() - 1, plain.height() - 1)), 0);
}

TEST(AttachmentString, CarriesActionAndTipOnlyWhenGiven) {
  auto chip = std::make_shared<ChipCell>(ChipText{QStringLiteral("x"), fonts::system(10), Qt::white}, std::nullopt,
                                         std::nullopt, 3, 5, 1, fonts::japanese(14));
  const RichText plain = attachmentString(chip);
  ASSERT_EQ(plain.size(), 1);
  EXPECT_EQ(plain[0].cell, chip);
  EXPECT_FALSE(plain[0].attributes.action);
  EXPECT_TRUE(plain[0].attributes.toolTip.isEmpty());
  const RichText linked = attachmentString(chip, Action::copy(QStringLiteral("語")), QStringLiteral("tip"));
  EXPECT_EQ(describeAction(*linked[0].attributes.action), QStringLiteral("copy(語)"));
  EXPECT_EQ(linked[0].attributes.toolTip, QStringLiteral("tip"));
}

TEST(PitchCell, MoraeNumberAndSize) {
  const QFont font = fonts::japanese(13);
  PitchCell cell(QStringLiteral("きょう"), 1, font, Qt::gray, Qt::blue);
  EXPECT_EQ(cell.mora, (QStringList{QStringLiteral("きょ"), QStringLiteral("う")}));
  const QFontMetricsF m(font);
  EXPECT_EQ(cell.widths[0], std::ceil(m.horizontalAdvance(QStringLiteral("きょ"))) + 2);
  EXPECT_EQ(cell.number, QStringLiteral("[1]"));
  EXPECT_EQ(cell.numberFont.pixelSize(), 10);  // 0.77 × 13
  EXPECT_DOUBLE_EQ(cell.descent, m.descent());
  EXPECT_EQ(cell.size.height(), std::ceil(m.ascent() + m.descent()) + 3);
  EXPECT_NEAR(cell.size.width(),
              cell.widths[0] + cell.widths[1] + QFontMetricsF(cell.numberFont).horizontalAdvance(QStringLiteral("[1]")) + 3,
              1e-9);
  EXPECT_EQ(PitchCell(QStringLiteral("はし"), 0, font, Qt::gray, Qt::blue).number, QStringLiteral("[0]"));
  EXPECT_EQ(PitchCell(QStringLiteral("はし"), 3, font, Qt::gray, Qt::blue).number, QStringLiteral("[3]"));
}

TEST(PitchGeometry, HighLinesAndDrop) {
  // Widths of 10 per mora in a frame from (100, 50) to (200, 80); "H" high, "-" low, "|" the drop.
  auto pattern = [](int morae, int position) {
    const QList<qreal> widths(morae, 10);
    const PitchGeometry g = pitchGeometry(widths, position, QRectF(100, 50, 100, 30), 13, 10);
    QString out;
    for (int i = 0; i < morae; ++i) {
      const qreal x = 100 + 10 * i;
      bool high = false;
      for (const QLineF& l : g.highLines) high = high || (l.x1() == x && l.x2() == x + 10 && l.y1() == 51.5);
      out += high ? u'H' : u'-';
      if (g.drop && g.drop->x1() == x + 10) out += u'|';
    }
    return out;
  };
  EXPECT_EQ(pattern(3, 0), QStringLiteral("-HH"));
  EXPECT_EQ(pattern(3, 1), QStringLiteral("H|--"));
  EXPECT_EQ(pattern(3, 3), QStringLiteral("-HH|"));
  EXPECT_EQ(pattern(4, 2), QStringLiteral("-H|--"));
  EXPECT_EQ(pattern(3, 7), QStringLiteral("-HH"));  // past the last mora: no drop
  EXPECT_EQ(pattern(3, -1), QStringLiteral("---"));

  const PitchGeometry g = pitchGeometry({10, 10}, 1, QRectF(100, 50, 100, 30), 13, 10);
  ASSERT_TRUE(g.drop);
  EXPECT_EQ(*g.drop, QLineF(110, 51.5, 110, 75));
  EXPECT_EQ(g.moraOrigins, (QList<QPointF>{QPointF(101, 53), QPointF(111, 53)}));
  EXPECT_EQ(g.numberOrigin, QPointF(122, 53 + 3 * 0.6));
  // No morae: only the number, 2 points right of the left edge.
  EXPECT_EQ(pitchGeometry({}, 0, QRectF(100, 50, 100, 30), 13, 10).numberOrigin.x(), 102);
}

}  // namespace
}  // namespace kivomar::entry
