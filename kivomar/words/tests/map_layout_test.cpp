// The word map's layout over real maps: tests/data/idea_maps.json holds 54 maps the engine made
// from the shipped word graph (idea.db) — 猫, 挨拶, 食べる, 学校 and 42 other Japanese words, and 12
// English ones (see tests/data/README). At the areas the map takes in the words window (the default
// and the smallest window with the detail panel open, at zoom 100, 140 and 200 %, as measured by
// IdeaPane.TheColumnScrollsWhereTheMapAndTheLegendDoNotFit; the default window with the panel closed), every map
// is laid out and counted: capsules or chips of two words that touch, a word's chips over its own
// lines (its reading), words over the centre disc, the centre's lines outside its disc, kind labels
// under a word, lines outside their capsule, words cut, meanings cut below five characters, words
// outside the view. Every count is 0; words without room are left out and counted.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainterPath>
#include <QMap>

#include <cmath>

#include "testing/DrawnText.h"
#include "toolkit/Contrast.h"
#include "toolkit/Theme.h"
#include "words/map/MapLayout.h"
#include "toolkit/Chars.h"
#include "words/map/MapPlacement.h"

namespace kivomar::words::idea {
namespace {

QList<QJsonObject> realMaps() {
  QFile file(QStringLiteral(KIVOMAR_WORDS_TEST_DATA "/idea_maps.json"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QList<QJsonObject> maps;
  for (const QJsonValue& v : QJsonDocument::fromJson(file.readAll()).array()) maps.push_back(v.toObject());
  return maps;
}

QPainterPath rounded(const QRectF& rect, qreal radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

// A word's parts in view coordinates: its capsule and its chips.
QList<QPainterPath> partsOf(const MapNode& node) {
  QList<QPainterPath> parts{rounded(node.frame, node.radius)};
  for (const QRectF& chip : {node.posChipRect(), node.levelChipRect()}) {
    if (!chip.isEmpty()) parts.push_back(rounded(chip.translated(node.frame.topLeft()), chip.height() / 2));
  }
  return parts;
}

struct Counts {
  int placed = 0;
  int leftOut = 0;
  int wordsTouching = 0;
  int chipsOverOwnLines = 0;
  int overDisc = 0;
  int centerOutsideDisc = 0;
  int meaningsCutShort = 0;
  int labelsUnderWords = 0;
  int linesOutside = 0;
  int wordsCut = 0;
  int outsideView = 0;
  int fontsTooSmall = 0;
};

Counts count(const MapLayout& layout) {
  Counts c;
  c.placed = static_cast<int>(layout.nodes.size());
  c.leftOut = layout.leftOut;
  const MapStage& stage = layout.stage;
  QPainterPath disc;
  const double r = layout.disc / 2 + 6;  // the disc with its halo
  disc.addEllipse(stage.center(), r, r);
  const QRectF view(QPointF(0, 0), layout.builtFor);
  QList<QList<QPainterPath>> parts;
  for (const MapNode& node : layout.nodes) parts.push_back(partsOf(node));
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const MapNode& node = layout.nodes[i];
    for (qsizetype j = i + 1; j < parts.size(); ++j) {
      bool touch = false;
      for (const QPainterPath& a : parts[i]) {
        for (const QPainterPath& b : parts[j]) {
          touch = touch || (a.boundingRect().intersects(b.boundingRect()) && a.intersects(b));
        }
      }
      c.wordsTouching += touch;
    }
    bool overDisc = false;
    for (const QPainterPath& a : parts[i]) overDisc = overDisc || (a.boundingRect().intersects(disc.boundingRect()) && a.intersects(disc));
    c.overDisc += overDisc;
    for (const QPainterPath& a : parts[i]) c.outsideView += !view.contains(a.boundingRect());
    for (const QRectF& line : node.lineRects()) {
      const QRectF at = line.translated(node.frame.topLeft());
      for (const QPointF& corner : {at.topLeft(), at.topRight(), at.bottomLeft(), at.bottomRight()}) {
        if (!insideRounded(node.frame, node.radius, corner)) {
          ++c.linesOutside;
          break;
        }
      }
    }
    c.wordsCut += node.lines.first().width() > node.textWidth() + 0.5;
    // The chips on the capsule's corners stay off its lines: the reading over the word included.
    for (const QRectF& chip : {node.posChipRect(), node.levelChipRect()}) {
      if (chip.isEmpty()) continue;
      for (const QRectF& line : node.lineRects()) c.chipsOverOwnLines += chip.intersects(line);
    }
    // A meaning cut at the capsule's width keeps at least its first five characters.
    for (qsizetype l = 1; l < node.lines.size(); ++l) {
      const MapLine& line = node.lines[l];
      if (line.isRuby() || line.width() <= node.textWidth() + 0.5) continue;
      const QString shown = QFontMetricsF(line.font()).elidedText(line.text(), Qt::ElideRight, node.textWidth());
      c.meaningsCutShort += scalarCount(shown) - 1 < 5;
    }
    c.fontsTooSmall += node.font < ringConstants()[static_cast<size_t>(node.ring)].fontMin - 1e-9;
  }
  // The centre's lines and its speaker inside the ring of its disc.
  const CenterPlaces places = placeCenter(layout.centerParts, stage.center(), layout.disc, stage.unit);
  QList<QRectF> centre{places.speaker};
  for (qsizetype i = 0; i < layout.centerParts.size(); ++i) {
    const QRectF& at = places.lines[i];
    centre << layout.centerParts[i].drawnRect(at.x(), at.width(), at.y());
  }
  for (const QRectF& rect : centre) {
    if (rect.isEmpty()) continue;
    for (const QPointF& corner : {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()}) {
      const QPointF d = corner - stage.center();
      if (std::hypot(d.x(), d.y()) > layout.disc / 2 - 1) {
        ++c.centerOutsideDisc;
        break;
      }
    }
  }
  for (const MapLabel& label : layout.labels) {
    QPainterPath box;
    box.addRect(label.rect);
    bool under = false;
    for (const QList<QPainterPath>& word : parts) {
      for (const QPainterPath& a : word) under = under || (a.boundingRect().intersects(label.rect) && a.intersects(box));
    }
    c.labelsUnderWords += under;
  }
  return c;
}

TEST(MapLayoutOnRealMaps, NothingTouchesAndEveryLineStaysInItsCapsule) {
  const QList<QJsonObject> maps = realMaps();
  ASSERT_GE(maps.size(), 50) << "tests/data/idea_maps.json";
  const Theme theme = themeNamed(QStringLiteral("dark"));
  struct Size {
    const char* name;
    QSizeF view;
    int mostLeftOut;  // words a map may leave off at this size, at most
  } sizes[] = {
      {"benchmark 1100×620", {1100, 620}, 0},
      {"default window, panel closed", {1100, 535}, 0},
      {"default window", {660, 535}, 4},
      {"default window at 140 %", {471, 329}, 30},
      {"default window at 200 %", {290, 210}, 40},
      {"smallest window", {340, 323}, 30},
      {"smallest window at 140 %", {197, 204}, 45},
      {"smallest window at 200 %", {60, 116}, 60},
  };
  for (const Size& size : sizes) {
    Counts total;
    int worstLeftOut = 0;
    for (const QJsonObject& map : maps) {
      const QString lang = map.value(QStringLiteral("lang")).toString();
      const MapLayout layout = layoutMap(&map, size.view, lang, theme);
      const Counts c = count(layout);
      total.placed += c.placed;
      total.leftOut += c.leftOut;
      total.wordsTouching += c.wordsTouching;
      total.chipsOverOwnLines += c.chipsOverOwnLines;
      total.overDisc += c.overDisc;
      total.centerOutsideDisc += c.centerOutsideDisc;
      total.meaningsCutShort += c.meaningsCutShort;
      total.labelsUnderWords += c.labelsUnderWords;
      total.linesOutside += c.linesOutside;
      total.wordsCut += c.wordsCut;
      total.outsideView += c.outsideView;
      total.fontsTooSmall += c.fontsTooSmall;
      worstLeftOut = std::max(worstLeftOut, c.leftOut);
    }
    SCOPED_TRACE(size.name);
    EXPECT_EQ(total.wordsTouching, 0);
    EXPECT_EQ(total.chipsOverOwnLines, 0);
    EXPECT_EQ(total.overDisc, 0);
    EXPECT_EQ(total.centerOutsideDisc, 0);
    EXPECT_EQ(total.meaningsCutShort, 0);
    EXPECT_EQ(total.labelsUnderWords, 0);
    EXPECT_EQ(total.linesOutside, 0);
    EXPECT_EQ(total.wordsCut, 0);
    EXPECT_EQ(total.outsideView, 0);
    EXPECT_EQ(total.fontsTooSmall, 0);
    EXPECT_LE(worstLeftOut, size.mostLeftOut);
    std::printf("%s: %d words placed, %d left off (at most %d on one map)\n", size.name, total.placed, total.leftOut,
                worstLeftOut);
  }
}

// At the area the map has in sight beside the centre's detail panel in the words window at 200 %
// on a 1024 × 600 screen (as FitTest.MapReachesEveryWordAtDoubleZoom measures it: the map's least
// height, the legend's lines under it), the smallest of those it measures, and in the default
// window: every real map gets room that holds every word of its rings (the column and the map's
// frame scroll to them), and its layout there passes every count of the test above.
TEST(MapLayoutOnRealMaps, EveryMapFindsRoomForEveryWord) {
  const QList<QJsonObject> maps = realMaps();
  ASSERT_GE(maps.size(), 50) << "tests/data/idea_maps.json";
  const Theme theme = themeNamed(QStringLiteral("dark"));
  struct Area {
    const char* name;
    QSizeF visible;
  } areas[] = {
      {"1024 × 600 at 200 %", {242, 140}},
      {"default window", {660, 535}},
  };
  for (const Area& area : areas) {
    SCOPED_TRACE(area.name);
    int taller = 0;
    int wider = 0;
    QSizeF largest;
    QElapsedTimer clock;
    clock.start();
    for (const QJsonObject& map : maps) {
      const QString lang = map.value(QStringLiteral("lang")).toString();
      const MapRoom room = mapRoom(map, area.visible, lang, theme);
      const Counts c = count(room.layout);
      EXPECT_EQ(c.leftOut, 0) << map.value("center").toObject().value("id").toString().toStdString();
      EXPECT_EQ(c.wordsTouching + c.chipsOverOwnLines + c.overDisc + c.centerOutsideDisc + c.meaningsCutShort +
                    c.labelsUnderWords + c.linesOutside + c.wordsCut + c.outsideView + c.fontsTooSmall,
                0);
      EXPECT_GE(room.size.width(), area.visible.width());
      EXPECT_GE(room.size.height(), area.visible.height());
      if (room.size.height() > area.visible.height()) ++taller;
      if (room.size.width() > area.visible.width()) ++wider;
      largest = largest.expandedTo(room.size);
    }
    std::printf("%s, %.0f × %.0f in sight: %d maps taller, %d wider, at most %.0f × %.0f points (%lld ms)\n", area.name,
                area.visible.width(), area.visible.height(), taller, wider, largest.width(), largest.height(),
                static_cast<long long>(clock.elapsed()));
  }
}

// Words are placed one after another, each at the free spot nearest its place, so a view a few
// points larger than the room a map needs may leave a word without a spot: the words window's map
// is never exactly the size of its room (the column and the legend round it), and a word stayed
// off the map at every window size. A view made for the room shows every word the room holds: its
// own layout where that holds them, else the room's layout in its middle.
TEST(MapLayoutOnRealMaps, AViewLargerThanItsRoomShowsEveryWord) {
  const QList<QJsonObject> maps = realMaps();
  ASSERT_GE(maps.size(), 50) << "tests/data/idea_maps.json";
  const Theme theme = themeNamed(QStringLiteral("dark"));
  const QSizeF visible(660, 535);
  int roomLayouts = 0;
  for (const QJsonObject& map : maps) {
    const QString lang = map.value(QStringLiteral("lang")).toString();
    const std::string id = map.value("center").toObject().value("id").toString().toStdString();
    const MapRoom room = mapRoom(map, visible, lang, theme);
    ASSERT_EQ(room.layout.leftOut, 0) << id;
    for (const QSizeF more : {QSizeF(0, 0), QSizeF(0, 4), QSizeF(9, 0), QSizeF(3, 11), QSizeF(17, 23)}) {
      const QSizeF bounds = room.size + more;
      const MapLayout layout = layoutInView(map, bounds, room, lang, theme);
      EXPECT_EQ(layout.leftOut, 0) << id << " +" << more.width() << "+" << more.height();
      EXPECT_EQ(layout.builtFor, bounds);
      const Counts c = count(layout);
      EXPECT_EQ(c.wordsTouching + c.overDisc + c.outsideView, 0) << id;
      roomLayouts += layoutMap(&map, bounds, lang, theme).leftOut > 0;
    }
  }
  // The views whose own layout left a word out, for which the room's layout stood in.
  EXPECT_GT(roomLayouts, 0);
  std::printf("%d views took the room's layout\n", roomLayouts);
}

// The room's layout moved to the middle of a larger view: the stage, the words, the kind labels
// and the tool tips move alike; what it holds does not change.
TEST(MapLayout, CentredInALargerView) {
  const QJsonObject map = realMaps().value(0);
  const MapLayout small = layoutMap(&map, {600, 500}, "ja", themeNamed("dark"));
  const MapLayout large = centredIn(small, {640, 520});
  EXPECT_EQ(large.builtFor, QSizeF(640, 520));
  EXPECT_EQ(large.stage.rect, small.stage.rect.translated(20, 10));
  ASSERT_EQ(large.nodes.size(), small.nodes.size());
  for (qsizetype i = 0; i < small.nodes.size(); ++i) {
    EXPECT_EQ(large.nodes[i].frame, small.nodes[i].frame.translated(20, 10));
    EXPECT_EQ(large.nodes[i].target, small.nodes[i].target + QPointF(20, 10));
  }
  ASSERT_EQ(large.labels.size(), small.labels.size());
  for (qsizetype i = 0; i < small.labels.size(); ++i) EXPECT_EQ(large.labels[i].rect, small.labels[i].rect.translated(20, 10));
  ASSERT_EQ(large.toolTipRects.size(), small.toolTipRects.size());
  EXPECT_EQ(large.toolTipRects.last(), small.toolTipRects.last().translated(20, 10));
  EXPECT_EQ(large.leftOut, small.leftOut);
  EXPECT_EQ(large.disc, small.disc);
}

// The part-of-speech chips on the words' corners (名, 動, 形, …) read 4.5:1 as drawn
// (testing/DrawnText.h) in every theme, also at their smallest size, where the words are smallest.
TEST(MapLayoutOnRealMaps, PartOfSpeechChipsReadAsDrawn) {
  const QList<QJsonObject> maps = realMaps();
  ASSERT_GE(maps.size(), 50) << "tests/data/idea_maps.json";
  // Every chip of a different text or size, from the maps laid out in the smallest window.
  QMap<QString, MapNode> chips;
  for (const QJsonObject& map : maps) {
    const MapLayout layout = layoutMap(&map, {340, 323}, map.value(QStringLiteral("lang")).toString(), themeNamed("dark"));
    for (const MapNode& node : layout.nodes) {
      if (!node.posChip || testing::hanCharacterBoxes(node.posChip->text.text, node.posChip->text.font, {}).isEmpty()) continue;
      chips.insert(node.posChip->text.text + QString::number(node.posChip->text.font.pixelSize()), node);
    }
  }
  ASSERT_GE(chips.size(), 4);
  for (const ThemeChoice& choice : themeChoices()) {
    const Theme theme = themeNamed(choice.name);
    for (const MapNode& node : chips) {
      const entry::ChipCell chip = *node.posChipIn(theme);
      EXPECT_GE(testing::drawnChipContrast(chip, theme.bg2), kTextContrast)
          << choice.name.toStdString() << ": " << chip.text.text.toStdString() << " at " << chip.text.font.pixelSize();
    }
  }
}

}  // namespace
}  // namespace kivomar::words::idea
