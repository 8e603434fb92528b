// The pure arithmetic of a flow row (FlowRow.h): items left to right in their order, a new line
// when the next one does not fit, grow items sharing what a line leaves free, each item centred
// vertically in its line. No widget here.
#pragma once

#include <QList>
#include <QRect>
#include <QSizeF>

#include <functional>
#include <limits>
#include <optional>

namespace kivomar {

// A grow entry: the item is at least `basis` wide (or `min`, when larger) and takes a share of the
// width its line leaves free; where the line has room for it only at `min`, it narrows to `min`
// rather than open a new line. `min` is its width when the widest item is asked for. It never grows
// past `max` (what it leaves stays free at the line's end).
struct FlowGrow {
  qreal basis = 0;
  qreal min = 0;
  qreal max = std::numeric_limits<qreal>::infinity();
};

struct FlowItem {
  QSizeF natural;  // the item's own size (0 × 0 for an empty spacer)
  std::optional<FlowGrow> grow;
  // For an item whose height follows its width (wrapping text, a nested row): its height at a width
  // other than its natural one (narrowed to the row, or grown).
  std::function<qreal(qreal width)> heightAt;
};

struct FlowArrangement {
  QList<QRect> frames;  // one per item, in item order, on whole pixels
  qreal height = 0;     // the line heights and the gaps between lines
  int lines = 0;
};

// Lays `items` out in a row `width` wide (0: no width yet, one line, nothing narrowed or grown).
FlowArrangement arrangeFlow(const QList<FlowItem>& items, qreal width, qreal spacing, qreal lineSpacing);

// The widest item: a grow item counts with its `min`, any other with its natural width; 0 for none.
qreal widestFlowItem(const QList<FlowItem>& items);

}  // namespace kivomar
