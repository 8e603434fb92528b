// A widget that scales its own font sizes and fixed metrics with its window's zoom. Every themed
// control, themed view and flow row is one; a window's `WindowZoom` hands the factor to each of
// them in the window (`applyZoomToTree`), and the window lays itself out again. Main thread only.
#pragma once

#include <QtGlobal>

class QWidget;

namespace kivomar {

class Zoomable {
 public:
  virtual ~Zoomable() = default;

  qreal zoom() const { return zoom_; }
  // Takes the factor; on a change the widget measures itself again and redraws.
  void setZoom(qreal zoom) {
    if (qFuzzyCompare(zoom, zoom_)) return;
    zoom_ = zoom;
    zoomChanged();
  }

 protected:
  // A length at zoom 1 at the current zoom.
  qreal z(qreal length) const { return length * zoom_; }
  virtual void zoomChanged() = 0;

 private:
  qreal zoom_ = 1;
};

// Gives `zoom` to `root` and every widget inside it that is `Zoomable`, except those in other
// windows (dialogs and popups parented to a widget of the window keep their own zoom).
void applyZoomToTree(QWidget* root, qreal zoom);

}  // namespace kivomar
