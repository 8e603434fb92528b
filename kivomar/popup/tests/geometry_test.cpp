// The popup's pure rules as tables: placement beside a line, the search box and the pinned window,
// the stored window rectangle, side-column widths, grip zones and drags, the completion list, and
// the side column's geometry and texts.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QJsonArray>
#include <QMargins>
#include <QRect>

#include "popup/PopupGeometry.h"
#include "popup/PopupText.h"
#include "popup/SideGeometry.h"
#include "testing/QtPrinters.h"
#include "toolkit/Fonts.h"

namespace kivomar::popup {
namespace {

// A 1440 × 900 primary screen with a 25-point panel along its top, and a 1920 × 1080 screen to
// its right.
const ScreenArea kLeft{{0, 0, 1440, 900}, {0, 25, 1440, 875}};
const ScreenArea kRight{{1440, 0, 1920, 1080}, {1440, 0, 1920, 1080}};
const ScreenLayout kOne{{kLeft}, 0};
const ScreenLayout kTwo{{kLeft, kRight}, 0};
const QSizeF kPopup(420, 520);

TEST(Placement, BesideTheLine) {
  struct Case {
    const char* name;
    QPointF point;
    std::optional<QRectF> line;
    ScreenLayout screens;
    QRectF expected;
  };
  const QRectF line200(90, 190, 300, 20);
  const Case cases[] = {
      {"below the line", {100, 200}, line200, kOne, {112, 216, 420, 520}},
      {"no line: 18 below the pointer", {100, 200}, std::nullopt, kOne, {112, 218, 420, 520}},
      {"right edge: ends at the visible edge", {1300, 200}, std::nullopt, kOne, {1020, 218, 420, 520}},
      {"flipped above the line", {100, 600}, QRectF(90, 590, 300, 20), kOne, {112, 64, 420, 520}},
      {"neither side holds it: the larger side (below), shorter", {100, 400}, QRectF(90, 390, 300, 20), kOne,
       {112, 416, 420, 484}},
      {"neither side holds it: the larger side (above), shorter", {100, 550}, QRectF(90, 540, 300, 20), kOne,
       {112, 25, 420, 509}},
      {"no line, flipped 24 above the pointer", {100, 600}, std::nullopt, kOne, {112, 56, 420, 520}},
      {"second screen", {1500, 100}, std::nullopt, kTwo, {1512, 118, 420, 520}},
      {"first screen's edge, not the neighbour's", {1400, 100}, std::nullopt, kTwo, {1020, 118, 420, 520}},
      {"second screen's corner", {3300, 900}, QRectF(3250, 890, 100, 20), kTwo, {2940, 364, 420, 520}},
      {"on no screen: the main screen", {5000, 100}, std::nullopt, ScreenLayout{{kLeft, kRight}, 1}, {2940, 118, 420, 520}},
      {"no screens at all", {5000, 2000}, std::nullopt, ScreenLayout{}, {5012, 2018, 420, 520}},
      {"narrow screen: no wider than it", {100, 100}, std::nullopt,
       ScreenLayout{{{{0, 0, 300, 900}, {0, 0, 300, 900}}}, 0}, {0, 118, 300, 520}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lookupPlacement(c.point, c.line, kPopup, c.screens), c.expected) << c.name;
  }
}

// Every line on 768- and 800-pixel screens (with and without a desktop panel, alone and beside
// another screen), from the top edge to the bottom edge: the popup stays on the screen under the
// point, never covers the line, keeps its whole height where one side has room for it, and else is
// at least the least placed height.
TEST(Placement, NeverOverTheLine) {
  const ScreenArea s800{{0, 0, 1280, 800}, {0, 0, 1280, 800}};
  const ScreenArea s768{{0, 0, 1366, 768}, {0, 27, 1366, 741}};  // a panel along the top
  const ScreenArea s768bottom{{0, 0, 1366, 768}, {0, 0, 1366, 728}};  // a dock along the bottom
  const ScreenArea beside{{1280, -100, 1024, 1000}, {1280, -100, 1024, 1000}};
  struct Layout {
    const char* name;
    ScreenLayout screens;
    ScreenArea screen;
  };
  const Layout layouts[] = {
      {"800", {{s800}, 0}, s800},
      {"768 with a top panel", {{s768}, 0}, s768},
      {"768 with a bottom dock", {{s768bottom}, 0}, s768bottom},
      {"800 beside a taller screen", {{s800, beside}, 0}, s800},
  };
  for (const Layout& l : layouts) {
    const QRectF v = l.screen.visible;
    for (qreal top = v.top(); top + 20 <= v.bottom(); top += 5) {
      for (qreal lineHeight : {16.0, 20.0, 40.0}) {
        if (top + lineHeight > v.bottom()) continue;
        const QRectF line(40, top, 700, lineHeight);
        const QPointF point(300, top + lineHeight / 2);
        const QRectF p = lookupPlacement(point, line, kPopup, l.screens);
        const std::string at = std::string(l.name) + ", line at " + std::to_string(int(top)) + " high " +
                               std::to_string(int(lineHeight));
        EXPECT_TRUE(v.contains(p)) << at;
        EXPECT_FALSE(p.intersects(line)) << at;
        EXPECT_EQ(p.width(), 420) << at;
        const bool room = line.bottom() + 6 + 520 <= v.bottom() || line.top() - 6 - 520 >= v.top();
        if (room) {
          EXPECT_EQ(p.height(), 520) << at;
        } else {
          EXPECT_GE(p.height(), kLeastPlacedHeight) << at;
          // The larger side, all of it.
          EXPECT_EQ(p.height(), std::floor(std::max(v.bottom() - line.bottom() - 6, line.top() - 6 - v.top()))) << at;
        }
      }
    }
  }

  // Without a line rectangle the pointer's 18 rows above and below stay free.
  for (qreal y = 30; y < 780; y += 10) {
    const QRectF p = lookupPlacement({300, y}, std::nullopt, kPopup, {{s800}, 0});
    EXPECT_TRUE(p.top() >= y + 18 || p.bottom() <= y - 24) << y;
    EXPECT_GE(p.height(), kLeastPlacedHeight) << y;
  }
}

TEST(Placement, TallLinesAndTinyScreens) {
  const ScreenArea s800{{0, 0, 1280, 800}, {0, 0, 1280, 800}};
  const ScreenLayout one{{s800}, 0};
  struct Case {
    const char* name;
    QPointF point;
    QRectF line;
    QRectF expected;
  };
  const Case cases[] = {
      // Neither side leaves 180: beside the line, at its height, as far as the screen allows.
      {"a tall line: right of it", {200, 400}, {100, 150, 500, 500}, {606, 150, 420, 520}},
      {"a tall narrow line", {200, 400}, {100, 180, 300, 460}, {406, 180, 420, 520}},
      {"a tall wide line: left of it", {900, 400}, {700, 150, 500, 500}, {274, 150, 420, 520}},
      // Nowhere free: the least height on the larger side, on the screen.
      {"a line across the screen", {640, 400}, {0, 160, 1280, 480}, {652, 620, 420, 180}},
  };
  for (const Case& c : cases) EXPECT_EQ(lookupPlacement(c.point, c.line, kPopup, one), c.expected) << c.name;

  // A popup smaller than the least height keeps its own height.
  EXPECT_EQ(lookupPlacement({100, 400}, QRectF(90, 390, 300, 20), QSizeF(420, 150), one), QRectF(112, 416, 420, 150));
  // A screen smaller than the popup: no larger than its visible frame.
  const ScreenLayout small{{{{0, 0, 640, 480}, {0, 0, 640, 480}}}, 0};
  EXPECT_EQ(lookupPlacement({10, 10}, std::nullopt, QSizeF(30000, 30000), small), QRectF(0, 28, 640, 452));
}

TEST(Placement, SearchBoxAndPinnedWindow) {
  // Centred, a quarter of the free height above.
  EXPECT_EQ(searchPlacement({700, 400}, kPopup, kOne), QRectF(510, 113.75, 420, 520));
  // Under the pointer on the second screen.
  EXPECT_EQ(searchPlacement({2000, 400}, kPopup, kTwo), QRectF(1440 + 750, 140, 420, 520));
  // Never larger than the visible frame.
  const ScreenLayout small{{{{0, 0, 800, 400}, {0, 0, 800, 400}}}, 0};
  EXPECT_EQ(searchPlacement({10, 10}, kPopup, small), QRectF(190, 0, 420, 400));
  // No screen: a 1440 × 900 frame.
  EXPECT_EQ(searchPlacement({10, 10}, kPopup, ScreenLayout{}), QRectF(510, 95, 420, 520));
}

TEST(Placement, StoredWindowRectangle) {
  // Bottom-left origin of the primary screen, each value truncated toward zero.
  EXPECT_EQ(toStoredRect({100, 200, 420, 520}, kOne), (std::array<qint64, 4>{100, 180, 420, 520}));
  EXPECT_EQ(toStoredRect({100.7, 200.2, 420.9, 520.5}, kOne), (std::array<qint64, 4>{100, 179, 420, 520}));
  EXPECT_EQ(fromStoredRect(QJsonArray{100, 180, 420, 520}, kOne, {}), QRect(100, 200, 420, 520));
  // On the second screen (it meets that screen's visible frame).
  EXPECT_EQ(fromStoredRect(QJsonArray{2000, 0, 400, 300}, kTwo, {}), QRect(2000, 600, 400, 300));

  struct Bad {
    const char* name;
    QJsonValue value;
  };
  const Bad bad[] = {
      {"no width", QJsonArray{100, 180, 0, 520}},
      {"three numbers", QJsonArray{100, 180, 420}},
      {"five numbers", QJsonArray{100, 180, 420, 520, 1}},
      {"a text", QJsonArray{100, "180", 420, 520}},
      {"not a list", QJsonValue(3)},
      {"on no screen (that screen is gone)", QJsonArray{2000, 0, 400, 300}},
  };
  for (const Bad& b : bad) EXPECT_EQ(fromStoredRect(b.value, kOne, {}), std::nullopt) << b.name;

  // Sizes a hand-edited file may hold, and rectangles saved on other screens: the whole window, the
  // window manager's title bar and borders included, fitted to the visible frame the rectangle
  // meets most.
  const QMargins none, openbox(1, 21, 1, 5);
  const ScreenLayout small{{{{0, 0, 1024, 600}, {0, 0, 1024, 600}}}, 0};
  struct Fit {
    const char* name;
    QJsonArray stored;
    const ScreenLayout& screens;
    QMargins decorations;
    QRect expected;
  };
  const Fit fits[] = {
      {"huge", {0, 0, 30000, 30000}, kOne, none, {0, 25, 1440, 875}},
      {"huge on two screens: the one it meets most", {0, 0, 30000, 30000}, kTwo, none, {1440, 0, 1920, 1080}},
      {"no height: the window's least height", {100, 180, 420, 0}, kOne, none, {100, 720, 420, 140}},
      {"tiny", {100, 180, 10, 10}, kOne, none, {100, 710, 260, 140}},
      {"half off the right edge: moved in", {1300, 180, 420, 520}, kOne, none, {1020, 200, 420, 520}},
      {"the width's largest 32-bit value", {0, 0, 4294967295.0, 520}, kOne, none, {0, 380, 1440, 520}},
      {"inside with its title bar: where it was", {100, 180, 420, 520}, kOne, openbox, {100, 200, 420, 520}},
      {"title bar under the panel: moved down", {100, 350, 420, 520}, kOne, openbox, {100, 46, 420, 520}},
      {"saved high on a taller screen, back on 1024 × 600", {700, 300, 420, 560}, small, openbox, {603, 21, 420, 560}},
      {"taller than 1024 × 600 with its title bar: shortened", {0, 0, 420, 700}, small, openbox, {1, 21, 420, 574}},
      {"huge with decorations", {0, 0, 30000, 30000}, kOne, openbox, {1, 46, 1438, 849}},
  };
  for (const Fit& f : fits) EXPECT_EQ(fromStoredRect(f.stored, f.screens, f.decorations), f.expected) << f.name;

  EXPECT_EQ(clampedPopupWidth(QJsonValue()), 420);
  EXPECT_EQ(clampedPopupHeight(QJsonValue()), 520);
  EXPECT_EQ(clampedPopupWidth(0), 260);
  EXPECT_EQ(clampedPopupWidth(4294967295.0), 1600);
  EXPECT_EQ(clampedPopupHeight(30000), 1600);
  EXPECT_EQ(clampedPopupHeight(100), 180);
  EXPECT_EQ(clampedPopupWidth(500), 500);

  EXPECT_EQ(lineRectOf(QJsonArray{1, 2, 3, 4}), QRectF(1, 2, 3, 4));
  EXPECT_EQ(lineRectOf(QJsonValue()), std::nullopt);
  EXPECT_EQ(lineRectOf(QJsonArray{1, 2, 3}), std::nullopt);
}

TEST(SideWidth, ByPanelWidthZoomAndCollapse) {
  struct Case {
    qreal panel, base, zoom;
    bool collapsed;
    qreal expected;
  };
  const Case cases[] = {
      {320, 124, 1, false, 120},  // 200 points left for the entry
      {280, 124, 1, false, 0},    // 80 < 90: hidden
      {600, 124, 1, false, 124},
      {380, 124, 2, false, 180},  // wanted 248, usable 180 = 2 × 90
      {379, 124, 2, false, 0},
      {600, 124, 1, true, 0},
      {600, 124.4, 1.5, false, 187},  // round(186.6)
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sideColumnWidth(c.panel, c.base, c.zoom, c.collapsed), c.expected) << c.panel << " " << c.zoom;
  }
}

TEST(SideWidth, SplitterDrag) {
  EXPECT_EQ(splitBaseWidth(50, 500, 1), 90);
  EXPECT_EQ(splitBaseWidth(400, 500, 1), 300);
  EXPECT_EQ(splitBaseWidth(400, 620, 2), 200);  // drawn 400 wide
  EXPECT_EQ(splitBaseWidth(400, 420, 2), 110);
  EXPECT_EQ(splitBaseWidth(1000, 2000, 1), 640);
  EXPECT_EQ(splitBaseWidth(150, 250, 1), 90);  // a narrow panel still allows 90
}

TEST(Zoom, StoredValuesClampWithoutRounding) {
  EXPECT_EQ(clampedZoom(QJsonValue()), 1.0);
  EXPECT_EQ(clampedZoom(5), 2.0);
  EXPECT_EQ(clampedZoom(0.1), 0.7);
  EXPECT_EQ(clampedZoom(1.25), 1.25);
  EXPECT_EQ(clampedZoom(QStringLiteral("2")), 1.0);
}

TEST(Grip, EdgeZones) {
  const QSizeF size(400, 300);
  struct Case {
    QPointF point;
    Edges expected;
  };
  const Case cases[] = {
      {{200, 2}, EdgeTop},         {{200, 3}, 0},                {{200, 4}, 0},  // 3 points at the top
      {{3, 100}, EdgeLeft},        {{6, 100}, 0},                {{397, 100}, EdgeRight},
      {{393, 100}, 0},             {{200, 297}, EdgeBottom},     {{200, 293}, 0},
      {{13, 13}, EdgeTop | EdgeLeft},  {{14, 10}, 0},  // the top corners are 14 square
      {{386, 13}, EdgeTop | EdgeRight}, {{385, 13}, 0},
      {{17, 282}, EdgeBottom | EdgeLeft}, {{18, 290}, 0}, {{17, 281}, 0},  // the bottom ones 18
      {{382, 282}, EdgeBottom | EdgeRight}, {{381, 290}, 0},
      {{3, 296}, EdgeBottom | EdgeLeft}, {{397, 296}, EdgeBottom | EdgeRight},
      {{-1, 5}, 0},                {{400, 5}, 0},                {{5, 300}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(gripEdgesAt(c.point, size), c.expected) << c.point.x() << "," << c.point.y();
}

TEST(Grip, DragFrames) {
  const QRectF start(100, 100, 400, 300);
  const QSizeF minimum(260, 140);
  struct Case {
    const char* name;
    Edges edges;
    QPointF delta;
    QRectF expected;
  };
  const Case cases[] = {
      {"left edge in", EdgeLeft, {50, 0}, {150, 100, 350, 300}},
      {"left edge stops at the minimum width, right edge stays", EdgeLeft, {200, 0}, {240, 100, 260, 300}},
      {"top edge up: the bottom stays", EdgeTop, {0, -50}, {100, 50, 400, 350}},
      {"top edge down stops at the minimum height", EdgeTop, {0, 200}, {100, 260, 400, 140}},
      {"right edge in stops at the minimum", EdgeRight, {-300, 0}, {100, 100, 260, 300}},
      {"bottom-right corner", EdgeBottom | EdgeRight, {10, 10}, {100, 100, 410, 310}},
      {"whole pixels", EdgeLeft | EdgeBottom, {10.5, 20.4}, {110, 100, 390, 321}},
      {"the other edges never move", EdgeRight, {30, 80}, {100, 100, 430, 300}},
  };
  for (const Case& c : cases) EXPECT_EQ(dragFrame(start, c.edges, c.delta, minimum), c.expected) << c.name;
}

TEST(Suggestions, RowsAndHighlight) {
  EXPECT_EQ(suggestListHeight(5), 138);
  EXPECT_EQ(suggestListHeight(0), 8);
  EXPECT_EQ(suggestRowAt(3.9, 3), std::nullopt);
  EXPECT_EQ(suggestRowAt(4, 3), 0);
  EXPECT_EQ(suggestRowAt(29.9, 3), 0);
  EXPECT_EQ(suggestRowAt(30, 3), 1);
  EXPECT_EQ(suggestRowAt(82, 3), std::nullopt);

  using H = std::optional<qsizetype>;
  // Zoomed, every length scales: the bar, the rows and their margin.
  EXPECT_EQ(searchBarHeight(2.0), 80);
  EXPECT_EQ(searchBarHeight(1.3), 52);
  EXPECT_EQ(suggestListHeight(5, 2.0), 276);
  EXPECT_EQ(suggestRowAt(7.9, 3, 2.0), std::nullopt);
  EXPECT_EQ(suggestRowAt(8, 3, 2.0), 0);
  EXPECT_EQ(suggestRowAt(60, 3, 2.0), 1);
  EXPECT_EQ(suggestRowAt(164, 3, 2.0), std::nullopt);
  EXPECT_EQ(suggestRowRect(1, 400, 2.0), QRectF(8, 60, 384, 52));

  // The rows the list shows under the bar, leaving the first result's head line in sight.
  struct Fit {
    qsizetype rows;
    qreal room;  // under the search bar
    qreal zoom;
    qsizetype shown;
  };
  const Fit fits[] = {
      {8, 450, 1.0, 8},  // the usual popup, 520 high
      {3, 450, 1.0, 3},
      {8, 410, 2.0, 4},  // 520 high at 200 %
      {8, 310, 2.0, 3},  // 420 high at 200 %
      {8, 140, 2.0, 1},  // never none while there are completions
      {8, 150, 1.0, 2},
      {0, 450, 1.0, 0},
  };
  for (const Fit& f : fits) EXPECT_EQ(suggestRowsThatFit(f.rows, f.room, f.zoom), f.shown) << f.room << " at " << f.zoom;

  EXPECT_EQ(movedHighlight(H(), 3, true), 0);
  EXPECT_EQ(movedHighlight(H(), 3, false), 2);
  EXPECT_EQ(movedHighlight(0, 3, true), 1);
  EXPECT_EQ(movedHighlight(1, 3, false), 0);
  EXPECT_EQ(movedHighlight(0, 3, false), std::nullopt);
  EXPECT_EQ(movedHighlight(2, 3, true), std::nullopt);
  EXPECT_EQ(movedHighlight(H(), 0, true), std::nullopt);

  EXPECT_EQ(scrolledTo(0, 48, 1000, 400), 48);
  EXPECT_EQ(scrolledTo(590, 48, 1000, 400), 600);
  EXPECT_EQ(scrolledTo(10, -48, 1000, 400), 0);
  EXPECT_EQ(scrolledTo(0, 48, 300, 400), 0);
}

QList<SideItem> items(const QString& pins) {
  QList<SideItem> out;
  for (QChar c : pins) out.push_back({out.size() + 1, c == u'P', QStringLiteral("ja"), QStringLiteral("語"), {}, {}});
  return out;
}

TEST(SideColumnGeometry, RowsAndHeaderByZoomAndWidth) {
  struct Case {
    qreal width, zoom, header, row;
  };
  const Case cases[] = {
      {124, 1, 20, 36},     // narrow rows: two lines
      {209, 1, 20, 36},
      {210, 1, 20, 24},     // from 210 × zoom on: one line
      {300, 1.5, 30, 54},   // 300 < 315: narrow
      {315, 1.5, 30, 36},
      {147, 0.7, 14, 17},   // nearest(16.8)
      {124, 1.1, 22, 40},   // nearest(39.6)
      {124, 1.25, 25, 45},
  };
  for (const Case& c : cases) {
    const SideGeometry g(items("UU"), c.width, 400, c.zoom, 0);
    EXPECT_EQ(g.headerHeight(), c.header) << c.width << " " << c.zoom;
    EXPECT_EQ(g.rowHeight(), c.row) << c.width << " " << c.zoom;
  }
}

TEST(SideColumnGeometry, PinnedGroupScrollAndThumb) {
  const SideGeometry g(items("PPUU"), 124, 100, 1, 0);
  EXPECT_EQ(g.lastPinned(), 1);
  EXPECT_EQ(g.firstAfterPinned(), 2);
  EXPECT_EQ(g.rowTop(0), 24);
  EXPECT_EQ(g.rowTop(1), 60);
  EXPECT_EQ(g.rowTop(2), 103);  // 7 points apart from the pinned group
  EXPECT_EQ(g.contentHeight(), 179);
  EXPECT_EQ(g.maxScroll(), 79);
  EXPECT_EQ(g.clampScroll(-5), 0);
  EXPECT_EQ(g.clampScroll(500), 79);
  ASSERT_TRUE(g.hasThumb());
  EXPECT_NEAR(g.thumbHeight(), 96.0 * 100 / 179, 1e-9);
  EXPECT_EQ(g.thumbY(), 2);
  EXPECT_NEAR(g.thumbRatio(), 79 / (96 - 96.0 * 100 / 179), 1e-9);
  const SideGeometry scrolled(items("PPUU"), 124, 100, 1, 79);
  EXPECT_NEAR(scrolled.thumbY(), 96 - 96.0 * 100 / 179 + 2, 1e-9);
  EXPECT_EQ(scrolled.rowTop(0), 24 - 79);

  // Every item pinned: no separator, but the gap still counts in the height.
  const SideGeometry allPinned(items("PP"), 124, 400, 1, 0);
  EXPECT_EQ(allPinned.firstAfterPinned(), std::nullopt);
  EXPECT_EQ(allPinned.contentHeight(), 107);
  EXPECT_FALSE(allPinned.hasThumb());
  // A pinned item after an unpinned first one is no group.
  const SideGeometry later(items("UP"), 124, 400, 1, 0);
  EXPECT_EQ(later.lastPinned(), std::nullopt);
  EXPECT_EQ(later.rowTop(1), 60);

  // Icons: 18 × zoom, centred in the row above its 2-point gap.
  EXPECT_EQ(g.pinRect(0), QRectF(95, 32, 18, 18));
  EXPECT_EQ(g.deleteRect(0), QRectF(75, 32, 18, 18));
}

TEST(SideColumnGeometry, WhatLiesUnderThePointer) {
  const SideGeometry g(items("PPUU"), 124, 100, 1, 0);  // with a thumb
  const SideGeometry roomy(items("PPUU"), 124, 400, 1, 0);  // without
  struct Case {
    const SideGeometry* g;
    QPointF at;
    SideHover expected;
  };
  const Case cases[] = {
      {&g, {123, 50}, SideHover::splitter()},
      {&g, {121, 50}, SideHover::splitter()},
      {&g, {130, 50}, SideHover::splitter()},  // beyond the edge too
      {&g, {115, 50}, SideHover::thumb()},     // the whole strip
      {&roomy, {115, 50}, SideHover::row(0)},  // no thumb: a row
      {&g, {50, 10}, SideHover::none()},       // header
      {&g, {50, 30}, SideHover::row(0)},
      {&g, {100, 41}, SideHover::pin(0)},
      {&g, {94, 41}, SideHover::pin(0)},       // grown by 1 point
      {&g, {80, 41}, SideHover::remove(0)},
      {&g, {80, 77}, SideHover::remove(1)},
      {&roomy, {50, 98}, SideHover::none()},   // the gap before the unpinned group
      {&roomy, {50, 110}, SideHover::row(2)},
      {&roomy, {50, 180}, SideHover::none()},  // below the last row
  };
  for (const Case& c : cases) {
    const SideHover h = c.g->hoverAt(c.at.x(), c.at.y());
    EXPECT_TRUE(h == c.expected) << c.at.x() << "," << c.at.y() << ": kind " << h.kind << " index " << h.index;
  }
}

TEST(SideColumnTexts, HeaderAndSubtitle) {
  EXPECT_EQ(sideHeaderText(12, 340), QStringLiteral("最近 12 個 · 共 340 個"));
  EXPECT_EQ(sideHeaderText(12, 12), QStringLiteral("共 12 個字"));
  EXPECT_EQ(sideHeaderText(12, 3), QStringLiteral("共 12 個字"));
  EXPECT_EQ(sideHeaderText(1234, 5000), QStringLiteral("最近 1,234 個 · 共 5,000 個"));

  // Too wide for the column: shorter forms, never one that cuts the total.
  const auto perChar = [](const QString& t) { return 10.0 * t.size(); };
  EXPECT_EQ(sideHeaderText(4, 1234, 200, perChar), QStringLiteral("最近 4 個 · 共 1,234 個"));
  EXPECT_EQ(sideHeaderText(4, 1234, 150, perChar), QStringLiteral("最近 4 · 共 1,234"));
  EXPECT_EQ(sideHeaderText(4, 1234, 100, perChar), QStringLiteral("共 1,234 個"));
  EXPECT_EQ(sideHeaderText(12, 12, 10, perChar), QStringLiteral("共 12 個字"));
  // In the column's own font at its default width (124, zoom 1, 16 points of margins), and zoomed.
  for (const qreal z : {1.0, 1.5, 0.7}) {
    const QFont font = fonts::system(10.5 * z);
    const auto width = [&](const QString& t) { return QFontMetricsF(font).horizontalAdvance(t); };
    const qreal room = std::round(124 * z) - 16;
    for (const auto& [listed, total] : {std::pair<qint64, qint64>{4, 1234}, {100, 12345}, {500, 130000}}) {
      const QString header = sideHeaderText(listed, total, room, width);
      EXPECT_LE(width(header), room) << header.toStdString() << " at zoom " << z;
      EXPECT_TRUE(header.contains(formatCount(total))) << header.toStdString();
    }
  }

  const auto subtitle = [](const char* lang, const char* word, const char* reading, const char* gloss) {
    return sideSubtitle({1, false, QString::fromUtf8(lang), QString::fromUtf8(word), QString::fromUtf8(reading),
                         QString::fromUtf8(gloss)});
  };
  EXPECT_EQ(subtitle("ja", "猫", "ねこ", "cat"), QStringLiteral("ねこ · cat"));
  EXPECT_EQ(subtitle("ja", "ねこ", "ねこ", "cat"), QStringLiteral("cat"));
  EXPECT_EQ(subtitle("kanji", "日", "にち", ""), QStringLiteral("にち"));
  EXPECT_EQ(subtitle("ja", "猫", "", "cat"), QStringLiteral("cat"));
  EXPECT_EQ(subtitle("en", "cat", "kæt", "貓"), QStringLiteral("貓"));
  EXPECT_EQ(subtitle("en", "cat", "kæt", ""), QString());
}

TEST(PopupTexts, RepliesBecomeRowsCompletionsAndPayloads) {
  const QJsonObject reply{{"items", QJsonArray{QJsonObject{{"id", 7}, {"pinned", true}, {"lang", "en"}, {"word", "cat"}},
                                               QJsonObject{{"word", "猫"}, {"pinned", "yes"}}, 3}}};
  const SideList list = sideListOf(reply);
  ASSERT_EQ(list.items.size(), 2);
  EXPECT_EQ(list.items[0], (SideItem{7, true, "en", "cat", "", ""}));
  EXPECT_EQ(list.items[1], (SideItem{0, false, "ja", "猫", "", ""}));  // defaults
  EXPECT_EQ(list.total, 2);  // no "total": the number of items
  EXPECT_EQ(sideListOf(QJsonObject{{"items", QJsonArray{}}, {"total", 340}}).total, 340);
  EXPECT_TRUE(sideListOf(QJsonValue()).items.isEmpty());

  const QJsonArray completions{QJsonArray{"食べる", "たべる"}, QJsonArray{"食べ物"}, QJsonArray{1, "x"}, "text",
                               QJsonArray{"cat", 5}};
  EXPECT_EQ(completionsOf(completions),
            (QList<Completion>{{"食べる", "たべる"}, {"食べ物", ""}, {"cat", ""}}));
  EXPECT_TRUE(completionsOf(QJsonObject()).isEmpty());

  EXPECT_EQ(searchPayloadOf(QJsonValue(), "cat"), (QJsonObject{{"kind", "search"}, {"query", "cat"}}));
  EXPECT_EQ(searchPayloadOf(QJsonObject{{"kind", "search"}, {"x", 1}}, "cat"), (QJsonObject{{"kind", "search"}, {"x", 1}}));
}

TEST(PopupTexts, TimingToolTipAndTraceLine) {
  EXPECT_EQ(timingTooltip({{"captureMs", 12}, {"lookupMs", 3}, {"prefetched", true}, {"source", "accessibility"}}, 5),
            QStringLiteral("取詞 12 ms（按住時已預取） · 查詢 3 ms · 畫面 5 ms · 來源 accessibility"));
  EXPECT_EQ(timingTooltip({{"captureMs", 12.5}, {"prefetched", false}}, 0),
            QStringLiteral("取詞 12.5 ms · 查詢 0 ms · 畫面 0 ms · 來源 "));

  EXPECT_EQ(traceLine({{"kind", "terms"}, {"scannedText", "食べる"}, {"timing", QJsonObject{{"captureMs", 38}, {"lookupMs", 12}}}}, 6.44),
            QStringLiteral("popup terms 「食べる」 capture 38 ms, lookup 12 ms, ui 6.4 ms"));
  EXPECT_EQ(traceLine({{"message", "查無結果"}}, 1),
            QStringLiteral("popup  「查無結果」 capture - ms, lookup - ms, ui 1.0 ms"));

  EXPECT_EQ(brandText(QJsonValue(QStringLiteral("1.0.103"))), QStringLiteral("Kivomar v1.0.103"));
  EXPECT_EQ(brandText(QJsonValue(3)), QStringLiteral("Kivomar v"));
  EXPECT_EQ(brandText(std::nullopt), QStringLiteral("Kivomar v"));
}

}  // namespace
}  // namespace kivomar::popup
