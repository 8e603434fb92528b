// The pure rules of the entry text view: which English word a click or hover falls on, how a
// clicked lookup link's text is trimmed, and where a hover tip is placed. No widgets; tested with
// tables.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace kivomar::entry {

// A range of UTF-16 units.
struct TextRange {
  qsizetype start = 0;
  qsizetype length = 0;
  bool operator==(const TextRange&) const = default;
};

// The English word of `text` at `index`: ASCII letters, with an apostrophe (' or ’) or a hyphen
// inside only between two letters; at least two letters long. None when the unit at the index is
// no ASCII letter, and none for a part-of-speech abbreviation ("n", "adj", "vt" …) followed by a
// full stop, so that glosses such as "adj. quick" do not look "adj" up.
std::optional<TextRange> englishWordRange(const QString& text, qsizetype index);

// The text with spaces (every Unicode space separator, the ideographic space included) and tabs
// trimmed at both ends; line breaks stay.
QString trimSpacesAndTabs(const QString& text);

// The widest a hover tip may be in a view whose visible width is `visibleWidth`.
qreal tipMaxWidth(qreal visibleWidth);

// Where a tip of `size` goes for the pointer at `pointer` in a view whose visible area is
// `visible` (y grows downwards): 16 points above the pointer and 18 to its left, below the pointer
// when it would leave the top, never past the right edge or closer than 4 points to the left edge;
// whole points.
QPointF tipPosition(const QSizeF& size, const QPointF& pointer, const QRectF& visible);

}  // namespace kivomar::entry
