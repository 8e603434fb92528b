// The word map's legend as drawn: its groups wrap as wholes (the levels never leave one chip alone
// on a line) and its hint wraps whole at every width of the bar, and a level chip absent from the
// map stays visible in every theme (drawn hollow in its colour, not faded to a quarter).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QScrollBar>

#include <cmath>
#include <memory>

#include "entry/Cells.h"
#include "entry/Colors.h"
#include "map_fixture.h"
#include "testing/DrawnText.h"
#include "toolkit/Contrast.h"
#include "toolkit/Theme.h"
#include "words/map/LegendBar.h"
#include "words/map/LegendModel.h"

namespace kivomar::words::idea {
namespace {

using namespace maptest;

double luminance(const QColor& c) {
  auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The bar of the cat map in Japanese mode: its ring words have N5 to N2; N1 is absent.
LegendBar* bar(const Theme& theme) {
  auto* legend = new LegendBar;
  legend->setContent(legendContent(catMap(), "ja", IdeaFilter{}), theme);
  return legend;
}

TEST(Legend, GroupsWrapAsWholes) {
  std::unique_ptr<LegendBar> legend(bar(themeNamed("dark")));
  legend->show();
  for (int width = 260; width <= 1000; width += 10) {
    legend->resize(width, 200);
    QApplication::processEvents();
    // 難度 and its five levels stand on one line.
    QList<int> lines{legend->levelLabel()->geometry().center().y()};
    for (LegendChipButton* chip : legend->chips()) {
      if (chip->chip().group == LegendGroup::Level) lines << chip->geometry().center().y();
    }
    for (const int y : lines) EXPECT_EQ(y, lines.first()) << width;
    // The parts of speech too, and every chip inside the bar.
    QList<int> pos;
    for (LegendChipButton* chip : legend->chips()) {
      if (chip->chip().group == LegendGroup::Pos) pos << chip->geometry().center().y();
      EXPECT_TRUE(legend->rect().contains(chip->geometry())) << width;
    }
    for (const int y : pos) EXPECT_EQ(y, pos.first()) << width;
    // The hint under the chips wraps between its pieces, each whole inside the bar.
    QStringList pieces;
    for (const QLabel* piece : legend->hintPieces()) {
      pieces << piece->text();
      EXPECT_GE(piece->width(), piece->sizeHint().width()) << width;
      EXPECT_TRUE(legend->rect().contains(piece->geometry())) << width << " " << piece->text().toStdString();
    }
    EXPECT_EQ(pieces.join(""), "越靠近中心關係越近 · 同類的字排在一起 · 另有 7 個較遠的字");
  }
  EXPECT_EQ(legend->hintPieces().size(), 3);
}

// Dimmed chips (absent from the map, or passed over by another filter) are drawn hollow rather than
// faded: in every theme their text reads 4.5:1 on the bar and their marks stand 3:1 (each with the
// margin of 0.2), like the chips at full strength.
TEST(Legend, DimmedChipsStayReadableInEveryTheme) {
  for (const ThemeChoice& choice : themeChoices()) {
    const Theme theme = themeNamed(choice.name);
    IdeaFilter filter;
    filter.why.insert("synonym");  // every other present chip is passed over
    std::unique_ptr<LegendBar> legend(new LegendBar);
    legend->setContent(legendContent(catMap(), "ja", filter), theme);
    legend->resize(900, 120);
    legend->show();
    QApplication::processEvents();
    int dimmed = 0;
    for (LegendChipButton* chip : legend->chips()) {
      const std::string what = choice.name.toStdString() + " " + chip->chip().value.toStdString();
      dimmed += chip->chip().dimmed;
      // The drawn chip: some pixels of its text or mark stand out from the bar as text would.
      const QImage image = chip->grab().toImage();
      double best = 0;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) best = std::max(best, contrast(image.pixelColor(x, y), theme.bg2));
      }
      EXPECT_GE(best, 4.7) << what;
    }
    EXPECT_GE(dimmed, 8) << choice.name.toStdString();
  }
}

// The Chinese text of the legend's chips (the kinds' captions, 點過, the parts of speech on their
// small chips) reads 4.5:1 as drawn (testing/DrawnText.h) in every theme: at full strength, dimmed,
// and on the recess of a chip that is on.
TEST(Legend, ChineseTextReadsAsDrawn) {
  for (const ThemeChoice& choice : themeChoices()) {
    const Theme theme = themeNamed(choice.name);
    IdeaFilter filter;
    filter.why.insert("synonym");  // on; every other present chip is passed over, so dimmed
    for (const IdeaFilter& f : {IdeaFilter{}, filter}) {
      std::unique_ptr<LegendBar> legend(new LegendBar);
      legend->setContent(legendContent(catMap(), "ja", f), theme);
      int measured = 0;
      for (LegendChipButton* chip : legend->chips()) {
        const std::string what = choice.name.toStdString() + " " + chip->chip().caption.toStdString() +
                                 (chip->chip().dimmed ? " dimmed" : "") + (chip->chip().on ? " on" : "");
        if (const auto cell = std::dynamic_pointer_cast<const entry::ChipCell>(chip->cell())) {
          if (testing::hanCharacterBoxes(cell->text.text, cell->text.font, {}).isEmpty()) continue;
          EXPECT_GE(testing::drawnChipContrast(*cell, theme.bg2), kTextContrast) << what;
          ++measured;
          continue;
        }
        const QString caption = chip->caption();
        const QFont font = chip->captionFont();
        const QFontMetricsF metrics(font);
        const QSize size(static_cast<int>(std::ceil(metrics.horizontalAdvance(caption))), static_cast<int>(std::ceil(metrics.height())));
        const QColor under = chip->chip().on ? theme.chip : theme.bg2;
        const qreal drawn = testing::drawnContrast(
            [&](QPainter& painter, QPointF at) {
              painter.setFont(font);
              painter.setPen(chip->captionColor());
              painter.drawText(at + QPointF(0, metrics.ascent()), caption);
            },
            [&](QPointF at) { return testing::hanCharacterBoxes(caption, font, at + QPointF(0, metrics.ascent())); }, size,
            under, under);
        EXPECT_GE(drawn, kTextContrast) << what;
        ++measured;
      }
      EXPECT_GE(measured, 8) << choice.name.toStdString();
    }
  }
}

}  // namespace
}  // namespace kivomar::words::idea
