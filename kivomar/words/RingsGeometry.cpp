/*
 * Computes where the words of the rings stand, how large they are set and how far the view zooms
 * and pans. ringSlots() deals the items into places, slotAngle() and slotOffset() turn a place
 * into a point, and the word metrics give sizes in pixels from the unit and the ring gap. The
 * separation functions take footprints relative to each word's place, so one footprint serves at
 * whatever radius is tried. Nothing is remembered between calls, but nearbyPlaces() depends on the
 * exact order ringSlots() produces.
 */
#include "words/RingsGeometry.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "entry/ViewRoutines.h"
#include "toolkit/Chars.h"
#include "words/map/MapGeometry.h"

namespace kivomar::words {

// Entry i is the place of item i + 1. With 20 items, ring 0 takes items 1–6, ring 1 items 7–16 and
// ring 2 the last three; its capacity stays 14, so those three are spaced as in a full ring.
QList<RingSlot> ringSlots(qsizetype itemCount) {
  QList<RingSlot> places;
  if (itemCount < 2) return places;
  places.reserve(itemCount - 1);
  qsizetype placed = 1;  // item 0 is the centre
  int ring = 0;
  int capacity = 6;
  while (placed < itemCount) {
    for (int j = 0; j < capacity && placed + j < itemCount; ++j) places.append({ring, j, capacity});
    placed += capacity;
    capacity += 4;
    ++ring;
  }
  return places;
}

int ringCountOf(const QList<RingSlot>& places) { return places.isEmpty() ? 0 : places.last().ring + 1; }

// One or two rings use the gap of three, 47 / 3.6 ≈ 13.1; five rings give 47 / 5.6 ≈ 8.4, below
// the 9 at which senses show.
qreal ringGap(int ringCount) { return 47.0 / (std::max(ringCount, 3) + 0.6); }

RingsStage ringsStage(QSizeF view, qreal zoom) {
  // The word map's stage, a little flatter at most: the rings follow the view's shape as its
  // rings do.
  const QSizeF size = idea::stageFor(view, 3).rect.size() * zoom;
  return {size, std::min(size.width(), size.height()) / 100};
}

QSizeF ringRadii(int ring, int rings, QSizeF inner, QSizeF outer) {
  // Also keeps the division below from dividing by zero.
  if (rings <= 1) return outer;
  return inner + (outer - inner) * (static_cast<qreal>(ring) / (rings - 1));
}

// The quarter turn taken off puts angle 0 at the top, since y grows downwards. The first place of
// ring 1, with 10 places, is half of 36° past it, at 18°.
qreal slotAngle(const RingSlot& slot) {
  return (0.5 * (slot.ring % 2) + slot.index) * 2 * std::numbers::pi / slot.capacity - std::numbers::pi / 2;
}

QPointF slotOffset(const RingSlot& slot, QSizeF radii) {
  const qreal theta = slotAngle(slot);
  return {radii.width() * std::cos(theta), radii.height() * std::sin(theta)};
}

// The chord is taken on a nominal circle of (ring + 1.6) gaps, not on the ellipse drawn. Ring 0 at
// gap 13.06: 2 · sin 30° · 1.6 · 13.06 · 0.9 ≈ 18.8 units.
qreal slotBoxWidth(const RingSlot& slot, qreal gap) {
  return std::min(std::sin(std::numbers::pi / slot.capacity) * 2 * (slot.ring + 1.6) * gap * 0.9, 26.0);
}

qreal centreDisc(qreal gap) { return std::min(2.15 * gap, 28.0); }

// Chips of 30 and 20 with gap 3 stand at −3 and 82 on a box of 100. On a box of 40 they would
// overlap (−3 + 30 + 3 > 22), so they go to −6.5 and 26.5.
CornerChips cornerChips(qreal boxWidth, qreal leftWidth, qreal rightWidth, qreal gap) {
  CornerChips at{-0.1 * leftWidth, boxWidth - 0.9 * rightWidth};
  if (at.left + leftWidth + gap <= at.right) return at;
  at.left = (boxWidth - (leftWidth + gap + rightWidth)) / 2;
  at.right = at.left + leftWidth + gap;
  return at;
}

qreal emWidth(const QString& text) {
  qreal em = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t c = text.at(i).unicode();
    // A surrogate pair is one scalar and must count once, so its second half is skipped.
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
      ++i;
    }
    if (c >= 0x2E80 && c <= 0xFFEF) {
      em += 1;
    } else if (c == 0x20) {
      em += 0.3;
    } else {
      em += 0.58;
    }
  }
  return em;
}


// The mark goes before the cut, and the first trim lets the anchored pattern see it: " v. to run;
// to flee" becomes "to run".
QString firstSense(const QString& gloss) {
  static const QRegularExpression partOfSpeech(QStringLiteral("^[a-z]+\\.\\s*"));
  static const QRegularExpression separators(QStringLiteral("[；;,，、\\n]"));
  QString text = entry::trimSpacesAndTabs(gloss);
  text.remove(partOfSpeech);
  const qsizetype cut = text.indexOf(separators);
  text = entry::trimSpacesAndTabs(cut < 0 ? text : text.left(cut));
  // Nine characters stay whole, as eight and the ellipsis would be no shorter. Counting scalars
  // keeps a surrogate pair from being split.
  if (scalarCount(text) > 9) text = scalarPrefix(text, 8) + QStringLiteral("…");
  return text;
}

// At the least font with furigana, base / kMostRuby, this is exactly kMostRuby; a smaller font
// would push the reading past that limit.
qreal ringRubyFactor(qreal font, qreal base) { return std::max(base / font, 0.5); }

RingWordMetrics ringWordMetrics(qreal unit, qreal gap, qreal boxWidth, bool furigana, qreal wordEm, bool hasGloss,
                                qreal glossEm, qreal base) {
  const bool wide = ringShowsGloss(gap);
  const qreal lineFactor = furigana ? 1.75 : 1.25;
  // The gloss is set at 0.76 of the word's size, so its ems weigh that much less.
  const qreal em = hasGloss ? std::max(wordEm, 0.76 * glossEm) : wordEm;
  const qreal lines = lineFactor + 0.6 + (hasGloss ? 0.95 : 0);
  RingWordMetrics m;
  m.furigana = furigana;
  m.chips = ringShowsDetails(gap);
  m.least = furigana ? base / kMostRuby : base;
  // The tightest of height, width and a cap of 3.2 units wins, but never below the least size,
  // which may overflow the box. For a gap of 13.06, a box of 18.8, 6 ems and a gloss without
  // furigana, height allows 4.3 units and width 18.2 / 7.4 ≈ 2.46, so width decides.
  m.font = std::max(unit * std::min({gap * 0.92 / lines, (boxWidth - 0.6) / (em + 1.4), 3.2}), m.least);
  m.glossFont = std::max(0.76 * m.font, base);
  m.rubyFactor = ringRubyFactor(m.font, base);
  m.padX = (wide ? 0.75 : 0.5) * m.font;
  m.padY = (wide ? 0.3 : 0.15) * m.font;
  m.border = wide ? 1.5 : 1;
  m.textInset = m.font * (wide ? 1.5 : 1);
  m.chipFont = std::max(0.5 * m.font, base);
  m.maxWidth = unit * boxWidth;
  return m;
}

// Width limits long words and height short ones: on a disc of 28 units, 2 ems give min(6.8, 5.6) =
// 5.6 units, 5 ems give 3.4.
qreal centreFont(qreal unit, qreal disc, qreal em, qreal base) {
  return std::max(unit * std::min(0.75 * disc / (em + 1.1), 0.2 * disc), base / kMostRuby);
}

void nearbyPlaces(const QList<RingSlot>& places, int index, QList<int>& near) {
  near.clear();
  const RingSlot& slot = places[index];
  const qreal angle = slotAngle(slot);
  // Places are in order ring by ring: ring r starts after 6 + 10 + … + (6 + 4(r − 1)) places.
  auto firstOf = [](int ring) { return 2 * ring * ring + 4 * ring; };
  for (int ring = slot.ring - 1; ring <= slot.ring + 1; ++ring) {
    if (ring < 0) continue;
    const int first = firstOf(ring);
    if (first >= places.size()) break;
    const int capacity = 6 + 4 * ring;
    // The outermost ring may be partly filled; places past its end are not in the list.
    const int filled = static_cast<int>(std::min<qsizetype>(capacity, places.size() - first));
    // Within one place of this ring and one of the other, either way round.
    const qreal reach = std::numbers::pi / capacity * 2 + std::numbers::pi / slot.capacity * 2 + 1e-9;
    auto consider = [&](int j) {
      const int other = first + j;
      if (other == index) return;
      // The angle between the two, taken round the shorter way (as std::remainder, far cheaper).
      qreal d = slotAngle(places[other]) - angle;
      d -= 2 * std::numbers::pi * std::nearbyint(d / (2 * std::numbers::pi));
      if (std::abs(d) <= reach) near.push_back(other);
    };
    // Only the places about the same angle can be in reach: a ring of thousands of words is not
    // walked round for each of its words.
    const qreal step = 2 * std::numbers::pi / capacity;
    const int span = static_cast<int>(std::ceil(reach / step)) + 1;
    // A window as wide as the ring would meet some places twice, so each is tried once instead.
    // From ring 1 to ring 0 the reach is 96° in steps of 60°, a span of 3, and 7 ≥ 6.
    if (2 * span + 1 >= capacity) {
      for (int j = 0; j < filled; ++j) consider(j);
      continue;
    }
    // Inverts slotAngle() for this ring; the extra 1 in the span covers the rounding.
    const int nearest = static_cast<int>(std::lround((angle + std::numbers::pi / 2) / step - 0.5 * (ring % 2)));
    for (int k = -span; k <= span; ++k) {
      // The remainder of a negative number is negative in C++, hence the second wrap.
      const int j = ((nearest + k) % capacity + capacity) % capacity;
      if (j < filled) consider(j);
    }
  }
}

// For centres 30 apart along x on one height, with footprints reaching 20 to each side, x gives 30
// / 40 = 0.75 and y gives 0; the larger counts, as one free axis is enough. Coinciding centres
// whose footprints overlap on both axes give 0.
qreal separatingScale(QPointF a, const QRectF& footA, QPointF b, const QRectF& footB) {
  // Along one axis: b's footprint starts where a's ends at scale t when a + t·endA ≤ b + t·startB.
  auto apart = [](qreal pa, qreal lowA, qreal highA, qreal pb, qreal lowB, qreal highB) {
    if (pa <= pb) {
      const qreal reach = highA - lowB;
      return reach <= 0 ? qreal(1) : (pb - pa) / reach;
    }
    const qreal reach = highB - lowA;
    return reach <= 0 ? qreal(1) : (pa - pb) / reach;
  };
  const qreal tx = apart(a.x(), footA.left(), footA.right(), b.x(), footB.left(), footB.right());
  const qreal ty = apart(a.y(), footA.top(), footA.bottom(), b.y(), footB.top(), footB.bottom());
  return std::clamp(std::max(tx, ty), qreal(0), qreal(1));
}

qreal scaleOutsideCircle(QPointF a, const QRectF& foot, QPointF centre, qreal radius) {
  auto distance = [&](qreal t) {
    const QRectF r(a + t * foot.topLeft(), a + t * foot.bottomRight());
    const qreal dx = std::max({r.left() - centre.x(), qreal(0), centre.x() - r.right()});
    const qreal dy = std::max({r.top() - centre.y(), qreal(0), centre.y() - r.bottom()});
    return std::hypot(dx, dy);
  };
  if (distance(1) >= radius) return 1;
  qreal low = 0, high = 1;
  // Halving works because a footprint that holds its own centre only comes nearer as it grows. The
  // low end is returned, a scale that passed, or 0 when even the bare point is inside the circle.
  for (int i = 0; i < 30; ++i) {
    const qreal mid = (low + high) / 2;
    (distance(mid) >= radius ? low : high) = mid;
  }
  return low;
}

// For a height of 600 and a base of 12, a line is 14.4 and (300 − 7.2) / 14.4 gives 20 rings.
int mostRings(qreal height, qreal base) {
  // No word box is lower than a line at `base` (1.2 base), and near the top the words of
  // neighbouring rings stand one above the other, above the centre disc (at least as high as a
  // line).
  const qreal word = 1.2 * base;
  return std::max(0, static_cast<int>(std::floor((height / 2 - word / 2) / word)));
}

QSizeF spreadRadii(const QList<RingSlot>& places, const QList<QRectF>& feet, QSizeF least, qreal clear) {
  const qsizetype n = places.size();
  auto apart = [&](QSizeF radii) {
    QList<QPointF> at;
    for (const RingSlot& slot : places) at << slotOffset(slot, radii);
    for (qsizetype i = 0; i < n; ++i) {
      // The last place is checked against the first, closing the ring; a lone place has no
      // neighbour to check.
      const qsizetype j = (i + 1) % n;
      if (j != i && separatingScale(at[i], feet[i], at[j], feet[j]) < 1) return false;
      const QRectF r = feet[i].translated(at[i]);
      const qreal dx = std::max({r.left(), qreal(0), -r.right()});
      const qreal dy = std::max({r.top(), qreal(0), -r.bottom()});
      if (std::hypot(dx, dy) < clear) return false;
    }
    return true;
  };
  if (apart(least)) return least;
  // The least factor in (1, most] that `grown` makes apart, or none.
  auto search = [&](auto grown, qreal most) -> std::optional<qreal> {
    if (!apart(grown(most))) return std::nullopt;
    qreal low = 1;
    qreal high = most;
    for (int k = 0; k < 30; ++k) {
      const qreal mid = (low + high) / 2;
      (apart(grown(mid)) ? high : low) = mid;
    }
    // The high end always passed the test, so the words do stand apart at the result.
    return high;
  };
  if (const auto wider = search([&](qreal f) { return QSizeF(f * least.width(), least.height()); }, 4)) {
    return {*wider * least.width(), least.height()};
  }
  // Starts again from `least`, not from the widened radii. If even 64 times is too little, 64 is
  // used and the words may still touch.
  const qreal alike = search([&](qreal f) { return least * f; }, 64).value_or(64);
  return least * alike;
}

qreal maxRingsZoom(int ringCount) { return std::max(4.0, 1.1 * std::max(ringCount, 3)); }

QPointF clampRingsPan(QPointF pan, QSizeF size, qreal zoom) {
  // The exact comparison works for zoomRings(), whose lower limit yields exactly 1.
  if (zoom == 1) return {0, 0};
  const QSizeF limit = ringsStage(size, zoom).size / 2;
  return {std::clamp(pan.x(), -limit.width(), limit.width()), std::clamp(pan.y(), -limit.height(), limit.height())};
}

RingsZoom zoomRings(qreal zoom, QPointF pan, qreal factor, QPointF anchor, int ringCount, QSizeF size) {
  const qreal next = std::min(std::max(factor * zoom, 1.0), maxRingsZoom(ringCount));
  // Uses the zoom after limiting, not `factor`, or the pan would drift at the limits. From zoom 1
  // to 2 about (100, 0) with no pan, the pan becomes 100 − 100 · 2 = −100.
  const QPointF moved = anchor - (anchor - pan) * (next / zoom);
  return {next, clampRingsPan(moved, size, next)};
}

qreal wheelZoomFactor(qreal dy, bool precise) {
  if (dy == 0) return 1;
  // Factors of successive deltas multiply to that of their sum, so scrolling back by as much
  // restores the zoom, short of its limits.
  if (precise) return std::exp(-0.01 * dy);
  return dy < 0 ? 1.2 : 1 / 1.2;
}

}  // namespace kivomar::words
