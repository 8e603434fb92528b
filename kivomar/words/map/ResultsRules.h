// The arithmetic of the word-map search's results list, apart from its widget: how many rows it
// keeps, its size and the size of the popover that shows it, which row lies under a point, how the
// arrow keys move the highlighted row and which word Return opens. Pure (no widget), any thread.
//
// The list is as tall as its rows; the popover shows at most 480 points of it and scrolls the rest
// (with 30 results, rows from the 16th on are reached by scrolling).
#pragma once

#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>

#include "words/map/IdeaModel.h"

namespace kivomar::words::idea {

inline constexpr int kResultsMax = 30;        // rows kept
inline constexpr int kResultsRowHeight = 30;  // points
inline constexpr int kResultsWidth = 380;     // points
inline constexpr int kResultsMaxHeight = 480; // points: the popover's most
// The share of `accent` in the fill of the highlighted row and the row under the pointer (over the
// popover's `bg2`); its texts take the colours that read on it (`accentTint`, ControlRules.h).
inline constexpr double kResultsRowTint = 0.25;

// The list's own size for `count` rows: 380 wide, 30 × count + 8 high (34 without rows).
QSize resultsListSize(int count);
// The popover's content size: the list's, at most 480 high.
QSize resultsPopoverSize(int count);

// Row r: (4, 4 + 30 r, width − 8, 30).
QRectF resultsRowRect(int row, double width);
// The row under a point `y` points from the list's top: the integer part of (y − 4) / 30, truncated
// toward zero (so the 4-point margin above the first row counts as row 0).
int resultsRowAt(double y);

// The highlighted row after an arrow key: `step` is +1 (down) or −1 (up); with no rows it stays.
int moveActiveRow(int active, int count, int step);

// The id that Return opens: the word of row `active` when it is a row, otherwise the first word;
// none without words; the empty text when the chosen word has no text id.
std::optional<QString> resultsActiveId(const QList<IdeaWord>& words, int active);

}  // namespace kivomar::words::idea
