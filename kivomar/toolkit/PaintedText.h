// The lines of text a custom-drawn view painted, kept so that assistive tools find each character
// where the user sees it: a screen reader, and the capture helper that reads the word under the
// pointer through the accessibility tree (it never recognises Kivomar's own pixels). A view that
// sets its words itself records each line as it draws it (`add`, with the painter that draws it,
// whose transform places the line in the view), clearing the record at the start of each pass;
// its accessible interface (AccessibleItems.h) reads the record back per item.
//
// Only the glyphs' advances are measured, the way the painter sets one line: a line is one run of
// text from a baseline, never wrapped. Main thread only.
#pragma once

#include <QFont>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace kivomar {

// One line as it was painted.
struct PaintedLine {
  int item = -1;     // what it belongs to (a row, a word), in the view's own numbering
  QString text;      // as drawn: cut with an ellipsis where it was
  QFont font;        // as set, before any painter scale
  QPointF origin;    // the start of its baseline, in the view's coordinates
  qreal scale = 1;   // how much the painter enlarged it

  // The box of the UTF-16 units [from, to) of `text` in the view's coordinates: the font's ascent
  // above the baseline and its descent below, as wide as their advances (empty for from == to, at
  // that position).
  QRectF rangeRect(qsizetype from, qsizetype to) const;
  QRectF rect() const { return rangeRect(0, text.size()); }
  // The UTF-16 index of the character under `point` (view coordinates; a surrogate pair's first
  // unit), none off the line's box.
  std::optional<qsizetype> indexAt(QPointF point) const;
};

// The record of one drawing pass.
class PaintedText {
 public:
  void clear();
  // `text` drawn through `painter` in `font` from `baseline`, in the painter's coordinates.
  void add(const QPainter& painter, int item, const QString& text, const QFont& font, QPointF baseline);
  // A line placed in the view's coordinates already.
  void add(PaintedLine line);
  // Forgets the lines of `item` (a view that draws some of its items again, not all).
  void removeItem(int item);

  const QList<PaintedLine>& lines() const { return lines_; }
  // The lines of `item`, in the order they were drawn.
  QList<PaintedLine> linesOf(int item) const;

 private:
  QList<PaintedLine> lines_;
  // Where each item's lines are in `lines_`: made at the first question after a pass, since a view
  // of thousands of words draws far more often than anyone asks.
  mutable QHash<int, QList<qsizetype>> byItem_;
  mutable bool indexed_ = true;
};

}  // namespace kivomar
