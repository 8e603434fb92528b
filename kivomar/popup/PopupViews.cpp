/*
 * Paints a line of text, a scroll thumb and a focus mark, and turns mouse drags on the thumb into
 * scrolling. The scroller holds no scroll position of its own: painting reads the bar, dragging
 * writes to it, and the bar's signals bring the repaint. A press stores the pointer and the bar's
 * value, moves work from that pair, and the release drops it.
 */
#include "popup/PopupViews.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "popup/PopupPaint.h"

namespace kivomar::popup {

// ---- ElidedLabel

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QWidget(parent), color(Qt::gray), text_(text) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidedLabel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  updateGeometry();
  update();
}

QSize ElidedLabel::sizeHint() const {
  const QFontMetricsF m(font());
  return {static_cast<int>(std::ceil(m.horizontalAdvance(text_))) + 2, static_cast<int>(std::ceil(m.height()))};
}

QSize ElidedLabel::minimumSizeHint() const { return {0, sizeHint().height()}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  drawTextLine(painter, QRectF(rect()), text_, font(), color, LineAlign::Center);
}

// ---- OverlayScroller

OverlayScroller::OverlayScroller(QScrollBar* bar, QWidget* parent) : QWidget(parent), color(Qt::gray), bar_(bar) {
  setCursor(Qt::ArrowCursor);
  connect(bar, &QScrollBar::rangeChanged, this, &OverlayScroller::follow);
  connect(bar, &QScrollBar::valueChanged, this, [this] { update(); });
  follow();
}

// Runs at each change of the bar's range, and once from the constructor because the bar may
// already have one. The bar is a QPointer, so it reads as null once the bar is destroyed.
void OverlayScroller::follow() {
  setVisible(bar_ && bar_->maximum() > bar_->minimum());
  update();
}

// The thumb takes the page's share of the track, at least 20 high. With a track of 200, a page of
// 100 and a range of 300 it is 200 * 100 / 400 = 50 high; at value 150 its top is (200 - 50) * 150
// / 300 = 75.
std::optional<QRectF> OverlayScroller::thumbRect() const {
  if (!bar_ || bar_->maximum() <= bar_->minimum()) return std::nullopt;
  const qreal range = bar_->maximum() - bar_->minimum();
  const qreal page = std::max(bar_->pageStep(), 1);
  const qreal track = height();
  const qreal thumb = std::max<qreal>(track * page / (range + page), 20);
  const qreal y = (track - thumb) * (bar_->value() - bar_->minimum()) / range;
  return QRectF((width() - 4) / 2.0, y, 4, thumb);
}

void OverlayScroller::paintEvent(QPaintEvent*) {
  const auto thumb = thumbRect();
  if (!thumb) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  QColor c = color;
  if (!hover_ && !drag_) c.setAlphaF(0.45f);
  QPainterPath path;
  path.addRoundedRect(*thumb, 2, 2);
  painter.fillPath(path, c);
}

void OverlayScroller::mousePressEvent(QMouseEvent* event) {
  const auto thumb = thumbRect();
  if (!thumb || event->button() != Qt::LeftButton) return;
  const qreal y = event->position().y();
  if (y < thumb->top() || y > thumb->bottom()) {
    // A press beside the thumb brings the thumb's middle to the pointer.
    const qreal range = bar_->maximum() - bar_->minimum();
    // At least 1, as the thumb may fill the whole track and this is divided by.
    const qreal travel = std::max<qreal>(height() - thumb->height(), 1);
    bar_->setValue(bar_->minimum() + static_cast<int>(std::lround((y - thumb->height() / 2) / travel * range)));
  }
  // Stored after the jump, so that the drag goes on from the value the bar really took.
  drag_ = std::make_pair(y, bar_->value());
  update();
}

void OverlayScroller::mouseMoveEvent(QMouseEvent* event) {
  const auto thumb = thumbRect();
  if (!drag_ || !thumb) return;
  const qreal range = bar_->maximum() - bar_->minimum();
  const qreal travel = std::max<qreal>(height() - thumb->height(), 1);
  // Counted from the press and not from the last move, so rounding does not add up.
  bar_->setValue(drag_->second + static_cast<int>(std::lround((event->position().y() - drag_->first) / travel * range)));
}

void OverlayScroller::mouseReleaseEvent(QMouseEvent*) {
  drag_.reset();
  update();
}

void OverlayScroller::enterEvent(QEnterEvent* event) {
  hover_ = true;
  update();
  QWidget::enterEvent(event);
}

void OverlayScroller::leaveEvent(QEvent* event) {
  hover_ = false;
  update();
  QWidget::leaveEvent(event);
}

// ---- FocusMark

FocusMark::FocusMark(QWidget* parent) : QWidget(parent), color(Qt::gray) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  hide();
}

void FocusMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawFocusMark(painter, QRectF(rect()), color);
}

}  // namespace kivomar::popup
