// The pure geometry of the popup: where a lookup places it, where the search box opens, where the
// pinned window comes back, how wide its side column is, how its zoom steps, which edges its resize
// grip moves and how a drag changes the frame, and the rows of its completion list. No widget here:
// every rule is tested with tables.
//
// Coordinates are the front end's: pixels with the origin at the top left of the primary screen
// and y growing downwards (global Qt coordinates). The stored window rectangle alone keeps the
// bottom-left form of the settings file; `toStoredRect` and `fromStoredRect` convert at that
// boundary.
#pragma once

#include <QJsonValue>
#include <QList>
#include <QMargins>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <optional>

#include "toolkit/Screens.h"

namespace kivomar::popup {

// The smallest frame of the popup's window.
inline constexpr QSizeF kPanelMinimum(260, 140);

// The least height a placement gives the popup when it shrinks it to keep the line in sight: the
// least height the settings allow (or the popup's own height when that is smaller).
inline constexpr qreal kLeastPlacedHeight = 180;

// Beside a looked-up line, never over it. The popup is at most the visible frame of the screen under
// the point; its left edge 12 right of the point, moved left to end at the visible frame's right
// edge, never past its left edge. Its top 6 below the line (18 below the point without a line)
// when it fits there whole; else 6 above the line's top (24 above the point) when it fits there
// whole. When neither side holds it, it takes the larger free side, shortened to that side, as long
// as that leaves `kLeastPlacedHeight`; a line so tall that neither side leaves that much puts the
// popup beside the line (right of it, else left of it). Only where none of these fits does it
// cover the line, at the least height on the larger side. Without any screen the first position
// stands.
QRectF lookupPlacement(QPointF point, const std::optional<QRectF>& lineRect, QSizeF size, const ScreenLayout& screens);

// The search box: at most `size`, within the visible frame of the screen under the pointer,
// centred horizontally with a quarter of the free height above it.
QRectF searchPlacement(QPointF pointer, QSizeF size, const ScreenLayout& screens);

// The stored window rectangle ([x, y, w, h], origin at the bottom left of the primary screen, each
// truncated toward zero) of the pinned window's content, and back. `fromStoredRect` takes only a
// list of exactly four numbers whose width is above 0 and that meets the visible frame of at least
// one screen. The content it gives has at least the popup's least size, and with the window
// manager's `decorations` (title bar and borders) around it the whole window comes back inside the
// visible frame the rectangle meets most, by the rule of every window (`keptContent`,
// toolkit/WindowPlacement.h): where it was when it fits there, else moved in as little as possible
// and shrunk only when larger. So a rectangle saved on a larger screen, a zero height or a
// rectangle larger than the screen never puts the title bar off the screen.
std::array<qint64, 4> toStoredRect(const QRectF& frame, const ScreenLayout& screens);
std::optional<QRect> fromStoredRect(const QJsonValue& stored, const ScreenLayout& screens, const QMargins& decorations);

// The popup's size limits, the same as the engine's settings use: a stored width or height outside
// them (a hand-edited settings file) is brought into them; no number gives the default.
inline constexpr qreal kPopupMinWidth = 260;
inline constexpr qreal kPopupMinHeight = 180;
inline constexpr qreal kPopupMaxSize = 1600;
qreal clampedPopupWidth(const QJsonValue& value);
qreal clampedPopupHeight(const QJsonValue& value);

// The line rectangle of a lookup event: a list of four numbers [x, top, width, height], else none.
std::optional<QRectF> lineRectOf(const QJsonValue& value);

// The side column's width in a panel `panelWidth` wide: round(base × zoom) as far as 200 points are
// left for the entry; 0 when collapsed or when that is narrower than 90 × zoom.
qreal sideColumnWidth(qreal panelWidth, qreal baseWidth, qreal zoom, bool collapsed);
// The base width (at zoom 1) a splitter drag to `x` asks for: at least 90, at most 640 and at most
// what leaves 200 points for the entry.
qreal splitBaseWidth(qreal x, qreal panelWidth, qreal zoom);

// The popup's zoom range.
inline constexpr double kPopupZoomMin = 0.7;
inline constexpr double kPopupZoomMax = 2.0;
// A stored zoom brought into the range (not rounded); `fallback` when it is no number.
double clampedZoom(const QJsonValue& value, double fallback = 1.0);

// The edges a resize grip moves (top and bottom are the screen's).
enum Edge : int { EdgeLeft = 1, EdgeRight = 2, EdgeTop = 4, EdgeBottom = 8 };
using Edges = int;

// The edges at a point of a grip `size` large: 6-point bands on the left, right and bottom, a
// 3-point band at the top, corner squares of 14 at the top and 18 at the bottom; none inside or
// outside the bounds.
Edges gripEdgesAt(QPointF point, QSizeF size);
// The frame after dragging `edges` of `start` by `delta`, never smaller than `minimum`; the moved
// edges only, whole pixels.
QRectF dragFrame(const QRectF& start, Edges edges, QPointF delta, QSizeF minimum);

// The search bar under the toolbar: 40 high at zoom 1. The bar, its field and the completion list
// follow the popup's zoom, as the entry under them does.
inline constexpr qreal kSearchBarHeight = 40;
qreal searchBarHeight(qreal zoom = 1);
// The completion list: rows 26 high under a 4-point margin, both at zoom 1.
inline constexpr qreal kSuggestRowHeight = 26;
qreal suggestListHeight(qsizetype rows, qreal zoom = 1);
// The row under `y`, none above the first row or below the last.
std::optional<qsizetype> suggestRowAt(qreal y, qsizetype rows, qreal zoom = 1);
// Row `i` of a list `width` wide: inside the 4-point margin.
QRectF suggestRowRect(qsizetype i, qreal width, qreal zoom = 1);
// How many of `rows` completions the list shows when `room` is left under the search bar: as many
// as leave the first result's head line (64 points at zoom 1) in sight under the list, and at
// least one. All eight at zoom 1 in a popup of the usual height; fewer at a large zoom.
qsizetype suggestRowsThatFit(qsizetype rows, qreal room, qreal zoom = 1);
// The highlight after Down (`down`) or Up among `rows` completions: from none to the first or
// last row; past either end back to none.
std::optional<qsizetype> movedHighlight(std::optional<qsizetype> current, qsizetype rows, bool down);

// The entry's scroll position after scrolling by `delta`, kept within the text; the keys scroll it
// by a line (Down, Up) or a page (Page Down, Page Up).
qreal scrolledTo(qreal current, qreal delta, qreal contentHeight, qreal viewHeight);
inline constexpr qreal kEntryLineStep = 48;
inline constexpr qreal kEntryPageStep = 300;

}  // namespace kivomar::popup
