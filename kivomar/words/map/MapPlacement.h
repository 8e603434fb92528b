// Where the words of a map stand so that nothing of one word touches another: each word has a place
// on its ring (its ring's radius and its angle in the ring's order), and its footprint — its
// capsule with the chips on its corners — goes to the free spot nearest that place, a little along
// the ring or a little further in or out. The centre disc (with its halo) and the view's edges are
// kept free as well. The kind labels at the stage's edge are placed afterwards, in the room the
// words left, near their own direction.
//
// Pure geometry in the view's points (no widget, no font); the layout (MapLayout.h) measures the
// words and asks where they go. Any thread.
#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

#include "words/map/MapGeometry.h"

namespace kivomar::words::idea {

// The gap kept between the footprints of two words, and between a word and the centre disc's halo.
inline constexpr double kWordGap = 2;
// How far the footprints stay from the view's edges.
inline constexpr double kEdgeMargin = 4;

// The capsule's corner radius: half its height, but small enough that every rectangle of `lines`
// (relative to the capsule's top-left corner) lies inside the rounded corners.
double capsuleRadius(const QSizeF& capsule, const QList<QRectF>& lines);

// Whether `point` lies inside the rounded rectangle `rect` with corners of `radius`.
bool insideRounded(const QRectF& rect, double radius, const QPointF& point);

class MapPlacer {
 public:
  // A placer for a map on `stage` in a view of `bounds`, with the centre disc of radius `disc` (its
  // halo included) around the stage's centre.
  MapPlacer(const MapStage& stage, const QRectF& bounds, double disc);

  // The centre for a word whose footprint is `footprint` (relative to the capsule's centre),
  // nearest its place on the ring of `radius` stage units at `angle`, whose slots are `slot`
  // radians apart; none when no spot within three slots and a few units in or out is free.
  std::optional<QPointF> place(const QRectF& footprint, double radius, double angle, double slot) const;
  // The centre of a kind label of `size` nearest the edge point of `angle`, in the room left
  // between the words and the view's edges; none when there is none within about a third of a turn.
  std::optional<QPointF> placeLabel(const QSizeF& size, double angle) const;

  // Marks a footprint (in view coordinates) as taken.
  void take(const QRectF& rect) { taken_.push_back(rect); }
  const QList<QRectF>& taken() const { return taken_; }

  // Whether `rect` (view coordinates) stays inside the edges and clear of the disc and of every
  // footprint taken, with the gaps above.
  bool isFree(const QRectF& rect) const;

 private:
  MapStage stage_;
  QRectF bounds_;
  double disc_;
  QList<QRectF> taken_;
};

}  // namespace kivomar::words::idea
