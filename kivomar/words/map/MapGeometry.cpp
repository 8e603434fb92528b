/*
 * Turns the size of a view and the words of a map into places, arcs, budgets and font sizes, and
 * turns a time into drawing values. layoutMap first takes the stage from stageFor, then passes
 * each ring through orderRing, whose start and slot angles feed ringBands and sectorLabels. Word
 * fonts follow from wordWidthBudget and wordEstimates through wordFontSize. Nothing is kept
 * between calls except the constant ring table, which is indexed unchecked, so ring numbers must
 * stay within 0 to 2.
 */
#include "words/map/MapGeometry.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kivomar::words::idea {

using std::numbers::pi;

const std::array<RingConstants, kMapRings>& ringConstants() {
  static const std::array<RingConstants, kMapRings> rings{{
      {21, 26, 13, 12, 30},
      {34, 23, 12, 11, 26},
      {46, 17, 11, 10.5, 22},
  }};
  return rings;
}

QPointF MapStage::at(double radius, double angle) const {
  return {rect.x() + (radius * std::cos(angle) + 50) * ux, rect.y() + (radius * std::sin(angle) + 50) * uy};
}

MapStage stageFor(const QSizeF& bounds, double aspect) {
  // The floor of 100 can make the stage larger than a tiny view: at 80 × 80 the rectangle starts
  // at (−10, −10). A view of 1020 × 420 gives a stage of 760 × 400 at (130, 10).
  const double a = std::max(bounds.width() - 20, 100.0);
  const double b = std::max(bounds.height() - 20, 100.0);
  const double width = std::min(aspect * b, a);
  const double height = std::min(aspect * a, b);
  MapStage stage;
  stage.rect = QRectF((bounds.width() - width) / 2, (bounds.height() - height) / 2, width, height);
  stage.unit = std::min(width, height) / 100;
  stage.ux = width / 100;
  stage.uy = height / 100;
  return stage;
}

double OrderedRing::slot() const { return words.isEmpty() ? 0 : 2 * pi / static_cast<double>(words.size()); }

double OrderedRing::angleAt(int index) const { return start + slot() * index; }

OrderedRing orderRing(const QList<IdeaWord>& ring) {
  OrderedRing out;
  const double n = static_cast<double>(ring.size());
  bool started = false;
  for (const RelationKind& row : sectorOrder()) {
    qsizetype group = 0;
    for (const IdeaWord& word : ring) {
      if (kindOf(word) != row.kind) continue;
      out.words.push_back(word);
      ++group;
    }
    if (group > 0 && !started) {
      started = true;
      // Half the span between the group's first and last word is taken off, so its middle meets
      // the sector angle: 3 words of 8 start π/4 before it.
      out.start = row.sectorAngle - static_cast<double>(group - 1) * pi / n;
    }
  }
  // sectorOrder and relationKind must agree on the kinds: one known only to relationKind would
  // lose its words here, one listed only in sectorOrder would add them twice.
  for (const IdeaWord& word : ring) {
    if (!relationKind(kindOf(word))) out.words.push_back(word);
  }
  if (!started) out.start = -pi / 2;
  return out;
}

QList<MapBand> ringBands(int ring, const OrderedRing& ordered) {
  QList<MapBand> bands;
  const double s = ordered.slot();
  const int n = ordered.count();
  int first = 0;
  while (first < n) {
    const QString kind = kindOf(ordered.words[first]);
    int last = first;
    while (last + 1 < n && kindOf(ordered.words[last + 1]) == kind) ++last;
    // Angles are not wrapped, so a ring of a single kind gives one band spanning exactly 2π.
    bands.push_back({ring, kind, ordered.start + s * (first - 0.5), ordered.start + s * last + s / 2});
    first = last + 1;
  }
  return bands;
}

QList<MapSector> sectorLabels(const QList<OrderedRing>& rings) {
  QStringList kinds;  // in the order they first appear
  QList<QPointF> sums;
  for (const OrderedRing& ring : rings) {
    for (int i = 0; i < ring.count(); ++i) {
      const QString kind = kindOf(ring.words[i]);
      qsizetype at = kinds.indexOf(kind);
      if (at < 0) {
        kinds.push_back(kind);
        sums.push_back({});
        at = kinds.size() - 1;
      }
      const double angle = ring.angleAt(i);
      sums[at] += QPointF(std::cos(angle), std::sin(angle));
    }
  }
  QList<MapSector> sectors;
  for (qsizetype i = 0; i < kinds.size(); ++i) {
    const QPointF sum = sums[i];
    // Opposite words cancel out, and atan2 of a sum near zero would give an arbitrary direction.
    if (std::hypot(sum.x(), sum.y()) >= 0.5) sectors.push_back({kinds[i], std::atan2(sum.y(), sum.x())});
  }
  return sectors;
}

double wordWidthBudget(int ring, int count) {
  const RingConstants& c = ringConstants()[static_cast<size_t>(ring)];
  // The chord formula would give a lone word no width, as sin(π) is 0. On ring 0, four words still
  // get the full 26, eight about 14.5.
  if (count <= 2) return c.widthBudget;
  return std::min(c.widthBudget, 2 * c.radius * std::sin(pi / count) * 0.9);
}

QList<double> wordEstimates(const IdeaWord& word, int ring, const QString& lang) {
  const QString ja = wordText(word, QStringLiteral("ja"));
  const QString reading = wordText(word, QStringLiteral("reading"));
  const QString en = wordText(word, QStringLiteral("en"));
  const bool japanese = lang == QLatin1String("ja");
  QList<double> estimates{japanese ? labelEmWidth(ja, reading, 0.5) : emWidth(en)};
  // The factors 0.78 and 0.76 match the font scales layoutWord gives these lines; change them
  // together.
  if (ring < 2) estimates.push_back((japanese ? emWidth(en) : labelEmWidth(ja, reading, 0.5)) * 0.78);
  estimates.push_back(emWidth(wordText(word, QStringLiteral("zh"))) * 0.76);
  return estimates;
}

double wordFontSize(int ring, double budget, const QList<double>& estimates, double ux, double uy) {
  const RingConstants& c = ringConstants()[static_cast<size_t>(ring)];
  const double widest = estimates.isEmpty() ? 0 : *std::max_element(estimates.begin(), estimates.end());
  const double extraLines = ring < 2 ? 2 : 1;
  // On ring 0 with budget 26, widest 4, ux 7.6 and uy 4, fw is about 35.7 and fh about 12.2, so
  // height decides.
  const double fw = (budget - 0.6) / (widest + 1.4) * ux;
  const double fh = c.heightBudget / (extraLines * 0.95 + 1.75 + 0.6) * uy;
  return std::clamp(std::min(fw, fh), c.fontMin, c.fontMax);
}

QPointF clampCapsule(const QPointF& ideal, const QSizeF& capsule, const QRectF& bounds) {
  const double hw = capsule.width() / 2 + 8;
  const double hh = capsule.height() / 2 + 6;
  // The upper limit is raised to the lower one first, so a capsule wider than the bounds keeps its
  // left margin.
  const double x = std::min(std::max(bounds.left() + hw, bounds.right() - hw), std::max(ideal.x(), bounds.left() + hw));
  const double y = std::min(std::max(bounds.top() + hh, bounds.bottom() - hh), std::max(ideal.y(), bounds.top() + hh));
  return {x, y};
}

double centerFontSize(const IdeaWord& center, const QString& lang, double unit) {
  const double em = lang == QLatin1String("ja")
                        ? labelEmWidth(wordText(center, QStringLiteral("ja")), wordText(center, QStringLiteral("reading")), 0.42)
                        : emWidth(wordText(center, QStringLiteral("en")));
  return std::clamp(unit * std::min(21 / (em + 1.1), 5.6), 16.0, 52.0);
}

double overshootEase(double x) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  const double y = x - 1;
  // Peaks at about 1.07 near x = 0.61, having first passed 1 near x = 0.42, where clampedEase
  // becomes full.
  return y * y * (2.4 * y + 1.4) + 1;
}

double clampedEase(double x) { return std::min(overshootEase(x), 1.0); }

double bandFade(double t) { return clampedEase(2 * t); }

double linkFade(double t) { return clampedEase(t / 0.4); }

WordMotion wordMotion(int ring, int index, double t, const QPointF& m, const QPointF& target, bool hovered) {
  WordMotion motion;
  // On ring 2, words up to index 42 land within kMapAnimationSeconds; later ones would need
  // longer.
  const double delay = ring * 0.09 + index * 0.018;
  const double p = (t - delay) / 0.45;
  if (p <= 0) return motion;
  const double a = p >= 1 ? 1 : overshootEase(p);
  if (a <= 0) return motion;
  motion.visible = true;
  motion.a = a;
  motion.scale = (0.4 + 0.6 * a) * (hovered ? 1.08 : 1);
  motion.alpha = std::min(a, 1.0);
  // Because a may pass 1, the word briefly flies about 7 per cent beyond its target.
  motion.center = m + a * (target - m);
  return motion;
}

CenterMotion centerMotion(double t, double diameter) {
  const double n = std::min(overshootEase(t / 0.35), 1.0);
  return {n, diameter * (0.7 + 0.3 * n)};
}

}  // namespace kivomar::words::idea
