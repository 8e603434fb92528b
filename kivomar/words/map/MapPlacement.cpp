#include "words/map/MapPlacement.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kivomar::words::idea {
namespace {

using std::numbers::pi;

// The distance from `point` to the nearest point of `rect` (0 inside it).
double distanceTo(const QRectF& rect, const QPointF& point) {
  const double dx = std::max({rect.left() - point.x(), 0.0, point.x() - rect.right()});
  const double dy = std::max({rect.top() - point.y(), 0.0, point.y() - rect.bottom()});
  return std::hypot(dx, dy);
}

// A centre moved so that the footprint stays inside `area` (the lower limit wins when too small).
QPointF keptInside(const QPointF& centre, const QRectF& footprint, const QRectF& area) {
  const double minX = area.left() - footprint.left();
  const double maxX = area.right() - footprint.right();
  const double minY = area.top() - footprint.top();
  const double maxY = area.bottom() - footprint.bottom();
  return {std::max(minX, std::min(centre.x(), maxX)), std::max(minY, std::min(centre.y(), maxY))};
}

}  // namespace

double capsuleRadius(const QSizeF& capsule, const QList<QRectF>& lines) {
  double radius = capsule.height() / 2;
  for (const QRectF& line : lines) {
    if (line.isEmpty()) continue;
    const double left = std::max(0.0, line.left());
    const double right = std::max(0.0, capsule.width() - line.right());
    const double top = std::max(0.0, line.top());
    const double bottom = std::max(0.0, capsule.height() - line.bottom());
    // A corner (px, py) in from the capsule's corner lies inside a rounded corner of radius r when
    // (r − px)² + (r − py)² ≤ r², that is when r ≤ px + py + √(2 px py).
    for (const double px : {left, right}) {
      for (const double py : {top, bottom}) radius = std::min(radius, px + py + std::sqrt(2 * px * py));
    }
  }
  return std::max(radius, 0.0);
}

bool insideRounded(const QRectF& rect, double radius, const QPointF& point) {
  constexpr double kSlack = 0.01;
  if (!rect.adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(point)) return false;
  const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
  const double cx = std::clamp(point.x(), rect.left() + r, rect.right() - r);
  const double cy = std::clamp(point.y(), rect.top() + r, rect.bottom() - r);
  return std::hypot(point.x() - cx, point.y() - cy) <= r + kSlack;
}

MapPlacer::MapPlacer(const MapStage& stage, const QRectF& bounds, double disc)
    : stage_(stage), bounds_(bounds), disc_(disc) {}

bool MapPlacer::isFree(const QRectF& rect) const {
  const QRectF inside = bounds_.adjusted(kEdgeMargin, kEdgeMargin, -kEdgeMargin, -kEdgeMargin);
  constexpr double kTolerance = 1e-6;
  if (rect.left() < inside.left() - kTolerance || rect.top() < inside.top() - kTolerance ||
      rect.right() > inside.right() + kTolerance || rect.bottom() > inside.bottom() + kTolerance) {
    return false;
  }
  if (distanceTo(rect, stage_.center()) < disc_ + kWordGap) return false;
  const QRectF grown = rect.adjusted(-kWordGap, -kWordGap, kWordGap, kWordGap);
  return std::none_of(taken_.begin(), taken_.end(), [&](const QRectF& other) { return grown.intersects(other); });
}

// The moves a word tries, nearest first: along its ring in sixths of a slot up to three slots either
// way, and in or out by steps of 2 units; a step across rings counts as much as three sixths of a
// slot along the ring (it leaves the word's group less). The order is fixed, so no search sorts.
const QList<std::pair<int, int>>& wordMoves() {
  static const QList<std::pair<int, int>> moves = [] {
    QList<std::pair<int, int>> out;
    for (int step = -6; step <= 8; ++step) {
      for (int turn = -18; turn <= 18; ++turn) out.push_back({step, turn});
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
      const int ca = std::abs(a.second) + 3 * std::abs(a.first);
      const int cb = std::abs(b.second) + 3 * std::abs(b.first);
      return ca < cb;
    });
    return out;
  }();
  return moves;
}

// A kind label's moves: along the edge in steps of 2.5 degrees up to a third of a turn either way, at
// the edge's radius and a little in or out.
const QList<std::pair<double, int>>& labelMoves() {
  static const QList<std::pair<double, int>> moves = [] {
    QList<std::pair<double, int>> out;
    for (const double r : {49.4, 51.0, 47.5, 53.0, 45.5, 43.5}) {
      for (int turn = -48; turn <= 48; ++turn) out.push_back({r, turn});
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
      return std::abs(a.second) + std::abs(a.first - 49.4) < std::abs(b.second) + std::abs(b.first - 49.4);
    });
    return out;
  }();
  return moves;
}

std::optional<QPointF> MapPlacer::place(const QRectF& footprint, double radius, double angle, double slot) const {
  const QRectF inside = bounds_.adjusted(kEdgeMargin, kEdgeMargin, -kEdgeMargin, -kEdgeMargin);
  for (const auto& [step, turn] : wordMoves()) {
    const double r = radius + 2.0 * step;
    if (r < 14 || r > 56) continue;
    const QPointF centre = keptInside(stage_.at(r, angle + turn * slot / 6), footprint, inside);
    if (isFree(footprint.translated(centre))) return centre;
  }
  return std::nullopt;
}

std::optional<QPointF> MapPlacer::placeLabel(const QSizeF& size, double angle) const {
  const QRectF box(-size.width() / 2, -size.height() / 2, size.width(), size.height());
  const QRectF inside = bounds_.adjusted(kEdgeMargin, kEdgeMargin, -kEdgeMargin, -kEdgeMargin);
  for (const auto& [r, turn] : labelMoves()) {
    const QPointF centre = keptInside(stage_.at(r, angle + turn * pi / 72), box, inside);
    if (isFree(box.translated(centre))) return centre;
  }
  return std::nullopt;
}

}  // namespace kivomar::words::idea
