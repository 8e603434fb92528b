#include "toolkit/ThemedView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "toolkit/AccessibleFactory.h"
#include "toolkit/AccessibleLayers.h"
#include "toolkit/ZoomRules.h"

namespace kivomar {

void paintThemedBackground(QPainter& painter, const QRectF& b, const std::optional<QColor>& fill,
                           const std::optional<QColor>& bottomBorder, const std::optional<QColor>& topBorder,
                           const std::optional<QColor>& border, qreal radius, qreal line) {
  if (fill) painter.fillRect(b, *fill);
  if (bottomBorder) painter.fillRect(QRectF(b.left(), b.bottom() - line, b.width(), line), *bottomBorder);
  if (topBorder) painter.fillRect(QRectF(b.left(), b.top(), b.width(), line), *topBorder);
  if (border) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, radius > 0);
    painter.setPen(QPen(*border, line));
    painter.setBrush(Qt::NoBrush);
    const qreal h = line / 2;
    painter.drawRoundedRect(b.adjusted(h, h, -h, -h), radius, radius);
    painter.restore();
  }
}

namespace {

// A filter that eats the key press of a shortcut that a view's key hook took, before the focus
// widget sees it; it removes itself at the next key press, whichever it is.
class TakenShortcut : public QObject {
 public:
  TakenShortcut(QObject* parent, int key) : QObject(parent), key_(key) { qApp->installEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const bool same = static_cast<QKeyEvent*>(event)->key() == key_;
    qApp->removeEventFilter(this);
    deleteLater();
    if (same) event->accept();
    return same;
  }

 private:
  int key_;
};

}  // namespace

ThemedView::ThemedView(QWidget* parent) : QWidget(parent) { useAccessible<ThemedView, AccessibleLayers>(); }

void ThemedView::setFill(std::optional<QColor> color) {
  fill_ = std::move(color);
  update();
}
void ThemedView::setBottomBorder(std::optional<QColor> color) {
  bottomBorder_ = std::move(color);
  update();
}
void ThemedView::setTopBorder(std::optional<QColor> color) {
  topBorder_ = std::move(color);
  update();
}
void ThemedView::setBorder(std::optional<QColor> color) {
  border_ = std::move(color);
  update();
}
void ThemedView::setRadius(qreal radius) {
  radius_ = radius;
  update();
}

void ThemedView::paintEvent(QPaintEvent*) {
  if (!fill_ && !bottomBorder_ && !topBorder_ && !border_) return;
  QPainter painter(this);
  // Lines stay on whole pixels at every zoom, so they are never blurred.
  const qreal line = std::max<qreal>(1, std::round(z(1)));
  paintThemedBackground(painter, QRectF(rect()), fill_, bottomBorder_, topBorder_, border_, z(radius_), line);
}

void ThemedView::wheelEvent(QWheelEvent* event) {
  if (onScrollZoom) {
    const WheelZoom wheel = viewWheelZoom(event->modifiers(), event->angleDelta().y());
    if (wheel.consume) {
      event->accept();
      if (wheel.step != 0) onScrollZoom(wheel.step);
      return;
    }
  }
  QWidget::wheelEvent(event);
}

void ThemedView::keyPressEvent(QKeyEvent* event) {
  if (onKey && onKey(event)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool ThemedView::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride: {
      // A key with Ctrl, Alt or Meta may be a shortcut: the hook is offered it first, and when it
      // takes it, no shortcut runs and its key press goes nowhere else.
      auto* key = static_cast<QKeyEvent*>(event);
      if (onKey && (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && onKey(key)) {
        key->accept();
        new TakenShortcut(this, key->key());
        return true;
      }
      break;
    }
    case QEvent::NativeGesture: {
      auto* gesture = static_cast<QNativeGestureEvent*>(event);
      if (gesture->gestureType() != Qt::ZoomNativeGesture) break;
      // A pinch never goes on, also without a hook.
      const double step = pinchZoomStep(gesture->value());
      if (onScrollZoom && step != 0) onScrollZoom(step);
      event->accept();
      return true;
    }
    default: break;
  }
  return QWidget::event(event);
}

RoundedView::RoundedView(qreal cornerRadius, QWidget* parent) : ThemedView(parent), cornerRadius_(cornerRadius) {}

void RoundedView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF b(rect());
  const qreal r = std::min({z(cornerRadius_), b.width() / 2, b.height() / 2});
  QPainterPath shape;
  shape.addRoundedRect(b, r, r);
  if (fill()) painter.fillPath(shape, *fill());
  // The edge lines and the outline stay inside the rounded shape, as a clipping layer keeps them.
  painter.setClipPath(shape);
  paintThemedBackground(painter, b, std::nullopt, bottomBorder(), topBorder(), std::nullopt, r);
  painter.setClipping(false);
  if (border()) {
    painter.setPen(QPen(*border(), 1));
    painter.setBrush(Qt::NoBrush);
    const qreal outline = std::max<qreal>(0, std::max(z(radius()), r) - 0.5);
    painter.drawRoundedRect(b.adjusted(0.5, 0.5, -0.5, -0.5), outline, outline);
  }
}

}  // namespace kivomar
