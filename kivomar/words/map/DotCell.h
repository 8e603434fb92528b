// A round coloured dot that sits in a line of text like one glyph: the word map's legend puts one
// before each relation kind (in the kind's colour) and before "點過" (hollow), and the rings view's
// caption uses it the same way. Its creator sets `size` and `descent`. Main thread only.
#pragma once

#include <QColor>

#include <optional>

#include "entry/Cells.h"

namespace kivomar::words::idea {

class DotCell : public entry::InlineCell {
 public:
  DotCell(QColor color, std::optional<QColor> stroke) : color(std::move(color)), stroke(std::move(stroke)) {}

  QColor color;
  std::optional<QColor> stroke;

  // The oval of `frame` inset by 1 point, filled with `color` and, when `stroke` is set, outlined
  // with it 1.5 points wide.
  void draw(QPainter& painter, const QRectF& frame) const override;
};

}  // namespace kivomar::words::idea
