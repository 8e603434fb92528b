/*
 * Turns a mouse drag at the rim of a window into new window geometry. The mask decides where the
 * mouse arrives at all and `gripEdgesAt` which edges a point holds. `beginDrag` stores the edges,
 * the pointer and the frame, each `dragTo` works out the frame from that start, and `endDrag`
 * reports a change; the last two do nothing unless a drag has begun.
 */
#include "popup/ResizeGrip.h"

#include <QMouseEvent>
#include <QRegion>

namespace kivomar::popup {

ResizeGrip::ResizeGrip(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setAttribute(Qt::WA_NoSystemBackground);
  updateMask();
}

Qt::CursorShape ResizeGrip::cursorFor(Edges edges) {
  switch (edges) {
    case EdgeTop | EdgeLeft:
    case EdgeBottom | EdgeRight: return Qt::SizeFDiagCursor;
    case EdgeTop | EdgeRight:
    case EdgeBottom | EdgeLeft: return Qt::SizeBDiagCursor;
    // Single edges end here; `showEdges` does not ask for the empty set.
    default: return edges & (EdgeLeft | EdgeRight) ? Qt::SizeHorCursor : Qt::SizeVerCursor;
  }
}

// The mask is the union of the edge zones: a point hits the grip exactly where it has edges, and
// everything else falls through to the views beneath.
void ResizeGrip::updateMask() {
  const int W = width();
  const int H = height();
  QRegion zones;
  zones += QRect(0, 0, 6, H);
  zones += QRect(W - 6, 0, 6, H);
  zones += QRect(0, 0, W, 3);
  zones += QRect(0, H - 6, W, 6);
  zones += QRect(0, 0, 14, 14);
  zones += QRect(W - 14, 0, 14, 14);
  zones += QRect(0, H - 18, 18, 18);
  zones += QRect(W - 18, H - 18, 18, 18);
  // In a small widget the corner squares stick out: at width 10 the one at W - 18 starts at -8.
  // They are cut back to the widget's rectangle.
  setMask(zones.intersected(QRect(0, 0, std::max(W, 1), std::max(H, 1))));
}

void ResizeGrip::resizeEvent(QResizeEvent* event) {
  updateMask();
  QWidget::resizeEvent(event);
}

void ResizeGrip::showEdges(Edges edges) {
  if (edges == shown_) return;
  shown_ = edges;
  if (edges) {
    setCursor(cursorFor(edges));
  } else {
    unsetCursor();
  }
}

void ResizeGrip::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_) {
    dragTo(event->globalPosition());
    return;
  }
  showEdges(gripEdgesAt(event->position(), size()));
}

void ResizeGrip::leaveEvent(QEvent* event) {
  // A drag may carry the pointer off the grip; its cursor stays until the drag ends.
  if (!dragging_) showEdges(0);
  QWidget::leaveEvent(event);
}

void ResizeGrip::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !beginDrag(event->position(), event->globalPosition())) {
    event->ignore();
    return;
  }
  event->accept();
}

void ResizeGrip::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_) {
    event->ignore();
    return;
  }
  endDrag(event->position());
}

bool ResizeGrip::beginDrag(QPointF local, QPointF global) {
  const Edges edges = gripEdgesAt(local, size());
  if (!edges || !window()) return false;
  showEdges(edges);
  dragging_ = true;
  changed_ = false;
  dragEdges_ = edges;
  start_ = global;
  // `onBegin` runs before the frame is read, so a change it makes to the window is part of the
  // start. The pointer is kept in global coordinates because local ones shift as the window moves.
  if (onBegin) onBegin();
  startFrame_ = window()->geometry();
  return true;
}

void ResizeGrip::dragTo(QPointF global) {
  if (!dragging_) return;
  QWidget* w = window();
  const QSize minimum = w->minimumSize();
  const QRectF next = dragFrame(QRectF(startFrame_), dragEdges_, global - start_, QSizeF(minimum));
  const QRect frame = next.toRect();
  // Without a new frame `changed_` stays false, and `endDrag` then does not call `onEnd`.
  if (frame == w->geometry()) return;
  w->setGeometry(frame);
  changed_ = true;
}

void ResizeGrip::endDrag(QPointF local) {
  if (!dragging_) return;
  dragging_ = false;
  showEdges(gripEdgesAt(local, size()));
  if (changed_) {
    changed_ = false;
    if (onEnd) onEnd();
  }
}

}  // namespace kivomar::popup
