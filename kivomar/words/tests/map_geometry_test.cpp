// The word map's layout arithmetic and its animation timeline: stages, ring grouping and start
// angles, bands, sector labels, width budgets, font sizes, the margin clamp, the centre font, the
// easing curves and the state of a word and of the centre disc at fixed times.
#include <gtest/gtest.h>

#include <QJsonArray>

#include <cmath>
#include <numbers>

#include "words/map/MapGeometry.h"

namespace kivomar::words::idea {
namespace {

using std::numbers::pi;

IdeaWord word(const QString& id, const QString& why = {}) {
  IdeaWord w{{"id", id}, {"ja", id}};
  if (!why.isEmpty()) w.insert("why", why);
  return w;
}

QList<IdeaWord> ringOf(std::initializer_list<const char*> whys) {
  QList<IdeaWord> ring;
  int i = 0;
  for (const char* why : whys) ring.push_back(word(QString::number(i++), QString::fromLatin1(why)));
  return ring;
}

constexpr double kDeg = pi / 180;

void expectNear(const QList<double>& got, const QList<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (qsizetype i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
}

TEST(MapStage, SizesAndUnits) {
  struct Case {
    QSizeF bounds;
    QRectF stage;
    double unit;
  } cases[] = {
      // A window's map of about 1100 × 660: 1080 ≤ 1.9 × 640.
      {{1100, 660}, {10, 10, 1080, 640}, 6.4},
      // Very wide and low: the width is held to 1.9 × 280 and the stage centred.
      {{2000, 300}, {734, 10, 532, 280}, 2.8},
      // Tall and narrow: the height is held to 1.9 × the width.
      {{300, 2000}, {10, 734, 280, 532}, 2.8},
      // Too small: 100 × 100 at (−10, −10), larger than the view.
      {{80, 80}, {-10, -10, 100, 100}, 1},
  };
  for (const Case& c : cases) {
    const MapStage stage = stageFor(c.bounds);
    EXPECT_NEAR(stage.rect.x(), c.stage.x(), 1e-9) << c.bounds.width();
    EXPECT_NEAR(stage.rect.y(), c.stage.y(), 1e-9);
    EXPECT_NEAR(stage.rect.width(), c.stage.width(), 1e-9);
    EXPECT_NEAR(stage.rect.height(), c.stage.height(), 1e-9);
    EXPECT_NEAR(stage.unit, c.unit, 1e-9);
  }
  // Ring 0's radius of 21 units reaches 226.8 points across and 134.4 points up and down.
  const MapStage stage = stageFor({1100, 660});
  EXPECT_NEAR(stage.at(21, 0).x() - stage.center().x(), 226.8, 1e-9);
  EXPECT_NEAR(stage.at(21, pi / 2).y() - stage.center().y(), 134.4, 1e-9);
}

TEST(MapRing, GroupingAndStartAngles) {
  // One antonym stands on the left.
  OrderedRing one = orderRing(ringOf({"antonym"}));
  EXPECT_NEAR(one.start, pi, 1e-12);

  // Three synonyms and two antonyms (given mixed): the synonyms centred on the right at −72°, 0°,
  // 72°, the antonyms following clockwise at 144° and 216°.
  OrderedRing mixed = orderRing(ringOf({"antonym", "synonym", "synonym", "antonym", "synonym"}));
  QStringList ids;
  for (const IdeaWord& w : mixed.words) ids << wordText(w, "id");
  EXPECT_EQ(ids, QStringList({"1", "2", "4", "0", "3"}));
  EXPECT_NEAR(mixed.start, -2 * pi / 5, 1e-12);
  const double expected[] = {-72, 0, 72, 144, 216};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(mixed.angleAt(i), expected[i] * kDeg, 1e-12) << i;

  // The sector order is synonym, hub, char, antonym, related; "kanji" and "zh" group as char, and a
  // missing "why" is "related"; kinds outside the table come last in their order.
  OrderedRing order = orderRing(ringOf({"other", "related", "zh", "hub", "", "kanji", "antonym"}));
  ids.clear();
  for (const IdeaWord& w : order.words) ids << wordText(w, "id");
  EXPECT_EQ(ids, QStringList({"3", "2", "5", "6", "1", "4", "0"}));
  // The hub group (one word) is the first: centred on π/2.
  EXPECT_NEAR(order.start, pi / 2, 1e-12);

  // No listed kind at all: the ring starts at the top.
  EXPECT_NEAR(orderRing(ringOf({"foo", "bar"})).start, -pi / 2, 1e-12);
  // Every word without "why": one related group centred at the top.
  OrderedRing related = orderRing({word("a"), word("b"), word("c")});
  EXPECT_NEAR(related.start, -pi / 2 - 2 * pi / 3, 1e-12);
  EXPECT_NEAR(related.angleAt(1), -pi / 2, 1e-12);
}

TEST(MapRing, BandsCoverRunsOfOneKind) {
  OrderedRing ring = orderRing(ringOf({"synonym", "synonym", "antonym", "kanji"}));
  // Ordered: synonym, synonym, char, antonym; slot π/2, start 0 − π/4.
  const QList<MapBand> bands = ringBands(1, ring);
  ASSERT_EQ(bands.size(), 3);
  const double s = pi / 2;
  const double start = -pi / 4;
  EXPECT_EQ(bands[0], (MapBand{1, "synonym", start - s / 2, start + s + s / 2}));
  EXPECT_EQ(bands[1].kind, "char");
  EXPECT_NEAR(bands[1].from, start + 1.5 * s, 1e-12);
  EXPECT_NEAR(bands[1].to, start + 2.5 * s, 1e-12);
  EXPECT_EQ(bands[2].kind, "antonym");
  EXPECT_TRUE(ringBands(0, orderRing({})).isEmpty());
}

TEST(MapRing, SectorLabels) {
  // Two synonyms on ring 0 and one antonym; the antonym label stands at π, the synonyms' at their
  // mean direction.
  QList<OrderedRing> rings{orderRing(ringOf({"synonym", "synonym", "antonym"}))};
  QList<MapSector> sectors = sectorLabels(rings);
  ASSERT_EQ(sectors.size(), 2);
  EXPECT_EQ(sectors[0].kind, "synonym");
  EXPECT_NEAR(sectors[0].angle, 0, 1e-12);
  EXPECT_EQ(sectors[1].kind, "antonym");
  EXPECT_NEAR(std::abs(sectors[1].angle), pi, 1e-12);

  // Four related words spread evenly cancel out: no label.
  EXPECT_TRUE(sectorLabels({orderRing(ringOf({"related", "related", "related", "related"}))}).isEmpty());
}

TEST(MapWords, BudgetsAndFonts) {
  EXPECT_DOUBLE_EQ(wordWidthBudget(0, 2), 26);
  EXPECT_NEAR(wordWidthBudget(0, 12), 2 * 21 * std::sin(pi / 12) * 0.9, 1e-12);
  EXPECT_NEAR(wordWidthBudget(0, 12), 9.78, 0.01);
  EXPECT_DOUBLE_EQ(wordWidthBudget(2, 3), 17);  // the chord (71.7) is wider than the budget

  // Estimates: the main line, the other language (rings 0 and 1), the Chinese line.
  const IdeaWord w{{"ja", "猫背"}, {"reading", "ねこぜ"}, {"en", "hunchback"}, {"zh", "羅鍋"}};
  expectNear(wordEstimates(w, 0, "ja"), {2, 9 * 0.58 * 0.78, 2 * 0.76});
  expectNear(wordEstimates(w, 2, "ja"), {2, 2 * 0.76});
  expectNear(wordEstimates(w, 1, "en"), {9 * 0.58, 2 * 0.78, 2 * 0.76});
  // A reading wider than half its word counts at half: 8 kana over 2 kanji.
  EXPECT_DOUBLE_EQ(labelEmWidth("日本", "にほんごのよみかた", 0.5), 4.5);
  EXPECT_DOUBLE_EQ(labelEmWidth("ねこ", "ねこ", 0.5), 2);
  EXPECT_NEAR(emWidth("a b猫"), 0.58 + 0.3 + 0.58 + 1, 1e-12);

  // Fonts on a 1080 × 640 stage (ux 10.8, uy 6.4).
  struct Case {
    int ring;
    double budget;
    QList<double> estimates;
    double font;
  } cases[] = {
      // Height-bound: 13 / (2 × 0.95 + 2.35) × 6.4 = 19.58.
      {0, 26, {2, 1, 1}, 13 / 4.25 * 6.4},
      // Width-bound: (9.78 − 0.6) / (10 + 1.4) × 10.8 = 8.7 → the ring's minimum 12.
      {0, 9.78, {10, 1, 1}, 12},
      // Ring 2: (17 − 0.6) / (3 + 1.4) × 10.8 = 40.25, height 11 / 3.3 × 6.4 = 21.33.
      {2, 17, {3, 1}, 11 / 3.3 * 6.4},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(wordFontSize(c.ring, c.budget, c.estimates, 10.8, 6.4), c.font, 1e-9) << c.ring << " " << c.budget;
  }
  // A huge stage reaches the maximum.
  EXPECT_DOUBLE_EQ(wordFontSize(1, 23, {1}, 100, 100), 26);
}

TEST(MapWords, CapsulesStayInside) {
  const QRectF bounds(0, 0, 400, 300);
  // Inside: unchanged.
  EXPECT_EQ(clampCapsule({200, 150}, {100, 40}, bounds), QPointF(200, 150));
  // Pushed in by half the capsule and the margins (8 at the sides, 6 at top and bottom).
  EXPECT_EQ(clampCapsule({-50, 10}, {100, 40}, bounds), QPointF(58, 26));
  EXPECT_EQ(clampCapsule({420, 310}, {100, 40}, bounds), QPointF(342, 274));
  // Bounds narrower than the capsule: the lower limit wins.
  EXPECT_EQ(clampCapsule({40, 40}, {100, 40}, QRectF(0, 0, 80, 80)), QPointF(58, 40));
}

TEST(MapWords, CenterFont) {
  // Four kanji read with eight kana: em = max(4, 0.42 × 8) = 4; unit × 21 / 5.1.
  const IdeaWord center{{"ja", "四字熟語"}, {"reading", "よじじゅくご"}};
  EXPECT_NEAR(centerFontSize(center, "ja", 6.4), 6.4 * 21 / 5.1, 1e-9);
  // One character: the 5.6 × unit cap, then the 52-point ceiling on a large stage.
  EXPECT_NEAR(centerFontSize({{"ja", "猫"}}, "ja", 6.4), 6.4 * 5.6, 1e-9);
  EXPECT_DOUBLE_EQ(centerFontSize({{"ja", "猫"}}, "ja", 20), 52);
  // A long English word on a small stage: the 16-point floor.
  EXPECT_DOUBLE_EQ(centerFontSize({{"en", "incomprehensibility"}}, "en", 2), 16);
}

TEST(MapTimeline, EasingAtFixedPoints) {
  EXPECT_EQ(overshootEase(-1), 0);
  EXPECT_EQ(overshootEase(0), 0);
  EXPECT_EQ(overshootEase(1), 1);
  EXPECT_EQ(overshootEase(3), 1);
  // It passes 1 near 0.417, peaks about 1.07 near 0.61.
  EXPECT_NEAR(overshootEase(0.417), 1, 0.002);
  EXPECT_NEAR(overshootEase(0.61), 1.07, 0.005);
  EXPECT_GT(overshootEase(0.8), 1);
  EXPECT_EQ(clampedEase(0.61), 1);
  EXPECT_NEAR(clampedEase(0.25), overshootEase(0.25), 1e-12);

  // At t = 0.1 s: links at C(0.25) = 0.775, bands at C(0.2) = 0.667.
  EXPECT_NEAR(linkFade(0.1), 0.775, 0.001);
  EXPECT_NEAR(bandFade(0.1), 0.667, 0.001);
  EXPECT_EQ(bandFade(0.25), 1);
  EXPECT_EQ(linkFade(0.2), 1);
}

TEST(MapTimeline, WordsFlyOutInTurn) {
  const QPointF m(100, 100);
  const QPointF target(300, 100);
  struct Case {
    int ring, index;
    double t;
    bool visible;
    double a;
  } cases[] = {
      {0, 0, 0, false, 0},
      // Mid-animation: a = E(0.1 / 0.45) ≈ 0.718.
      {0, 0, 0.1, true, overshootEase(0.1 / 0.45)},
      // Ring 2's 20th word waits 0.18 + 19 × 0.018 = 0.522 s.
      {2, 19, 0.52, false, 0},
      {2, 19, 0.53, true, overshootEase(0.008 / 0.45)},
      // Overshoot at p ≈ 0.61.
      {1, 0, 0.09 + 0.61 * 0.45, true, overshootEase(0.61)},
      // At rest from p = 1 on.
      {2, 19, 0.522 + 0.45, true, 1},
      {0, 3, kMapAnimationSeconds, true, 1},
  };
  for (const Case& c : cases) {
    const WordMotion motion = wordMotion(c.ring, c.index, c.t, m, target, false);
    EXPECT_EQ(motion.visible, c.visible) << c.ring << "/" << c.index << " at " << c.t;
    if (!c.visible) continue;
    EXPECT_NEAR(motion.a, c.a, 1e-9);
    EXPECT_NEAR(motion.scale, 0.4 + 0.6 * c.a, 1e-9);
    EXPECT_NEAR(motion.alpha, std::min(c.a, 1.0), 1e-9);
    EXPECT_NEAR(motion.center.x(), 100 + 200 * c.a, 1e-9);
  }
  const WordMotion mid = wordMotion(0, 0, 0.1, m, target, false);
  EXPECT_NEAR(mid.a, 0.718, 0.001);
  EXPECT_NEAR(mid.scale, 0.83, 0.001);

  // Seen words are faded unless hovered or selected; a hovered word grows by 8 %.
  // Resting words are drawn whole, seen ones too (their text never fades below legibility).
  EXPECT_EQ(wordMotion(0, 0, 1, m, target, false).alpha, 1);
  EXPECT_NEAR(wordMotion(0, 0, 1, m, target, true).scale, 1.08, 1e-12);
}

TEST(MapTimeline, CenterDiscGrowsWithoutOvershoot) {
  EXPECT_NEAR(centerMotion(0, 140).diameter, 140 * 0.7, 1e-12);
  EXPECT_EQ(centerMotion(0, 140).alpha, 0);
  // E passes 1 before x = 0.5 and overshoots; the disc does not.
  EXPECT_EQ(centerMotion(0.2, 140).alpha, 1);
  EXPECT_NEAR(centerMotion(0.2, 140).diameter, 140, 1e-12);
  EXPECT_NEAR(centerMotion(0.1, 140).alpha, overshootEase(0.1 / 0.35), 1e-12);
  EXPECT_NEAR(centerMotion(1.4, 140).diameter, 140, 1e-12);
}

}  // namespace
}  // namespace kivomar::words::idea
