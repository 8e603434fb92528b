// The rings view and its pane: word boxes at each ring count, picking, hovering, zooming, panning,
// tool tips, the bar's legend, count and zoom controls, and pictures of the rings at several sizes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QJsonObject>
#include <QStringList>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

#include "WordsFixture.h"
#include "entry/Cells.h"
#include "entry/Style.h"
#include "words/RingsGeometry.h"
#include "words/RingsPane.h"
#include "words/RingsView.h"
#include "words/map/MapPlacement.h"

namespace kivomar::words::wordstest {
namespace {

QList<QJsonObject> sampleWords(int n) {
  static const char* japanese[][3] = {{"食べる", "たべる", "to eat；to live on"}, {"猫", "ねこ", "cat"},
                                      {"勉強", "べんきょう", "study；diligence"},   {"美しい", "うつくしい", "beautiful"},
                                      {"図書館", "としょかん", "library"},          {"ありがとう", "ありがとう", "thank you"}};
  static const char* english[][3] = {{"serendipity", "ˏsɛrənˋdɪpɪti", "n. 偶然性"}, {"apple", "ˋæpḷ", "n. 蘋果"},
                                     {"run", "rʌn", "v. 跑；跑路"}};
  QList<QJsonObject> out;
  for (int i = 0; i < n; ++i) {
    QJsonObject item;
    if (i % 7 == 5) {
      const auto& e = english[i % 3];
      item = {{"lang", "en"}, {"word", e[0]}, {"reading", e[1]}, {"gloss", e[2]}};
    } else if (i % 7 == 6) {
      item = {{"lang", "kanji"}, {"word", "猫"}, {"reading", ""}, {"gloss", "cat"}};
    } else {
      const auto& j = japanese[i % 6];
      item = {{"lang", "ja"}, {"word", j[0]}, {"reading", j[1]}, {"gloss", j[2]}};
    }
    item["count"] = 1 + (i % 4);
    item["lastAt"] = hoursAgo(i);
    if (i % 5 == 0) item["level"] = i % 10 == 0 ? "N5" : "B2";
    item["id"] = i + 1;
    out << item;
  }
  return out;
}

QString keyOf(const QJsonObject& item) { return item["word"].toString() + "#" + QString::number(item["id"].toInteger()); }

class RingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view = std::make_unique<RingsView>();
    view->resize(600, 600);
    view->onPick = [this](const QJsonObject& item) { picked << item["id"].toInteger(); };
    view->onZoom = [this] { ++zooms; };
  }
  void fill(int n) {
    view->setItems(sampleWords(n), keyOf, "沒有符合的單字");
    paint();
  }
  void paint() { (void)view->grab(); }
  QPointF hitCentre(int index) const {
    for (const RingsView::Hit& hit : view->hits()) {
      if (hit.index == index) return hit.rect.center();
    }
    ADD_FAILURE() << "no hit " << index;
    return {};
  }
  // A point of the view with no word.
  QPoint emptyPoint() const {
    for (int y = 5; y < view->height(); y += 10) {
      for (int x = 5; x < view->width(); x += 10) {
        if (!view->wordAt(QPointF(x, y))) return {x, y};
      }
    }
    ADD_FAILURE() << "no empty point";
    return {};
  }
  // The pointer moving over the view without a button.
  void hoverAt(QPointF at) {
    QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &move);
  }
  // A real double click: press, release, the double-click press, release.
  void doubleClick(QPoint at) {
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, at);
  }
  void wheel(QPointF at, int angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.get(), &event);
  }

  std::unique_ptr<RingsView> view;
  QList<qint64> picked;
  int zooms = 0;
};

TEST_F(RingsTest, WordBoxesShowLessAsRingsGrow) {
  // A view large enough for eight rings and more.
  view->resize(4000, 4000);
  struct Case {
    int items;
    int rings;
    bool gloss, furigana, chips;
  } cases[] = {{49, 4, true, true, true}, {50, 5, false, true, true}, {161, 8, false, true, true}, {162, 9, false, false, false}};
  for (const Case& c : cases) {
    fill(c.items);
    ASSERT_EQ(view->ringCount(), c.rings);
    ASSERT_EQ(view->shownCount(), c.items);
    bool anyGloss = false, anyRuby = false, anyChip = false;
    for (int i = 1; i < c.items; ++i) {
      const RingsView::Node& node = view->ringNode(i);
      anyGloss = anyGloss || node.lines.size() > 1;
      anyRuby = anyRuby || node.lines[0].ruby != nullptr;
      anyChip = anyChip || node.count || node.level;
      // Never wider than 26 units.
      EXPECT_LE(node.size.width(), 26 * view->unit() + 1e-6) << c.items << " " << i;
    }
    EXPECT_EQ(anyGloss, c.gloss) << c.items;
    EXPECT_EQ(anyRuby, c.furigana) << c.items;
    EXPECT_EQ(anyChip, c.chips) << c.items;
  }
  // A count of 1 has no chip on a ring word; the centre always shows its count.
  fill(20);
  for (int i = 1; i < 20; ++i) {
    EXPECT_EQ(view->ringNode(i).count != nullptr, view->items()[i]["count"].toInteger() > 1) << i;
  }
  const QList<RingsView::Line> centre = view->centreLines();
  ASSERT_EQ(centre.size(), 4);  // word, sense, chips, time
  ASSERT_EQ(centre[2].chips.size(), 2);  // item 0 has a level
  EXPECT_EQ(centre[2].chips[1]->text.text, "×1");
  EXPECT_EQ(centre[3].text, "2025-03-12 15:00");
}

// At the sizes the rings take in the words window (the whole width, beside an open detail panel,
// the smallest window, the smallest window beside its detail panel) and at the window's zooms,
// from one word to hundreds: no word's box or chips touch another's or the centre disc, every
// text drawn is at least the base size and every reading smaller than its word, the outermost
// ring reaches the stage's edges, and the words left out are the oldest.
TEST_F(RingsTest, NothingTouchesEveryTextReads) {
  int checked = 0;
  for (const qreal zoom : {1.0, 1.4, 2.0}) {
    view->setWindowZoom(zoom);
    for (const QSize size : {QSize(1080, 520), QSize(660, 520), QSize(340, 300), QSize(130, 60)}) {
      view->resize(size);
      for (const int n : {1, 2, 7, 20, 49, 161, 600}) {
        fill(n);
        SCOPED_TRACE(QString("%1 words in %2×%3 at %4").arg(n).arg(size.width()).arg(size.height()).arg(zoom).toStdString());
        const int shown = view->shownCount();
        EXPECT_EQ(view->places(), ringSlots(n).mid(0, shown - 1));
        const qreal disc = view->discDiameter() / 2 + RingsView::kDiscHalo;
        QList<QRectF> feet;
        for (int i = 1; i < shown; ++i) {
          const RingsView::Node& node = view->ringNode(i);
          const QRectF foot = node.footprint.translated(node.at);
          for (const QRectF& other : feet) EXPECT_FALSE(other.intersects(foot)) << i;
          feet << foot;
          const qreal dx = std::max({foot.left(), 0.0, -foot.right()});
          const qreal dy = std::max({foot.top(), 0.0, -foot.bottom()});
          EXPECT_GE(std::hypot(dx, dy), disc - 0.5) << i;
          EXPECT_TRUE(QRectF(view->rect()).contains(foot.translated(view->centre()))) << i;
          ++checked;
        }
        // The outermost ring's words reach the stage's edges (the top ones near its top edge).
        if (shown > 1) {
          qreal top = 0;
          for (const QRectF& foot : feet) top = std::min(top, foot.top());
          EXPECT_LE(top, -0.9 * view->stage().size.height() / 2);
          EXPECT_GE(top, -view->stage().size.height() / 2 - 0.5);
        }
        std::map<int, qreal> words;
        for (const RingsView::DrawnText& text : view->drawnTexts()) {
          if (text.kind == RingsView::DrawnText::Kind::Word) words[text.index] = text.size;
        }
        for (const RingsView::DrawnText& text : view->drawnTexts()) {
          EXPECT_GE(text.size, view->baseText() - 0.01) << text.text.toStdString();
          if (text.kind == RingsView::DrawnText::Kind::Reading) {
            EXPECT_LE(text.size, kMostRuby * words[text.index] + 0.5) << text.text.toStdString();
          }
        }
      }
    }
  }
  EXPECT_GT(checked, 300);
  // Too small for any ring: the centre alone.
  view->setWindowZoom(1);
  view->resize(130, 60);
  fill(20);
  EXPECT_EQ(view->shownCount(), 1);
  EXPECT_EQ(view->ringCount(), 0);
}

// Short words with a count and a level, and words whose reading is wider than they are, at the
// sizes and zooms of the window, the newest of them in the centre disc: the two chips of a box
// never cover each other nor the box's first line, every line stands inside its box's rounded
// corners, and the centre's lines inside the disc's ring.
TEST_F(RingsTest, ReadingsAndChipsStayClear) {
  const char* words[][5] = {{"ja", "勉強", "べんきょう", "3", "N5"}, {"en", "run", "rʌn", "2", "A1"},
                            {"ja", "区", "く", "4", "N4"},           {"ja", "田", "た", "2", "N3"},
                            {"ja", "病院", "びょういん", "5", "N5"}, {"ja", "電車", "でんしゃ", "2", "N5"},
                            {"en", "go", "goʊ", "7", "A1"}};
  QList<QJsonObject> items;
  for (int i = 0; i < 40; ++i) {
    const auto& w = words[i % 7];
    items << QJsonObject{{"lang", w[0]}, {"word", w[1]}, {"reading", w[2]}, {"gloss", "x"}, {"count", QString(w[3]).toInt()},
                         {"level", w[4]}, {"lastAt", hoursAgo(i)}, {"id", i + 1}};
  }
  int boxes = 0;
  int sideBySide = 0;
  for (const qreal zoom : {1.0, 1.4, 2.0}) {
    view->setWindowZoom(zoom);
    for (const QSize size : {QSize(1080, 520), QSize(660, 520), QSize(340, 300)}) {
      view->resize(size);
      for (const int n : {7, 17, 40}) {
        view->setItems(items.mid(0, n), keyOf, QString());
        paint();
        SCOPED_TRACE(QString("%1 words in %2×%3 at %4").arg(n).arg(size.width()).arg(size.height()).arg(zoom).toStdString());
        for (int i = 1; i < view->shownCount(); ++i) {
          const RingsView::Node& node = view->ringNode(i);
          const QList<QRectF> lines = RingsView::lineRects(node);
          const QRectF box(QPointF(0, 0), node.size);
          for (const QRectF& line : lines) {
            for (const QPointF corner : {line.topLeft(), line.topRight(), line.bottomLeft(), line.bottomRight()}) {
              EXPECT_TRUE(idea::insideRounded(box, node.radius, corner)) << i << " " << node.radius;
            }
          }
          const RingsView::ChipFrames chips = RingsView::chipFrames(node);
          for (const QRectF& chip : {chips.count, chips.level}) {
            if (!chip.isEmpty()) {
              EXPECT_LE(chip.bottom() + 1.5, lines.first().top() + 0.01) << i;
            }
          }
          if (!chips.count.isEmpty() && !chips.level.isEmpty()) {
            // The level chip is drawn last, on its halo.
            EXPECT_FALSE(chips.level.adjusted(-1.5, -1.5, 1.5, 1.5).intersects(chips.count)) << i;
            if (std::abs(chips.count.left() + 0.1 * chips.count.width()) > 0.01) ++sideBySide;
          }
          ++boxes;
        }
        const qreal disc = view->discDiameter();
        for (const QRectF& line : view->centreLineRects(view->centreLines(), disc)) {
          const qreal x = std::max(std::abs(line.left()), std::abs(line.right()));
          const qreal y = std::max(std::abs(line.top()), std::abs(line.bottom()));
          EXPECT_LE(std::hypot(x, y), disc / 2 - 2 + 0.01);
        }
      }
    }
  }
  EXPECT_GT(boxes, 100);
  EXPECT_GT(sideBySide, 10) << "short boxes, whose chips stand side by side";
}

// Two chips on a box's top edge: at its two ends where the box is long enough, side by side and
// centred where it is not.
TEST(RingsGeometry, CornerChips) {
  struct Case {
    qreal box, left, right, gap;
    CornerChips at;
  } cases[] = {
      {100, 20, 24, 3, {-2, 78.4}},    // each a tenth past its end
      {48.6, 20, 24, 3, {-2, 27}},     // just apart: 3 between them
      {30, 20, 24, 3, {-8.5, 14.5}},   // side by side, centred
      {10, 30, 30, 3, {-26.5, 6.5}},   // wider than the box on both sides
      {30, 20, 0, 0, {-2, 30}},        // one chip: at its end
  };
  for (const Case& c : cases) {
    const CornerChips at = cornerChips(c.box, c.left, c.right, c.gap);
    EXPECT_NEAR(at.left, c.at.left, 1e-9) << c.box;
    EXPECT_NEAR(at.right, c.at.right, 1e-9) << c.box;
  }
}

// The places near a place, found about its angle, are those a walk round every ring finds: full
// rings and a partly filled outer one, small and large.
TEST(RingsGeometry, NearbyPlacesAreThoseInReach) {
  QList<int> found;  // one list for every place, as a drawing pass keeps it: emptied each time
  for (const qsizetype n : {2, 7, 8, 30, 161, 1234, 5001}) {
    const QList<RingSlot> places = ringSlots(n);
    for (int i = 0; i < places.size(); ++i) {
      const RingSlot& slot = places[i];
      std::vector<int> expected;
      for (int other = 0; other < places.size(); ++other) {
        const RingSlot& o = places[other];
        if (other == i || std::abs(o.ring - slot.ring) > 1) continue;
        const qreal reach = std::numbers::pi / o.capacity * 2 + std::numbers::pi / slot.capacity * 2 + 1e-9;
        if (std::abs(std::remainder(slotAngle(o) - slotAngle(slot), 2 * std::numbers::pi)) <= reach) {
          expected.push_back(other);
        }
      }
      nearbyPlaces(places, i, found);
      std::sort(found.begin(), found.end());
      ASSERT_EQ(std::vector<int>(found.begin(), found.end()), expected) << n << " " << i;
    }
  }
}

// A shrunk word's text is drawn unscaled in the whole pixels just below its size as drawn.
TEST(RingsGeometry, ShrunkTextSizes) {
  struct Case {
    int pixels;
    qreal scale;
    int drawn;
  } cases[] = {{13, 1, 13}, {13, 1.08, 14}, {13, 0.8, 10}, {10, 0.7, 7}, {2, 0.5, 1}, {16, 0.97, 15}, {1, 0.2, 1}};
  for (const Case& c : cases) EXPECT_EQ(RingsView::drawnTextSize(c.pixels, c.scale), c.drawn) << c.pixels << " × " << c.scale;
}

// Words given to a hidden view (the list shows instead) are placed when it shows, as a shown
// view places them at once: a reload of the list does not lay the rings out.
TEST_F(RingsTest, AHiddenViewPlacesItsWordsWhenItShows) {
  view->setItems(sampleWords(30), keyOf, "沒有符合的單字");
  EXPECT_TRUE(view->places().isEmpty());
  view->show();
  QApplication::processEvents();
  const QList<RingSlot> placed = view->places();
  EXPECT_FALSE(placed.isEmpty());
  view->setItems(sampleWords(30), keyOf, "沒有符合的單字");
  EXPECT_EQ(view->places(), placed);
  // Drawn while hidden, it places them too.
  view->hide();
  view->setItems(sampleWords(30), keyOf, "沒有符合的單字");
  paint();
  EXPECT_EQ(view->places(), placed);
}

// Choosing the ring count shares the boxes its tries lay out alike and keeps the layout of the
// count chosen: at the window's sizes and zooms, for lists that leave words out, that keep them
// all, and of long words that leave the rings less detail, the layout drawn is the one the same
// count gets when it is laid out again on its own.
TEST_F(RingsTest, TheChosenLayoutIsTheOneLaidOutAfresh) {
  struct Look {
    QList<qreal> figures;
    QStringList texts;
    bool operator==(const Look&) const = default;
  };
  auto look = [this] {
    Look out;
    out.figures << view->discDiameter();
    for (int i = 1; i < view->shownCount(); ++i) {
      const RingsView::Node& node = view->ringNode(i);
      out.figures << node.at.x() << node.at.y() << node.scale << node.size.width() << node.size.height() << node.font
                  << node.footprint.left() << node.footprint.top() << node.footprint.right() << node.footprint.bottom()
                  << qreal(node.count != nullptr) << qreal(node.level != nullptr);
      for (const RingsView::Line& line : node.lines) {
        out.figures << line.width << line.font.pixelSize() << (line.ruby ? line.ruby->size.height() : -1);
        out.texts << line.shown;
      }
    }
    for (const RingsView::Line& line : view->centreLines()) out.texts << line.shown;
    return out;
  };
  QList<QJsonObject> longWords = sampleWords(200);
  for (QJsonObject& item : longWords) item["word"] = item["word"].toString() + QString::number(1000000 - item["id"].toInteger());
  for (const qreal zoom : {1.0, 1.4}) {
    view->setWindowZoom(zoom);
    for (const QSize size : {QSize(1080, 520), QSize(800, 800)}) {
      view->resize(size);
      for (const auto& [words, kind] : {std::pair{sampleWords(20), "20"}, std::pair{sampleWords(600), "600"},
                                        std::pair{longWords, "200 long"}}) {
        SCOPED_TRACE(QString("%1 words in %2×%3 at %4").arg(kind).arg(size.width()).arg(size.height()).arg(zoom).toStdString());
        view->setItems(words, keyOf, "沒有符合的單字");
        paint();
        const Look chosen = look();
        // Another zoom and back: laid out anew at the same count.
        view->zoomBy(2);
        paint();
        view->resetZoom();
        paint();
        EXPECT_TRUE(look() == chosen);
      }
    }
  }
}

TEST_F(RingsTest, LayoutFollowsTheSizeAndZoomNotThePan) {
  fill(30);
  view->zoomBy(2);
  view->panTo({40, 40});
  paint();
  const RingsView::Node* before = &view->ringNode(1);
  const QPointF place = before->at;
  view->panTo({-40, 10});
  paint();
  EXPECT_EQ(&view->ringNode(1), before) << "panning keeps the boxes";
  EXPECT_EQ(view->ringNode(1).at, place);
  view->zoomBy(1.5);
  paint();
  EXPECT_NE(view->ringNode(1).at, place) << "zooming lays out again";
  view->resetZoom();
  view->resize(500, 500);
  paint();
  EXPECT_NE(view->ringNode(1).at, place) << "a new size lays out again";
}

TEST_F(RingsTest, ClicksDragsAndDoubleClicks) {
  fill(20);
  const QPointF word = hitCentre(3);
  QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, word.toPoint());
  EXPECT_EQ(picked, QList<qint64>{4});
  QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, view->rect().center());
  EXPECT_EQ(picked.last(), 1) << "the centre word is picked too";

  // At zoom 1 dragging moves nothing, and a drag of 5 points or more picks nothing.
  picked.clear();
  QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, word.toPoint());
  QTest::mouseMove(view.get(), (word + QPointF(30, 0)).toPoint());
  QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, (word + QPointF(30, 0)).toPoint());
  EXPECT_TRUE(picked.isEmpty());
  EXPECT_EQ(view->pan(), QPointF(0, 0));
  // A movement under 5 points is still a click.
  QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, word.toPoint());
  QTest::mouseMove(view.get(), (word + QPointF(3, 0)).toPoint());
  QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, (word + QPointF(3, 0)).toPoint());
  EXPECT_EQ(picked, QList<qint64>{4});

  // Zoomed in, a drag pans; a double click on empty space resets; on a word it picks twice.
  view->zoomBy(2);
  QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  QTest::mouseMove(view.get(), QPoint(60, 50));
  QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 50));
  EXPECT_EQ(view->pan(), QPointF(40, 30));
  paint();
  doubleClick(emptyPoint());
  EXPECT_EQ(view->zoom(), 1);
  EXPECT_EQ(view->pan(), QPointF(0, 0));
  paint();
  picked.clear();
  doubleClick(hitCentre(3).toPoint());
  EXPECT_EQ(picked, (QList<qint64>{4, 4}));
}

TEST_F(RingsTest, HoverWheelAndPinch) {
  fill(20);
  hoverAt(hitCentre(2));
  EXPECT_EQ(view->hover(), 2);
  EXPECT_EQ(view->cursor().shape(), Qt::PointingHandCursor);
  hoverAt(view->rect().center());
  EXPECT_FALSE(view->hover().has_value()) << "the centre never lifts";
  EXPECT_EQ(view->cursor().shape(), Qt::PointingHandCursor);
  hoverAt(QPoint(3, 3));
  EXPECT_EQ(view->cursor().shape(), Qt::OpenHandCursor);

  // The wheel turned away zooms in about the pointer, towards the user zooms out; never below 1,
  // never past the limit; with Ctrl it is left to the window.
  const int before = zooms;
  wheel(QPointF(300, 300), 120);
  EXPECT_NEAR(view->zoom(), 1.2, 1e-9);
  EXPECT_EQ(zooms, before + 1);
  wheel(QPointF(300, 300), -120);
  wheel(QPointF(300, 300), -120);
  EXPECT_EQ(view->zoom(), 1);
  for (int i = 0; i < 20; ++i) wheel(QPointF(100, 100), 120);
  EXPECT_EQ(view->zoom(), 4);
  const qreal zoomed = view->zoom();
  wheel(QPointF(300, 300), -120, Qt::ControlModifier);
  EXPECT_EQ(view->zoom(), zoomed);

  // Far out, words beyond the view are not drawn and have no hit.
  view->panTo({2000, 2000});
  paint();
  EXPECT_LT(view->hits().size(), 20);

  // Without words nothing zooms.
  view->setItems({}, keyOf, "沒有符合的單字");
  EXPECT_EQ(view->zoom(), 1);
  wheel(QPointF(300, 300), 120);
  EXPECT_EQ(view->zoom(), 1);
  paint();
  EXPECT_TRUE(view->hits().isEmpty());
}

TEST_F(RingsTest, ToolTips) {
  fill(12);
  const QString centre = view->tooltipAt(view->rect().center());
  EXPECT_EQ(centre, "最近查的字\n2025-03-12 15:00 · 查過 1 次");
  const QString ring = view->tooltipAt(hitCentre(5));
  EXPECT_EQ(ring, "run（rʌn）\u3000跑\n最近查詢 2025-03-12 10:00 · 查過 2 次 · B2\n點一下看完整釋義");
  EXPECT_EQ(view->tooltipAt(hitCentre(1)), "猫（ねこ）\u3000cat\n最近查詢 2025-03-12 14:00 · 查過 2 次\n點一下看完整釋義");
  EXPECT_EQ(view->tooltipAt(QPointF(2, 2)), "");
}

TEST(RingsPaneBar, LegendCountAndZoomControls) {
  RingsPane pane;
  pane.resize(700, 500);
  auto captions = [&] {
    QStringList out;
    for (auto* label : pane.row()->findChildren<LegendLabel*>(Qt::FindDirectChildrenOnly)) {
      if (!label->isHidden()) out << label->text();
    }
    return out;
  };
  pane.refreshBar();
  EXPECT_EQ(captions(), (QStringList{"日文", "英文", "漢字", "共 0 個字 · ", "中央是最近查的；", "由內到外、每圈從上方順時針，越來越早"}));
  EXPECT_FALSE(pane.zoomInButton()->isVisibleTo(&pane));

  pane.canvas()->setItems(sampleWords(1234), keyOf, QString());
  pane.refreshBar();
  EXPECT_EQ(captions().mid(3, 3).join(""), "共 1,234 個字 · 中央是最近查的；由內到外、每圈從上方順時針，越來越早");
  EXPECT_EQ(captions().last(), "滾輪放大縮小 · 按住拖曳移動");
  EXPECT_TRUE(pane.zoomInButton()->isVisibleTo(&pane));
  const auto dots = pane.row()->findChildren<LegendLabel*>(Qt::FindDirectChildrenOnly);
  EXPECT_EQ(*dots[1]->dot(), RingsView::langColor("en", pane.theme()));

  pane.zoomOut();
  EXPECT_EQ(pane.zoomLabel()->text(), "100%");
  pane.zoomInButton()->click();
  pane.zoomInButton()->click();
  EXPECT_EQ(pane.zoomLabel()->text(), "196%");
  pane.fitButton()->click();
  EXPECT_EQ(pane.zoomLabel()->text(), "100%");
  EXPECT_EQ(pane.canvas()->pan(), QPointF(0, 0));

  // Beside the detail panel of the smallest window the caption wraps between its pieces, each whole.
  pane.setLeftOut(1048);
  pane.refreshBar();
  pane.resize(340, 600);
  pane.show();
  QApplication::processEvents();
  EXPECT_FALSE(pane.barFolded());
  EXPECT_EQ(captions().mid(3, 4).join(""), "共 1,234 個字（另有 1,048 個較早的字沒有畫出） · 中央是最近查的；由內到外、每圈從上方順時針，越來越早");
  auto allInside = [&] {
    for (auto* label : pane.row()->findChildren<LegendLabel*>(Qt::FindDirectChildrenOnly)) {
      if (label->isVisible()) {
        EXPECT_TRUE(pane.row()->rect().contains(label->geometry())) << label->text().toStdString();
      }
    }
  };
  allInside();
  EXPECT_TRUE(pane.bar()->toolTip().isEmpty());

  // Too short for the view and the whole bar: the bar folds to the legend, the count and the zoom
  // controls, and the lines it leaves out go into its tool tip; taller again, it unfolds.
  pane.resize(340, 300);
  for (int i = 0; i < 5; ++i) QApplication::processEvents();  // the row, the bar, the pane
  EXPECT_TRUE(pane.barFolded());
  EXPECT_EQ(captions(), (QStringList{"日文", "英文", "漢字", "共 1,234 個字", "（另有 1,048 個較早的字沒有畫出）"}));
  EXPECT_TRUE(pane.zoomInButton()->isVisible());
  EXPECT_EQ(pane.bar()->toolTip(), "中央是最近查的；由內到外、每圈從上方順時針，越來越早\n滾輪放大縮小、按住拖曳移動、按兩下空白處還原");
  allInside();
  EXPECT_GE(pane.canvas()->height(), RingsPane::kLeastCanvas);
  EXPECT_EQ(pane.leastHeight(), RingsPane::kLeastCanvas + pane.bar()->height());
  pane.resize(340, 600);
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_FALSE(pane.barFolded());
  EXPECT_EQ(captions().last(), "滾輪放大縮小 · 按住拖曳移動");
}

TEST(RingsPictures, SeveralSizesInTwoThemes) {
  for (const char* theme : {"light", "dark"}) {
    for (int n : {7, 49, 161, 600}) {
      RingsPane pane;
      pane.resize(760, 700);
      pane.setTheme(themeNamed(theme));
      pane.canvas()->setItems(sampleWords(n), keyOf, QString());
      pane.canvas()->setSelected(keyOf(sampleWords(n)[std::min(n - 1, 3)]));
      pane.refreshBar();
      QApplication::processEvents();
      const QImage image = pane.grab().toImage();
      image.save(QDir(outputDir()).filePath(QStringLiteral("words-rings-%1-%2.png").arg(n).arg(theme)));
      // The centre disc is filled with bg2 (its middle may hold text: look beside the word).
      const QPoint middle = pane.canvas()->geometry().center();
      EXPECT_EQ(image.size(), QSize(760, 700));
      EXPECT_EQ(image.pixelColor(5, 5), themeNamed(theme).bg);
      EXPECT_NE(image.pixelColor(middle), themeNamed(theme).bg);
    }
  }
}

}  // namespace
}  // namespace kivomar::words::wordstest
