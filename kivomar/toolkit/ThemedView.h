// The plain container of the front end: a background fill, optional one-pixel lines along the top
// and bottom edges and an optional rounded outline, and two hooks its owner fills in: one for
// zooming (Ctrl- or Meta-wheel and the pinch) and one for keys. The popup, the panes of the words
// window, the settings window and the guides build their roots, bars and panels from it.
//
// The view holds no theme: its owner copies the colours it wants (usually `bg` or `bg2` for the
// fill and `border` for the lines) and sets them again when the theme changes. Main thread only.
#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

#include "toolkit/Zoomable.h"

class QKeyEvent;
class QPainter;

namespace kivomar {

// Paints a themed background into `bounds`, in this order: the fill over the whole bounds (no
// rounding), a line `line` high along the bottom edge, one along the top edge, and the rounded
// outline of the bounds inset by half a line, `line` wide.
void paintThemedBackground(QPainter& painter, const QRectF& bounds, const std::optional<QColor>& fill,
                           const std::optional<QColor>& bottomBorder, const std::optional<QColor>& topBorder,
                           const std::optional<QColor>& border, qreal radius, qreal line = 1);

class ThemedView : public QWidget, public Zoomable {
  Q_OBJECT
 public:
  explicit ThemedView(QWidget* parent = nullptr);

  const std::optional<QColor>& fill() const { return fill_; }
  const std::optional<QColor>& bottomBorder() const { return bottomBorder_; }
  const std::optional<QColor>& topBorder() const { return topBorder_; }
  const std::optional<QColor>& border() const { return border_; }
  qreal radius() const { return radius_; }
  // Each setter repaints the view; std::nullopt removes the colour.
  void setFill(std::optional<QColor> color);
  void setBottomBorder(std::optional<QColor> color);
  void setTopBorder(std::optional<QColor> color);
  void setBorder(std::optional<QColor> color);
  void setRadius(qreal radius);

  // Called with +0.1 or -0.1 for a wheel turn with Ctrl or Meta held and for a pinch; clamping and
  // applying the zoom is the owner's business. Unset: the wheel scrolls as usual.
  std::function<void(qreal step)> onScrollZoom;
  // Offered every key press (and shortcut) that reaches the view first; true when it was handled.
  // Unset or false: the key goes on as usual (to the parent).
  std::function<bool(QKeyEvent* event)> onKey;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  void zoomChanged() override { update(); }

 private:
  std::optional<QColor> fill_;
  std::optional<QColor> bottomBorder_;
  std::optional<QColor> topBorder_;
  std::optional<QColor> border_;
  qreal radius_ = 10;
};

// A themed view whose fill and lines follow rounded corners of `cornerRadius` (the corners clip:
// nothing of the fill shows outside them, as on a layer with a corner radius). Cards, badges, step
// dots and tip boxes.
class RoundedView : public ThemedView {
  Q_OBJECT
 public:
  explicit RoundedView(qreal cornerRadius, QWidget* parent = nullptr);
  qreal cornerRadius() const { return cornerRadius_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal cornerRadius_;
};

}  // namespace kivomar
