// The screens as every window of the front end sees them, and the one rule that keeps a window on
// them: a frame is at most the size of the area windows may use on its screen (without panels and
// docks) and is moved into that area as little as possible. The popup places itself with it, and
// every other window opens, comes back and takes its least size through it (toolkit/
// WindowPlacement.h). No widget here: the rules are tested with tables.
//
// Coordinates are the front end's: pixels with the origin at the top left of the primary screen
// and y growing downwards (global Qt coordinates).
#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace kivomar {

// Whether `frame` holds `point`, its right and bottom edges excluded (pixels).
bool holds(const QRectF& frame, QPointF point);

// One screen: its whole frame and the part windows may use (without panels and docks).
struct ScreenArea {
  QRectF frame;
  QRectF visible;
  bool operator==(const ScreenArea&) const = default;
};

// The screens in the system's order (the first one is the primary screen) and the main screen, the
// one a placement falls back to when no screen holds the point.
struct ScreenLayout {
  QList<ScreenArea> screens;
  std::optional<qsizetype> main;  // index into `screens`

  // The first screen whose frame holds `point`, else the main screen; none without screens.
  std::optional<ScreenArea> screenAt(QPointF point) const;
  // The visible frame of `screenAt`, or (0, 0, 1440, 900) when there is no screen at all.
  QRectF visibleAtOrDefault(QPointF point) const;
  // The visible frame `frame` shares the most area with; none when it meets no visible frame.
  std::optional<QRectF> visibleMetMost(const QRectF& frame) const;
  // The height of the primary screen's frame (0 without screens) and its bottom edge.
  qreal primaryBottom() const;
};

// `frame` made to fit inside `visible`: its size at least `minimum` and at most the visible size,
// then moved in as little as possible.
QRectF fitToVisible(const QRectF& frame, const QRectF& visible, QSizeF minimum = {});

// `size` (at most the size of `visible`) centred in `visible`.
QRectF centredIn(const QRectF& visible, QSizeF size);

}  // namespace kivomar
