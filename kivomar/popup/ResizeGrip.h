// The popup's resize grip: a transparent layer over the whole popup that takes the mouse only in
// thin bands along the edges and in the corners (`gripEdgesAt`). There it shows the matching resize
// cursor and, while dragged, resizes its window, never below the window's minimum size; everywhere
// else the mouse reaches the views beneath as if the grip were not there. It draws nothing.
//
// After a drag that changed the window's frame it calls `onEnd` once. Main thread only.
#pragma once

#include <QRect>
#include <QWidget>

#include <functional>

#include "popup/PopupGeometry.h"

namespace kivomar::popup {

class ResizeGrip : public QWidget {
  Q_OBJECT
 public:
  explicit ResizeGrip(QWidget* parent = nullptr);

  // Called after a drag that changed the window's frame.
  std::function<void()> onEnd;
  // Called when a drag begins, before the frame changes.
  std::function<void()> onBegin;

  // The edges whose cursor is shown.
  Edges shown() const { return shown_; }
  // The cursor for a set of edges: diagonal for corners, horizontal or vertical for single edges.
  static Qt::CursorShape cursorFor(Edges edges);

  // A drag in global coordinates (what the mouse events do; tests call them directly).
  bool beginDrag(QPointF local, QPointF global);
  void dragTo(QPointF global);
  void endDrag(QPointF local);
  bool dragging() const { return dragging_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent*) override {}

 private:
  void showEdges(Edges edges);
  void updateMask();

  Edges shown_ = 0;
  bool dragging_ = false;
  bool changed_ = false;
  Edges dragEdges_ = 0;
  QPointF start_;
  QRect startFrame_;
};

}  // namespace kivomar::popup
