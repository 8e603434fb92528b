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

// Words whose readings are wider than their kanji, split per kanji as the engine's furigana are.
struct WideReading {
  const char* name;
  QList<RubySegment> segments;
};

QList<WideReading> wideReadings() {
  auto s = [](const char* base, const char* ruby = nullptr) {
    return RubySegment{QString::fromUtf8(base), ruby ? std::optional<QString>(QString::fromUtf8(ruby)) : std::nullopt};
  };
  return {
      {"勉強", {s("勉", "べん"), s("強", "きょう")}},
      {"上下", {s("上", "じょう"), s("下", "げ")}},
      {"新しい", {s("新", "あたら"), s("しい")}},
      {"考える", {s("考", "かんが"), s("える")}},
      {"お話し中", {s("お"), s("話", "はな"), s("し"), s("中", "ちゅう")}},
      {"大丈夫", {s("大", "だい"), s("丈", "じょう"), s("夫", "ぶ")}},
      {"承る", {s("承", "うけたまわ"), s("る")}},
      {"お承り中", {s("お"), s("承", "うけたまわ"), s("り"), s("中", "ちゅう")}},
      {"勉強 whole", {s("勉強", "べんきょう")}},
  };
}

// The bases follow each other at their own advances, every reading lies inside the cell, and no
// two readings overlap: a reading never spreads or clips its word.
TEST(RubyLineCell, WideReadingsNeverSpreadTheWord) {
  const QFont font = fonts::japanese(24);
  const QFontMetricsF metrics(font);
  for (const WideReading& w : wideReadings()) {
    SCOPED_TRACE(w.name);
    RubyLineCell cell(w.segments, font, Qt::white, Qt::gray, 0.46);
    const auto& p = cell.placements();
    ASSERT_EQ(p.size(), w.segments.size());
    qreal x = p[0].baseX;
    qreal previousRubyEnd = -1e9;
    for (qsizetype k = 0; k < p.size(); ++k) {
      EXPECT_NEAR(p[k].baseX, x, 1e-9);
      EXPECT_NEAR(p[k].width, metrics.horizontalAdvance(w.segments[k].base), 1e-9);
      x += p[k].width;
      if (!w.segments[k].hasRuby()) continue;
      EXPECT_GE(p[k].rubyX, -1e-9);
      EXPECT_LE(p[k].rubyX + p[k].rubyWidth, cell.size.width() + 1e-9);
      EXPECT_GE(p[k].rubyX, previousRubyEnd - 1e-9);
      EXPECT_GE(p[k].rubyScale, RubyLineCell::kMinRubyScale);
      previousRubyEnd = p[k].rubyX + p[k].rubyWidth;
    }
    EXPECT_NEAR(cell.baseEnd(), x, 1e-9);
    EXPECT_LE(x, cell.size.width());
  }
}

// Drawn, the base glyphs of a word with readings are the glyphs of the bare word, column for
// column, moved only by the room the readings take left of the word.
TEST(RubyLineCell, BaseGlyphsStayAdjacentWhenDrawn) {
  const QFont font = fonts::japanese(24);
  for (const WideReading& w : wideReadings()) {
    SCOPED_TRACE(w.name);
    QList<RubySegment> bare;
    for (const RubySegment& s : w.segments) bare.push_back({s.base, std::nullopt});
    // Transparent readings: only the bases reach the image.
    RubyLineCell withRuby(w.segments, font, Qt::black, Qt::transparent, 0.46);
    RubyLineCell plain(bare, font, Qt::black, Qt::transparent, 0.46);
    const int width = static_cast<int>(withRuby.size.width()) + 40;
    auto draw = [&](const RubyLineCell& cell, qreal left) {
      QImage image(QSize(width, 80), QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      QPainter painter(&image);
      // Both baselines at y 60.
      cell.drawLine(painter, QRectF(QPointF(left, 60 - cell.ascent), cell.size));
      return image;
    };
    // The bare word drawn where the word with readings puts its first base.
    const QImage a = draw(withRuby, 0);
    const QImage b = draw(plain, withRuby.placements()[0].baseX);
    int inked = 0;
    for (int y = 0; y < 80; ++y) {
      for (int x = 0; x < width; ++x) {
        ASSERT_EQ(a.pixel(x, y), b.pixel(x, y)) << "at " << x << ", " << y;
        inked += qRed(b.pixel(x, y)) < 128;
      }
    }
    EXPECT_GT(inked, 50);
  }
}

TEST(RubyLineCell, ReadingSetSmallerOnlyWhereNeighboursHoldItIn) {
  const QFont font = fonts::japanese(24);
  // Between two kana that leave too little room, the reading is set smaller …
  RubyLineCell squeezed({{QStringLiteral("お"), std::nullopt},
                         {QStringLiteral("承"), QStringLiteral("うけたまわ")},
                         {QStringLiteral("り"), std::nullopt}},
                        font, Qt::white, Qt::gray, 0.46);
  EXPECT_LT(squeezed.placements()[1].rubyScale, 1);
  // … while at the end of a word the cell grows to hold it at its full size.
  RubyLineCell atEnd({{QStringLiteral("承"), QStringLiteral("うけたまわ")}, {QStringLiteral("る"), std::nullopt}}, font,
                     Qt::white, Qt::gray, 0.46);
  EXPECT_EQ(atEnd.placements()[0].rubyScale, 1);
  EXPECT_GT(atEnd.placements()[0].baseX, 0);
  EXPECT_NEAR(atEnd.placements()[0].rubyX, 0, 1e-9);
}

// A long base: the character edges, measured one character at a time, still add up to the
// measured width of the whole base, so a click near its end finds its last characters.
TEST(RubyLineCell, LongBaseCharacterEdges) {
  const QFont font = fonts::japanese(14);
  const QString base = QString(3999, QChar(0x6F22)) + QStringLiteral("字");
  RubyLineCell cell({{base, QStringLiteral("かん")}}, font, Qt::white, Qt::gray, 0.46);
  cell.clickable = [](const QString&) { return true; };
  EXPECT_EQ(cell.string.size(), 4000);
  EXPECT_NEAR(cell.baseEnd() - cell.placements()[0].baseX, QFontMetricsF(font).horizontalAdvance(base), 1e-6);
  EXPECT_EQ(cell.clickableText(cell.baseEnd() - 1), QStringLiteral("字"));
  EXPECT_EQ(cell.clickableText(cell.baseEnd() - 20), QStringLiteral("漢"));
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
