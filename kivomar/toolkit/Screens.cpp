/*
 * Finds the screen for a point or a frame and fits rectangles into the area windows may use.
 * `screenAt` picks by whole frame and `visibleAtOrDefault` turns its answer into a usable area,
 * while `visibleMetMost` compares the usable areas themselves. The two free functions at the end
 * take such an area and do not look at the layout.
 */
#include "toolkit/Screens.h"

#include <algorithm>

namespace kivomar {

bool holds(const QRectF& frame, QPointF point) {
  return point.x() >= frame.left() && point.x() < frame.right() && point.y() >= frame.top() &&
         point.y() < frame.bottom();
}

namespace {

const QRectF kNoScreenVisible(0, 0, 1440, 900);

}  // namespace

std::optional<ScreenArea> ScreenLayout::screenAt(QPointF point) const {
  for (const ScreenArea& s : screens) {
    if (holds(s.frame, point)) return s;
  }
  // An index outside the list counts as no main screen.
  if (main && *main >= 0 && *main < screens.size()) return screens[*main];
  return std::nullopt;
}

QRectF ScreenLayout::visibleAtOrDefault(QPointF point) const {
  const auto screen = screenAt(point);
  return screen ? screen->visible : kNoScreenVisible;
}

std::optional<QRectF> ScreenLayout::visibleMetMost(const QRectF& frame) const {
  // A zero height or width meets nothing; it counts as a line across the screen.
  const QRectF probe(frame.topLeft(), QSizeF(std::max(frame.width(), qreal(1)), std::max(frame.height(), qreal(1))));
  std::optional<QRectF> best;
  qreal bestArea = 0;
  for (const ScreenArea& s : screens) {
    if (!probe.intersects(s.visible)) continue;
    const QRectF common = probe.intersected(s.visible);
    const qreal area = common.width() * common.height();
    // Strictly greater, so of two equal shares the earlier screen wins.
    if (!best || area > bestArea) {
      best = s.visible;
      bestArea = area;
    }
  }
  return best;
}

qreal ScreenLayout::primaryBottom() const { return screens.isEmpty() ? 0 : screens.first().frame.bottom(); }

QRectF fitToVisible(const QRectF& frame, const QRectF& visible, QSizeF minimum) {
  // The visible size is applied last and beats the minimum: width 300, minimum 500 and visible 400
  // give 400.
  const qreal w = std::min(std::max(frame.width(), minimum.width()), visible.width());
  const qreal h = std::min(std::max(frame.height(), minimum.height()), visible.height());
  // The size is capped first, which keeps the upper bound from dropping below the lower. In an
  // area from 0 to 1000, a 300 wide frame at 900 moves to 700.
  const qreal x = std::clamp(frame.x(), visible.left(), visible.right() - w);
  const qreal y = std::clamp(frame.y(), visible.top(), visible.bottom() - h);
  return {x, y, w, h};
}

QRectF centredIn(const QRectF& visible, QSizeF size) {
  const QSizeF s = size.boundedTo(visible.size());
  return {visible.center().x() - s.width() / 2, visible.center().y() - s.height() / 2, s.width(), s.height()};
}

}  // namespace kivomar
