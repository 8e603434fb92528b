/*
 * Paints the dot, saving and restoring the painter's state so that its pen and brush do not leak
 * into the drawing that follows.
 */
#include "words/map/DotCell.h"

#include <QPainter>

namespace kivomar::words::idea {

void DotCell::draw(QPainter& painter, const QRectF& frame) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  // The outline is centred on this oval's edge and reaches 0.75 points beyond it, which the inset
  // of 1 leaves room for.
  const QRectF oval = frame.adjusted(1, 1, -1, -1);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawEllipse(oval);
  if (stroke) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(*stroke, 1.5));
    painter.drawEllipse(oval);
  }
  painter.restore();
}

}  // namespace kivomar::words::idea
