// The arithmetic of the word map's layout and of its opening animation, apart from any widget or
// font: the stage the map stands on, how a ring's words are grouped by relation kind and where each
// group starts, the arcs behind the groups and the kind labels at the edge, each word's width budget,
// font size and place, the centre word's font, and the values the drawing takes at a time t after a
// map was set. The map view (MapView.h) builds its lines and draws from these. Pure functions, any
// thread.
//
// Coordinates are the view's points with y growing downwards; angles are radians with 0 pointing
// right and π/2 down, so increasing angles run clockwise on the screen. Distances on the map are
// given in stage units: one unit is a hundredth of the stage's width horizontally (ux) and of its
// height vertically (uy), so the rings are ellipses that follow the stage's shape.
#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>

#include "words/map/IdeaModel.h"

namespace kivomar::words::idea {

// The words of a map stand on at most three rings around the centre.
inline constexpr int kMapRings = 3;

struct RingConstants {
  double radius;        // stage units
  double widthBudget;   // stage units (horizontal)
  double heightBudget;  // stage units (vertical)
  double fontMin;       // points
  double fontMax;       // points
};
// Ring 0 (nearest the centre) to ring 2.
const std::array<RingConstants, kMapRings>& ringConstants();

struct MapStage {
  QRectF rect;
  double unit = 0;  // min(width, height) / 100
  double ux = 0;    // width / 100
  double uy = 0;    // height / 100

  QPointF center() const { return rect.center(); }
  // The point at `angle` on the ellipse of `radius` stage units around the centre.
  QPointF at(double radius, double angle) const;
};

// The stage in a view of `bounds`: the view less 10 points on every side (at least 100 × 100),
// neither side longer than `aspect` (1.9) times the other's available length, centred in the view.
MapStage stageFor(const QSizeF& bounds, double aspect = 1.9);

// A ring's words grouped by kind in the sector order (synonym, hub, char, antonym, related), then the
// words of other kinds in their order, and the angle of its first slot: the first group is centred
// on its kind's sector angle and the others follow it clockwise; −π/2 (the top) when no word has a
// listed kind.
struct OrderedRing {
  QList<IdeaWord> words;
  double start = 0;

  int count() const { return static_cast<int>(words.size()); }
  // 2π / count: the angle each word's slot spans.
  double slot() const;
  // The angle of the word at `index`.
  double angleAt(int index) const;
};
OrderedRing orderRing(const QList<IdeaWord>& ring);

// An arc behind a run of same-kind words of a ring: from half a slot before its first word to half a
// slot after its last.
struct MapBand {
  int ring = 0;
  QString kind;
  double from = 0;
  double to = 0;
  bool operator==(const MapBand&) const = default;
};
QList<MapBand> ringBands(int ring, const OrderedRing& ordered);

// Where a kind's label stands: the direction of the sum of its words' unit vectors over all rings,
// for every kind whose sum is at least 0.5 long (words spread evenly round get no label).
struct MapSector {
  QString kind;
  double angle = 0;
};
QList<MapSector> sectorLabels(const QList<OrderedRing>& rings);

// A word's width budget on ring `ring` of `count` words, in stage units: the ring's budget, or with
// more than two words at most the chord between neighbouring slots less 10 per cent.
double wordWidthBudget(int ring, int count);

// The width estimates (in em) of a word's lines on ring `ring` in language mode `lang`: the main line
// first, then for rings 0 and 1 the second-language line, then the Chinese line. Empty texts still
// count, so rings 0 and 1 always have two extra lines and ring 2 one.
QList<double> wordEstimates(const IdeaWord& word, int ring, const QString& lang);

// A word's base font size in points: the smaller of what the width budget `budget` allows for the
// widest estimate and what the ring's height budget allows for its lines, kept within the ring's
// font limits.
double wordFontSize(int ring, double budget, const QList<double>& estimates, double ux, double uy);

// The centre of a capsule of `capsule` size whose ideal place is `ideal`, kept inside `bounds` with
// margins of 8 points at the sides and 6 at the top and bottom (the lower limit wins when the bounds
// are too small).
QPointF clampCapsule(const QPointF& ideal, const QSizeF& capsule, const QRectF& bounds);

// The centre word's font size: unit × min(21 / (em + 1.1), 5.6), within 16 … 52 points.
double centerFontSize(const IdeaWord& center, const QString& lang, double unit);

// ---- The opening animation

// How long the animation runs after a map was set, in seconds.
inline constexpr double kMapAnimationSeconds = 1.4;

// The ease-out that overshoots: 0 up to 0, 1 from 1 on, y² × (2.4 y + 1.4) + 1 with y = x − 1
// between.
double overshootEase(double x);
// The same, never above 1.
double clampedEase(double x);

// The alpha factors of the bands and sector labels, and of the links to ring 0, at time t.
double bandFade(double t);
double linkFade(double t);

// A word at time t: it waits ring × 0.09 + index × 0.018 seconds, then flies out from the centre
// `m` to its place `target` over 0.45 seconds, growing from 0.4 of its size and overshooting a little.
struct WordMotion {
  bool visible = false;
  double a = 0;       // progress (may pass 1)
  double scale = 0;   // with the 1.08 of a hovered word
  double alpha = 0;   // the context alpha: min(a, 1) (a seen word shows by its plain fill and faint edge,
                      // not by fading its text)
  QPointF center;     // where the capsule's centre stands now
};
WordMotion wordMotion(int ring, int index, double t, const QPointF& m, const QPointF& target, bool hovered);

// The centre disc at time t: it grows from 0.7 of its size to its full size (`diameter`, unit × 28
// or what its lines need) without overshoot over 0.35 seconds and fades in with it.
struct CenterMotion {
  double alpha = 0;
  double diameter = 0;
};
CenterMotion centerMotion(double t, double diameter);

}  // namespace kivomar::words::idea
