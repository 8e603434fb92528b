/*
 * Turns points, stored settings values and sizes into rectangles, edge flags, row indexes and
 * scroll offsets for the popup. The functions keep no state between calls: screens, zoom and
 * limits come in as arguments or constants, so the same input gives the same answer for a given
 * screen layout. Values read from JSON are checked for type before their numbers are used, then
 * brought into range. Frame coordinates grow downwards, and only the stored-rectangle pair flips
 * the vertical axis. The completion-list functions share one margin and row height, so a change to
 * either must hold for height, hit test and row rectangle together.
 */
#include "popup/PopupGeometry.h"

#include <QJsonArray>

#include "toolkit/WindowPlacement.h"

#include <algorithm>
#include <cmath>

namespace kivomar::popup {

QRectF lookupPlacement(QPointF point, const std::optional<QRectF>& lineRect, QSizeF size, const ScreenLayout& screens) {
  // The room the line takes: the popup's top goes 6 under it (18 under the point without a line),
  // its bottom 6 over it (24 over the point).
  const qreal belowTop = lineRect ? lineRect->top() + lineRect->height() + 6 : point.y() + 18;
  const qreal aboveBottom = lineRect ? lineRect->top() - 6 : point.y() - 24;
  qreal left = point.x() + 12;
  const auto screen = screens.screenAt(point);
  if (!screen) return {left, belowTop, size.width(), size.height()};

  // Capping the size first makes every later bound consistent: `v.right() - w` cannot fall left of
  // the frame, and the clamp further down gets its limits in order.
  const QRectF& v = screen->visible;
  const qreal w = std::min(size.width(), v.width());
  const qreal h = std::min(size.height(), v.height());
  // With the visible right edge at 1920, a width of 420 and the point at 1700, left starts at 1712
  // and moves back to 1500.
  if (left + w > v.right()) left = std::max(v.left(), v.right() - w);

  // Whole, below the line, else above it.
  if (belowTop + h <= v.bottom()) return {left, belowTop, w, h};
  if (aboveBottom - h >= v.top()) return {left, aboveBottom - h, w, h};

  // Shorter, on the side with more room.
  const qreal freeBelow = v.bottom() - belowTop;
  // On a screen from 0 to 1000, a line at 480 that is 40 high leaves 474 on both sides; a popup
  // 520 high fits neither whole, and the tie goes below at height 474.
  const qreal freeAbove = aboveBottom - v.top();
  // A popup already lower than the constant needs only its own height, so it is not refused a side
  // that would hold it.
  const qreal least = std::min(h, kLeastPlacedHeight);
  if (std::max(freeBelow, freeAbove) >= least) {
    if (freeBelow >= freeAbove) return {left, belowTop, w, std::floor(freeBelow)};
    // Rounding the height down before subtracting keeps the bottom edge exactly at the gap above
    // the line; the lost fraction opens at the top.
    const qreal height = std::floor(freeAbove);
    return {left, aboveBottom - height, w, height};
  }

  // A line too tall for either: beside it, at the line's height as far as the screen allows.
  if (lineRect) {
    const qreal top = std::clamp(lineRect->top(), v.top(), v.bottom() - h);
    if (lineRect->right() + 6 + w <= v.right()) return {lineRect->right() + 6, top, w, h};
    if (lineRect->left() - 6 - w >= v.left()) return {lineRect->left() - 6 - w, top, w, h};
  }

  // No room anywhere: the least height on the larger side, within the screen.
  const qreal top = freeBelow >= freeAbove ? std::min(belowTop, v.bottom() - least) : std::max(aboveBottom - least, v.top());
  return {left, top, w, least};
}

QRectF searchPlacement(QPointF pointer, QSizeF size, const ScreenLayout& screens) {
  const QRectF v = screens.visibleAtOrDefault(pointer);
  const qreal w = std::min(v.width(), size.width());
  const qreal h = std::min(v.height(), size.height());
  const qreal left = v.left() + (v.width() - w) * 0.5;
  // A popup 520 high in a visible height of 1000 leaves 480 free and starts 120 from the top.
  const qreal top = v.top() + std::max<qreal>(0, (v.height() - h) * 0.25);
  return {left, top, w, h};
}

std::array<qint64, 4> toStoredRect(const QRectF& frame, const ScreenLayout& screens) {
  // The stored y is the distance from the primary screen's bottom up to the frame's bottom: with
  // that bottom at 1080, a frame from 100 to 400 stores 680.
  const qreal y = screens.primaryBottom() - frame.bottom();
  return {static_cast<qint64>(std::trunc(frame.x())), static_cast<qint64>(std::trunc(y)),
          static_cast<qint64>(std::trunc(frame.width())), static_cast<qint64>(std::trunc(frame.height()))};
}

std::optional<QRect> fromStoredRect(const QJsonValue& stored, const ScreenLayout& screens, const QMargins& decorations) {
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
  // Undoes the flip by taking off the height as well: 1080 - 680 - 300 gives back the top of 100.
  const QRectF content(x, screens.primaryBottom() - y - h, w, h);
  const std::optional<QRectF> visible = screens.visibleMetMost(content);
  if (!visible) return std::nullopt;
  // The content first, at least the least size, inside that visible frame (a huge stored size
  // makes no window of that size), then the whole window.
  const QRectF inside = fitToVisible(content, *visible, kPanelMinimum);
  return keptContent(screens, inside.center(), inside.toRect(), decorations);
}

namespace {

qreal clampedSize(const QJsonValue& value, qreal fallback, qreal least) {
  const qreal v = value.isDouble() ? value.toDouble() : fallback;
  // Must come before the clamp: NaN compares false with both limits and would pass through, and an
  // infinity would become a limit instead of the default.
  if (!std::isfinite(v)) return fallback;
  return std::clamp(v, least, kPopupMaxSize);
}

}  // namespace

qreal clampedPopupWidth(const QJsonValue& value) { return clampedSize(value, 420, kPopupMinWidth); }
qreal clampedPopupHeight(const QJsonValue& value) { return clampedSize(value, 520, kPopupMinHeight); }

// Only the shape is checked; zero or negative sizes pass through unchanged.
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
  // A base of 200 at zoom 1.5 asks for 300, but a panel 420 wide leaves 220, which still exceeds
  // the least 135. In a panel 280 wide only 80 remains at zoom 1, so the column disappears.
  const qreal usable = std::min(panelWidth - 200, wanted);
  if (collapsed || zoom * 90 > usable) return 0;
  return usable;
}

qreal splitBaseWidth(qreal x, qreal panelWidth, qreal zoom) {
  // Dividing by the zoom gives a width independent of it, so the zoom must not be zero. The inner
  // 90 keeps the upper limit from dropping under the lower one in a narrow panel.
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
  // Corners are tested before the bands because they reach further in: in a 400 by 300 grip, (10,
  // 285) is bottom left although x lies outside the 6-point band.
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
  // Each moved edge stops at the minimum measured from the opposite edge, which stays put: with
  // left 100, right 500 and minimum 260, dragging left by 200 stops at 240.
  if (edges & EdgeLeft) left = std::min(start.right() - minimum.width(), start.left() + delta.x());
  if (edges & EdgeRight) right = std::max(start.left() + minimum.width(), start.right() + delta.x());
  if (edges & EdgeTop) top = std::min(start.bottom() - minimum.height(), start.top() + delta.y());
  if (edges & EdgeBottom) bottom = std::max(start.top() + minimum.height(), start.bottom() + delta.y());
  // The smallest whole-pixel rectangle around it.
  const qreal l = std::floor(left);
  const qreal t = std::floor(top);
  return {l, t, std::ceil(right) - l, std::ceil(bottom) - t};
}

qreal searchBarHeight(qreal zoom) { return std::round(kSearchBarHeight * zoom); }

qreal suggestListHeight(qsizetype rows, qreal zoom) { return (static_cast<qreal>(rows) * kSuggestRowHeight + 8) * zoom; }

std::optional<qsizetype> suggestRowAt(qreal y, qsizetype rows, qreal zoom) {
  const qreal margin = 4 * zoom;
  if (y < margin) return std::nullopt;
  // At zoom 1, y = 29 gives row 0 and y = 30 row 1. The bottom margin computes an index equal to
  // `rows`, which the next check rejects.
  const auto i = static_cast<qsizetype>(std::floor((y - margin) / (kSuggestRowHeight * zoom)));
  if (i < 0 || i >= rows) return std::nullopt;
  return i;
}

QRectF suggestRowRect(qsizetype i, qreal width, qreal zoom) {
  const qreal row = kSuggestRowHeight * zoom;
  return QRectF(4 * zoom, 4 * zoom + row * static_cast<qreal>(i), width - 8 * zoom, row);
}

qsizetype suggestRowsThatFit(qsizetype rows, qreal room, qreal zoom) {
  // The list's own margins and the gap to the entry under it, then the head line.
  const qreal free = room - (8 + 5 + 64) * zoom;
  // A room of 450 gives 14 at zoom 1, cut to the rows there are, and 5 at zoom 2. Too little room
  // can make this negative; the clamp's lower limit then gives one row, or none for an empty list.
  const auto fit = static_cast<qsizetype>(std::floor(free / (kSuggestRowHeight * zoom)));
  return std::clamp<qsizetype>(fit, std::min<qsizetype>(rows, 1), rows);
}

std::optional<qsizetype> movedHighlight(std::optional<qsizetype> current, qsizetype rows, bool down) {
  if (rows <= 0) return std::nullopt;
  if (!current) return down ? 0 : rows - 1;
  const qsizetype next = *current + (down ? 1 : -1);
  if (next < 0 || next >= rows) return std::nullopt;
  return next;
}

qreal scrolledTo(qreal current, qreal delta, qreal contentHeight, qreal viewHeight) {
  // Text shorter than the view has a largest offset of 0, so it cannot scroll.
  return std::min(std::max(current + delta, qreal(0)), std::max(contentHeight - viewHeight, qreal(0)));
}

}  // namespace kivomar::popup
