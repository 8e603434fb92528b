// The map view on the offscreen platform: the layout of a small graph, the animation stepped on
// fake timers, hit tests, clicks, tool tips, keys, messages and pictures in a light and a dark theme.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

#include "WordsFixture.h"
#include "map_fixture.h"
#include "testing/QtPrinters.h"
#include "testing/TestSeams.h"
#include "words/map/MapView.h"

namespace kivomar::words::idea {
namespace {

using namespace maptest;
using kivomar::testing::FakeTimers;

using wordstest::outputDir;

QImage draw(MapView& view) {
  QImage image(view.size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  view.drawMap(painter);
  return image;
}

// A view 1100 × 600 on fake time.
struct ViewFixture {
  FakeTimers timers;
  MapView view;
  ViewFixture(const QString& lang = "ja") {
    view.clock = [this] { return timers.now() / 1000.0; };
    view.lang = lang;
    view.resize(1100, 600);
    view.show();  // resizes reach a shown view at once
  }
  int indexOf(const QString& id) const {
    for (int i = 0; i < view.nodes().size(); ++i) {
      if (wordText(view.nodes()[i].word, "id") == id) return i;
    }
    return -1;
  }
};

TEST(MapView, LaysOutRingsAndCentre) {
  ViewFixture f;
  f.view.setMap(catMap());
  const MapLayout& layout = f.view.layout();
  ASSERT_EQ(layout.nodes.size(), 11);
  // Ring 0 in sector order: synonym, hub, char, related.
  QStringList ring0;
  for (const MapNode& n : layout.nodes) {
    if (n.ring == 0) ring0 << wordText(n.word, "ja");
  }
  EXPECT_EQ(ring0, QStringList({"愛猫", "ライオン", "子猫", "犬"}));
  const QRectF bounds(0, 0, 1100, 600);
  for (const MapNode& n : layout.nodes) {
    const RingConstants& c = ringConstants()[static_cast<size_t>(n.ring)];
    EXPECT_GE(n.font, c.fontMin);
    EXPECT_LE(n.font, c.fontMax);
    // Inside the view with its margins, centred on its frame, and near its slot: moved aside by at
    // most two slots along its ring and a few units in or out, to stay clear of the others.
    EXPECT_TRUE(bounds.adjusted(4, 4, -4, -4).contains(n.footprint().translated(n.target))) << wordText(n.word, "ja").toStdString();
    EXPECT_EQ(n.target, n.frame.center());
    const QPointF ideal = layout.stage.at(c.radius, n.start + 2 * M_PI * n.index / n.count);
    const QPointF moved = n.target - ideal;
    EXPECT_LE(std::hypot(moved.x(), moved.y()), layout.stage.at(c.radius + 16, 0).x() - layout.stage.center().x());
    // Main line, the English line (rings 0 and 1), the Chinese line when there is one.
    const int lines = 1 + (n.ring < 2 ? 1 : 0) + (wordText(n.word, "zh").isEmpty() ? 0 : 1);
    EXPECT_EQ(n.lines.size(), lines);
    EXPECT_TRUE(n.lines[0].isRuby());
    EXPECT_TRUE(n.posChip);
    EXPECT_EQ(bool(n.levelChip), levelOf(n.word, "ja").has_value());
  }
  // The centre: the word with furigana, its English, the part of speech with the level chip, the
  // Chinese gloss.
  ASSERT_TRUE(f.view.center());
  EXPECT_EQ(wordText(*f.view.center(), "ja"), "猫");
  ASSERT_EQ(layout.centerParts.size(), 4);
  EXPECT_TRUE(layout.centerParts[0].isRuby());
  EXPECT_EQ(layout.centerParts[1].text(), "cat");
  EXPECT_EQ(layout.centerParts[2].text(), "名詞  ");
  EXPECT_EQ(layout.centerParts[3].text(), "貓");
  EXPECT_EQ(layout.toolTipRects.size(), 12);
  EXPECT_FALSE(layout.bands.isEmpty());

  // A new size lays out again; the same size does not.
  const QSizeF built = layout.builtFor;
  f.view.resize(1100, 600);
  EXPECT_EQ(f.view.layout().builtFor, built);
  f.view.resize(800, 500);
  EXPECT_EQ(f.view.layout().builtFor, QSizeF(800, 500));

  // English mode: English main lines, the Japanese word as the second line.
  ViewFixture en("en");
  en.view.setMap(catMap("en"));
  EXPECT_FALSE(en.view.nodes()[0].lines[0].isRuby());
  EXPECT_EQ(en.view.nodes()[0].lines[0].text(), "pet cat");
  EXPECT_TRUE(en.view.nodes()[0].lines[1].isRuby());
  EXPECT_EQ(en.view.layout().centerParts[0].text(), "cat");
  EXPECT_EQ(en.view.layout().centerParts[2].text(), "名詞  ");  // A1 chip

  // A map without rings still lays out its centre; without a centre an empty word.
  ViewFixture bare;
  bare.view.setMap(QJsonObject{{"rings", "nonsense"}});
  EXPECT_TRUE(bare.view.nodes().isEmpty());
  ASSERT_TRUE(bare.view.center());
  EXPECT_TRUE(bare.view.center()->isEmpty());
}

TEST(MapView, AnimatesAtSixtyFramesForOnePointFourSeconds) {
  ViewFixture f;
  f.view.setMap(catMap());
  EXPECT_TRUE(f.view.animating());
  EXPECT_EQ(f.timers.pending(), 1);
  // Ticks on a 1/60-second grid until more than 1.4 s have passed: the 85th, at 1.417 s, is the
  // last.
  QList<qint64> at;
  for (int ms = 0; ms < 2000 && f.view.animating(); ++ms) {
    f.timers.advance(1);
    if (f.view.ticks() > at.size()) at.push_back(f.timers.now());
  }
  ASSERT_EQ(at.size(), 85);
  EXPECT_EQ(at.mid(0, 4), (QList<qint64>{17, 33, 50, 67}));
  EXPECT_EQ(at.last(), 1417);
  EXPECT_EQ(f.timers.pending(), 0);

  // Words are not drawn at the start and stand at rest at the end.
  ViewFixture g;
  g.view.setMap(dogMap());
  const QPointF target = g.view.nodes()[0].target;
  const QColor bg = g.view.theme().bg;
  EXPECT_EQ(draw(g.view).pixelColor(target.toPoint()), bg);
  g.timers.advance(1500);
  EXPECT_NE(draw(g.view).pixelColor(target.toPoint()), bg);

  // A new map while animating starts again from the beginning with a single timer.
  g.view.setMap(catMap());
  g.timers.advance(500);
  g.view.setMap(dogMap());
  EXPECT_EQ(g.timers.pending(), 1);
  EXPECT_NEAR(g.view.elapsed(), 0, 1e-9);
}

TEST(MapView, HitTestsClicksAndFilters) {
  ViewFixture f;
  f.view.setMap(catMap());
  f.timers.advance(1500);
  (void)draw(f.view);  // records where the speaker stands

  std::vector<std::pair<QString, bool>> taps;
  int speaks = 0;
  f.view.onTap = [&](const IdeaWord& w, bool isCenter) { taps.emplace_back(wordText(w, "id"), isCenter); };
  f.view.onSpeakCenter = [&] { ++speaks; };

  const int dog = f.indexOf("ja:犬:いぬ");
  ASSERT_GE(dog, 0);
  const QPointF onDog = f.view.nodes()[dog].target;
  EXPECT_EQ(f.view.nodeAt(onDog), dog);
  f.view.clickAt(onDog);
  ASSERT_EQ(taps.size(), 1);
  EXPECT_EQ(taps[0], std::make_pair(QString("ja:犬:いぬ"), false));

  // The capsule's rounded corner is outside.
  const QRectF frame = f.view.nodes()[dog].frame;
  EXPECT_FALSE(f.view.nodeAt(frame.topLeft() + QPointF(0.5, 0.5)));

  // The centre disc reports the centre; the speaker only speaks.
  const QPointF centre = f.view.layout().stage.center();
  f.view.clickAt(centre + QPointF(0, f.view.layout().stage.unit * 10));
  ASSERT_EQ(taps.size(), 2);
  EXPECT_EQ(taps[1], std::make_pair(QString("ja:猫:ねこ"), true));
  ASSERT_FALSE(f.view.speakRect().isNull());
  EXPECT_TRUE(f.view.inCenterDisc(f.view.speakRect().center()));
  f.view.clickAt(f.view.speakRect().center());
  EXPECT_EQ(speaks, 1);
  EXPECT_EQ(taps.size(), 2);

  // A filtered-out word is not hit.
  f.view.filter.why = {"synonym"};
  EXPECT_FALSE(f.view.nodeAt(onDog));
  f.view.clickAt(onDog);
  EXPECT_EQ(taps.size(), 2);

  // A view too small for the map: the words that find no room are left off (and counted), the
  // others stand apart, each hit where it is.
  ViewFixture tiny;
  tiny.view.resize(240, 200);
  tiny.view.setMap(catMap());
  const auto& nodes = tiny.view.nodes();
  EXPECT_GT(tiny.view.layout().leftOut, 0);
  EXPECT_EQ(nodes.size() + tiny.view.layout().leftOut, 11);
  EXPECT_TRUE(tiny.view.windowTooSmall());  // a larger view holds them
  for (int a = 0; a < nodes.size(); ++a) {
    EXPECT_EQ(tiny.view.nodeAt(nodes[a].target), a);
    for (int b = a + 1; b < nodes.size(); ++b) {
      EXPECT_FALSE(nodes[a].footprint().translated(nodes[a].target).intersects(nodes[b].footprint().translated(nodes[b].target)));
    }
  }
}

// The map of 挨拶 as the engine makes it from the shipped word graph (tests/data/idea_maps.json).
QJsonObject greetingMap() {
  QFile file(QStringLiteral(KIVOMAR_WORDS_TEST_DATA "/idea_maps.json"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  for (const QJsonValue& map : QJsonDocument::fromJson(file.readAll()).array()) {
    if (map["center"]["id"] == QStringLiteral("ja:挨拶:あいさつ") && map["lang"] == QStringLiteral("ja")) return map.toObject();
  }
  return {};
}

// The window is blamed for words left off only where a larger view would show them. A view its
// owner made for the map's room shows every word the room holds, also a few points larger than
// the room (where 挨拶's own layout leaves one word without a spot); where even the largest room
// leaves words off (a ring of 400 words), the view says so without blaming the window.
TEST(MapView, TheWindowIsBlamedOnlyWhereALargerOneWouldShowTheWords) {
  const QJsonObject greeting = greetingMap();
  ASSERT_FALSE(greeting.isEmpty());
  ViewFixture f;
  f.view.resize(660, 535);
  f.view.setMap(greeting);
  const QSizeF room = f.view.roomFor(f.view.logicalSize());
  EXPECT_EQ(room, QSizeF(660, 535));
  for (const QSize more : {QSize(0, 0), QSize(0, 4), QSize(9, 0), QSize(3, 11), QSize(9, 23)}) {
    f.view.resize(room.toSize() + more);
    EXPECT_EQ(f.view.layout().leftOut, 0) << more.width() << " " << more.height();
    EXPECT_FALSE(f.view.windowTooSmall());
  }

  QJsonArray crowd;
  for (int i = 0; i < 400; ++i) {
    crowd.append(related(node(QStringLiteral("ja:語%1").arg(i), QStringLiteral("語%1").arg(i), "ご", "word", "字", "noun"), "related"));
  }
  ViewFixture crowded;
  crowded.view.resize(300, 240);
  crowded.view.setMap({{"lang", "ja"}, {"center", cat()}, {"rings", QJsonArray{crowd}}});
  crowded.view.resize(crowded.view.roomFor(crowded.view.logicalSize()).toSize());
  EXPECT_GT(crowded.view.layout().leftOut, 0);
  EXPECT_FALSE(crowded.view.windowTooSmall());
}

TEST(MapView, ToolTipsAndHover) {
  ViewFixture f;
  f.view.setMap(catMap());
  f.timers.advance(1500);
  (void)draw(f.view);
  f.view.tipFor = [](const IdeaWord& w) { return relationText(w, "ja"); };
  f.view.seen = {"ja:愛猫:あいびょう"};
  const int synonym = f.indexOf("ja:愛猫:あいびょう");
  const int hub = f.indexOf("ja:ライオン:ライオン");
  const int pet = f.indexOf("ja:ペット:ペット");
  EXPECT_EQ(f.view.toolTipText(f.view.nodes()[synonym].target), "同義 · 名詞 · 點過\n點一下念出來並看釋義，再點一次以它為中心");
  EXPECT_EQ(f.view.toolTipText(f.view.nodes()[hub].target), "同樣和「動物」有關 · 名詞\n點一下念出來並看釋義，再點一次以它為中心");
  // No "pos": the separator goes straight on to the hint.
  EXPECT_EQ(f.view.toolTipText(f.view.nodes()[pet].target), "關聯 · \n點一下念出來並看釋義，再點一次以它為中心");
  const int mouse = f.indexOf("ja:鼠:ねずみ");
  EXPECT_EQ(f.view.toolTipText(f.view.nodes()[mouse].target), "反義 · 名詞 · JLPT N2\n點一下念出來並看釋義，再點一次以它為中心");
  const QPointF centre = f.view.layout().stage.center();
  EXPECT_EQ(f.view.toolTipText(centre + QPointF(0, f.view.layout().stage.unit * 10)), "看這個字的釋義");
  EXPECT_EQ(f.view.toolTipText(f.view.speakRect().center()), "發音");
  EXPECT_EQ(f.view.toolTipText(QPointF(2, 2)), "");

  // Hovering a word sets the hover; the centre disc does not; leaving clears it.
  f.view.pointerMoved(f.view.nodes()[hub].target);
  EXPECT_EQ(f.view.hover(), hub);
  EXPECT_EQ(f.view.cursor().shape(), Qt::PointingHandCursor);
  f.view.pointerMoved(centre);
  EXPECT_FALSE(f.view.hover());
  EXPECT_EQ(f.view.cursor().shape(), Qt::PointingHandCursor);
  f.view.pointerMoved(QPointF(2, 2));
  EXPECT_EQ(f.view.cursor().shape(), Qt::ArrowCursor);
  f.view.pointerMoved(f.view.nodes()[hub].target);
  f.view.pointerLeft();
  EXPECT_FALSE(f.view.hover());
  // A new map clears the hover.
  f.view.pointerMoved(f.view.nodes()[hub].target);
  f.view.setMap(dogMap());
  EXPECT_FALSE(f.view.hover());
}

TEST(MapView, KeysGoToOnKeyThenOnward) {
  MapView view;
  QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  a.setAccepted(false);
  QApplication::sendEvent(&view, &a);
  EXPECT_FALSE(a.isAccepted());
  int offered = 0;
  view.onKey = [&](QKeyEvent* e) {
    ++offered;
    return e->key() == Qt::Key_Escape;
  };
  QKeyEvent b(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QApplication::sendEvent(&view, &b);
  EXPECT_FALSE(b.isAccepted());
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&view, &esc);
  EXPECT_TRUE(esc.isAccepted());
  EXPECT_EQ(offered, 2);
}

TEST(MapView, MessageReplacesTheMap) {
  ViewFixture f;
  f.view.setMap(catMap());
  f.timers.advance(1500);
  f.view.showMessage("這個字還沒有關聯圖");
  EXPECT_FALSE(f.view.map());
  EXPECT_TRUE(f.view.nodes().isEmpty());
  EXPECT_FALSE(f.view.center());
  EXPECT_TRUE(f.view.layout().toolTipRects.isEmpty());
  // Only the background and the message: the centre, where the disc was, is background.
  const QImage image = draw(f.view);
  EXPECT_EQ(image.pixelColor(550, 200), f.view.theme().bg);
  bool text = false;
  for (int x = 400; x < 700 && !text; ++x) text = image.pixelColor(x, 300) != f.view.theme().bg;
  EXPECT_TRUE(text);
  image.save(outputDir() + "/map_message.png");
  // A map again clears the message.
  f.view.setMap(dogMap());
  EXPECT_FALSE(f.view.message());
}

TEST(MapView, PicturesInLightAndDark) {
  for (const char* name : {"dark", "light"}) {
    ViewFixture f;
    f.view.setTheme(themeNamed(name));
    f.view.setMap(catMap());
    f.view.seen = {"ja:鼠:ねずみ", "ja:愛猫:あいびょう"};
    f.view.selected = "ja:愛猫:あいびょう";
    f.timers.advance(1500);
    f.view.pointerMoved(f.view.nodes()[f.indexOf("ja:飼う:かう")].target);
    const QImage image = draw(f.view);
    image.save(outputDir() + QString("/map_view_%1.png").arg(name));
    // The centre disc is filled with bg2.
    const QPointF c = f.view.layout().stage.center();
    EXPECT_EQ(image.pixelColor(QPoint(qRound(c.x()) - qRound(f.view.layout().stage.unit * 12), qRound(c.y()))),
              f.view.theme().bg2);

    // Half way through the opening, for the eye.
    ViewFixture mid;
    mid.view.setTheme(themeNamed(name));
    mid.view.setMap(catMap());
    mid.timers.advance(200);
    draw(mid.view).save(outputDir() + QString("/map_view_%1_t200.png").arg(name));
  }
  // English mode with a filter: only synonyms and related words.
  ViewFixture en("en");
  en.view.setMap(catMap("en"));
  en.view.filter.why = {"related", "synonym"};
  en.timers.advance(1500);
  draw(en.view).save(outputDir() + "/map_view_en_filtered.png");
}

}  // namespace
}  // namespace kivomar::words::idea
