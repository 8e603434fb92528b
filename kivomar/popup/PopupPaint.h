// Drawing one line of text the way the popup's custom views lay it out: the CJK em box (0.88 of
// the size above the baseline, 0.12 below) placed in the rectangle, cut off with an ellipsis when
// too long. Placing by the em box rather than by the font's ascent keeps Japanese and Latin text on
// the same lines as the layout's figures intend, whatever line gap the face has.
#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include "toolkit/PaintedText.h"

class QPainter;

namespace kivomar::popup {

enum class LineAlign { Top, Center };

// Draws `text` in one line within `rect`'s width, elided at its end; with `Top` the em box starts
// at the rectangle's top, with `Center` it is centred vertically. Returns the width drawn. With
// `painted`, the line drawn is recorded there as item `item`'s.
qreal drawTextLine(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
                   LineAlign align = LineAlign::Top, PaintedText* painted = nullptr, int item = -1);

// The natural width of `text` in `font`.
qreal textWidth(const QString& text, const QFont& font);

// The mark of the control that has the keyboard focus: a rounded outline just inside `rect`.
void drawFocusMark(QPainter& painter, const QRectF& rect, const QColor& color);

}  // namespace kivomar::popup
