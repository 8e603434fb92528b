// The zoom of a whole window: Ctrl with "=" or "+", Ctrl with "-", Ctrl with "0", or the wheel with
// Ctrl (or Meta) held scale everything in the window between 70 % and 200 % in steps of 10 %. The
// zoom is remembered per window in the user defaults under "zoom:" followed by the window's name,
// and shown for a moment in a small badge in the window's bottom-right corner.
//
// The window's controller creates one `WindowZoom` with the window and keeps it for the window's
// life. Zooming does not scale pixels: every `Zoomable` widget of the window (the themed controls,
// views and flow rows) takes the factor and measures itself again, and the controller takes its
// own font sizes and fixed metrics (layout margins and spacings, plain labels) through `scaled`,
// `font` and `onZoom`, which runs after every change. A zoomable widget added to the window later
// takes the zoom when it is first shown, or when it (or a part holding it) is put into the window
// (or at once with `setZoom(zoom())`). Main thread only.
#pragma once

#include <QFont>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "toolkit/Timers.h"
#include "toolkit/ZoomRules.h"
#include "toolkit/Zoomable.h"

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace kivomar {

class WindowZoom : public QObject {
  Q_OBJECT
 public:
  // Reads the stored zoom of `name`, watches the window's keys and wheel, and applies the zoom.
  WindowZoom(QWidget* window, const QString& name, QObject* parent = nullptr);
  ~WindowZoom() override;

  double zoom() const { return zoom_; }
  const QString& key() const { return key_; }

  // A length at zoom 1 at the window's zoom, and the same rounded to whole pixels.
  qreal scaled(qreal length) const { return length * zoom_; }
  int px(qreal length) const;
  // `font` with its size (in the front end's points) multiplied by the zoom.
  QFont font(const QFont& font, qreal size) const;

  // Run after the zoom was handed to the window's widgets: the controller scales what it sized
  // itself. Runs once at once when set.
  void setOnZoom(std::function<void(double zoom)> onZoom);

  // Hands the zoom to every zoomable widget of the window, runs `onZoom` and lays the window out.
  void applyZoom();
  // Sets, stores and applies a new zoom (normalised), and shows the badge; nothing when unchanged.
  void commit(double zoom);
  // Shows "  NNN%  " in the window's bottom-right corner, 16 pixels in from both edges, for 0.9
  // seconds, then fades it out over 0.2 seconds.
  void showZoomBadge();

  // The badge (for tests): visible while shown, hidden once faded.
  QLabel* badge() const { return badge_; }
  // The part of the window the badge stands in the bottom-right corner of (the whole window when
  // unset): a window with buttons along its bottom edge keeps the badge above them.
  void setBadgeArea(std::function<QRect()> area) { badgeArea_ = std::move(area); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool inWindow(QObject* watched) const;
  void placeBadge();

  QPointer<QWidget> window_;
  QString key_;
  double zoom_ = 1.0;
  std::function<void(double)> onZoom_;
  QPointer<QLabel> badge_;
  QGraphicsOpacityEffect* badgeOpacity_ = nullptr;
  QPropertyAnimation* badgeFade_ = nullptr;
  OneShotTimer badgeTimer_;
  std::function<QRect()> badgeArea_;
};

}  // namespace kivomar
