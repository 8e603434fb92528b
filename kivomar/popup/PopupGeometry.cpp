#include "popup/PopupGeometry.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace kivomar::popup {
namespace {

// Whether `frame` holds `point`, the right and bottom edges excluded (pixels).
bool holds(const QRectF& frame, QPointF point) {
  return point.x() >= frame.left() && point.x() < frame.right() && point.y() >= frame.top() &&
         point.y() < frame.bottom();
}

const QRectF kNoScreenVisible(0, 0, 1440, 900);

}  // namespace

std::optional<ScreenArea> ScreenLayout::screenAt(QPointF point) const {
  for (const ScreenArea& s : screens) {
    if (holds(s.frame, point)) return s;
  }
  if (main && *main >= 0 && *main < screens.size()) return screens[*main];
  return std::nullopt;
}

QRectF ScreenLayout::visibleAtOrDefault(QPointF point) const {
  const auto screen = screenAt(point);
  return screen ? screen->visible : kNoScreenVisible;
}

qreal ScreenLayout::primaryBottom() const { return screens.isEmpty() ? 0 : screens.first().frame.bottom(); }

QRectF lookupPlacement(QPointF point, const std::optional<QRectF>& lineRect, QSizeF size, const ScreenLayout& screens) {
  const qreal w = size.width();
  const qreal h = size.height();
  qreal left = point.x() + 12;
  qreal top = lineRect ? lineRect->top() + lineRect->height() + 6 : point.y() + 18;
  if (const auto screen = screens.screenAt(point)) {
    const QRectF& v = screen->visible;
    if (left + w > v.right()) left = std::max(v.left(), v.right() - w);
    if (top + h > v.bottom()) {
      const qreal lineTop = lineRect ? lineRect->top() : point.y() - 18;
      top = std::max(lineTop - 6 - h, v.top());
    }
  }
  return {left, top, w, h};
}

QRectF searchPlacement(QPointF pointer, QSizeF size, const ScreenLayout& screens) {
  const QRectF v = screens.visibleAtOrDefault(pointer);
  const qreal w = std::min(v.width(), size.width());
  const qreal h = std::min(v.height(), size.height());
  const qreal left = v.left() + (v.width() - w) * 0.5;
  const qreal top = v.top() + std::max<qreal>(0, (v.height() - h) * 0.25);
  return {left, top, w, h};
}

QRectF centredWindowFrame(QPointF pointer, QSizeF size, const ScreenLayout& screens) {
  const QRectF v = screens.visibleAtOrDefault(pointer);
  return {v.center().x() - size.width() / 2, v.center().y() - size.height() / 2, size.width(), size.height()};
}

std::array<qint64, 4> toStoredRect(const QRectF& frame, const ScreenLayout& screens) {
  const qreal y = screens.primaryBottom() - frame.bottom();
  return {static_cast<qint64>(std::trunc(frame.x())), static_cast<qint64>(std::trunc(y)),
          static_cast<qint64>(std::trunc(frame.width())), static_cast<qint64>(std::trunc(frame.height()))};
}

std::optional<QRectF> fromStoredRect(const QJsonValue& stored, const ScreenLayout& screens) {
  if (!stored.isArray()) return std::nullopt;
  const QJsonArray list = stored.toArray();
  if (list.size() != 4) return std::nullopt;
  for (const QJsonValue& v : list) {
    if (!v.isDouble()) return std::nullopt;
  }
  const qreal x = list[0].toDouble();
  const qreal y = list[1].toDouble();
  const qreal w = list[2].toDouble();
  const qreal h = list[3].toDouble();
  if (!(w > 0)) return std::nullopt;
  const QRectF frame(x, screens.primaryBottom() - y - h, w, h);
  for (const ScreenArea& s : screens.screens) {
    if (frame.intersects(s.visible)) return frame;
  }
  return std::nullopt;
}

std::optional<QRectF> lineRectOf(const QJsonValue& value) {
  if (!value.isArray()) return std::nullopt;
  const QJsonArray list = value.toArray();
  if (list.size() != 4) return std::nullopt;
  for (const QJsonValue& v : list) {
    if (!v.isDouble()) return std::nullopt;
  }
  return QRectF(list[0].toDouble(), list[1].toDouble(), list[2].toDouble(), list[3].toDouble());
}

qreal sideColumnWidth(qreal panelWidth, qreal baseWidth, qreal zoom, bool collapsed) {
  const qreal wanted = std::round(baseWidth * zoom);
  const qreal usable = std::min(panelWidth - 200, wanted);
  if (collapsed || zoom * 90 > usable) return 0;
  return usable;
}

qreal splitBaseWidth(qreal x, qreal panelWidth, qreal zoom) {
  const qreal maxBase = std::min(std::max((panelWidth - 200) / zoom, qreal(90)), qreal(640));
  return std::min(maxBase, std::max(x / zoom, qreal(90)));
}

double clampedZoom(const QJsonValue& value, double fallback) {
  const double zoom = value.isDouble() ? value.toDouble() : fallback;
  if (!std::isfinite(zoom)) return fallback;
  return std::clamp(zoom, kPopupZoomMin, kPopupZoomMax);
}

Edges gripEdgesAt(QPointF point, QSizeF size) {
  const qreal x = point.x();
  const qreal y = point.y();
  const qreal W = size.width();
  const qreal H = size.height();
  if (x < 0 || y < 0 || x >= W || y >= H) return 0;
  if (y >= H - 18 && x < 18) return EdgeBottom | EdgeLeft;
  if (y >= H - 18 && x >= W - 18) return EdgeBottom | EdgeRight;
  if (y < 14 && x < 14) return EdgeTop | EdgeLeft;
  if (y < 14 && x >= W - 14) return EdgeTop | EdgeRight;
  if (x < 6) {
    if (y < 3) return EdgeTop | EdgeLeft;
    if (y >= H - 6) return EdgeBottom | EdgeLeft;
    return EdgeLeft;
  }
  if (y < 3) return x >= W - 6 ? (EdgeTop | EdgeRight) : EdgeTop;
  Edges e = 0;
  if (x >= W - 6) e |= EdgeRight;
  if (y >= H - 6) e |= EdgeBottom;
  return e;
}

QRectF dragFrame(const QRectF& start, Edges edges, QPointF delta, QSizeF minimum) {
  qreal left = start.left();
  qreal right = start.right();
  qreal top = start.top();
  qreal bottom = start.bottom();
  if (edges & EdgeLeft) left = std::min(start.right() - minimum.width(), start.left() + delta.x());
  if (edges & EdgeRight) right = std::max(start.left() + minimum.width(), start.right() + delta.x());
  if (edges & EdgeTop) top = std::min(start.bottom() - minimum.height(), start.top() + delta.y());
  if (edges & EdgeBottom) bottom = std::max(start.top() + minimum.height(), start.bottom() + delta.y());
  // The smallest whole-pixel rectangle around it.
  const qreal l = std::floor(left);
  const qreal t = std::floor(top);
  return {l, t, std::ceil(right) - l, std::ceil(bottom) - t};
}

qreal suggestListHeight(qsizetype rows) { return static_cast<qreal>(rows) * kSuggestRowHeight + 8; }

std::optional<qsizetype> suggestRowAt(qreal y, qsizetype rows) {
  if (y < 4) return std::nullopt;
  const auto i = static_cast<qsizetype>(std::floor((y - 4) / kSuggestRowHeight));
  if (i < 0 || i >= rows) return std::nullopt;
  return i;
}

std::optional<qsizetype> movedHighlight(std::optional<qsizetype> current, qsizetype rows, bool down) {
  if (rows <= 0) return std::nullopt;
  if (!current) return down ? 0 : rows - 1;
  const qsizetype next = *current + (down ? 1 : -1);
  if (next < 0 || next >= rows) return std::nullopt;
  return next;
}

qreal scrolledTo(qreal current, qreal delta, qreal contentHeight, qreal viewHeight) {
  return std::min(std::max(current + delta, qreal(0)), std::max(contentHeight - viewHeight, qreal(0)));
}

}  // namespace kivomar::popup
