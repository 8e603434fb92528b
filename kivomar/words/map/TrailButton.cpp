/*
 * Draws one trail label and passes its clicks to `handler`, with text, font and padding all scaled
 * by the zoom. The size hint and the painting share the same font and padding, so a change to one
 * needs the other.
 */
#include "words/map/TrailButton.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "entry/Style.h"

namespace kivomar::words::idea {

TrailButton::TrailButton(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  connect(this, &QAbstractButton::clicked, this, [this] { fire(); });
}

void TrailButton::fire() {
  if (handler) handler(index);
}

void TrailButton::setLook(bool current, const QColor& color) {
  current_ = current;
  color_ = color;
  // Changes the look only; enabling or disabling the button is left to the caller.
  setCursor(current ? Qt::ArrowCursor : Qt::PointingHandCursor);
  updateGeometry();
  update();
}

QFont TrailButton::titleFont() const { return entry::hiraginoFont(current_, z(12.5)); }

QSize TrailButton::sizeHint() const {
  const QFontMetricsF metrics(titleFont());
  // The 8 is 4 points on each side, matching the text's start and the elision width in
  // `paintEvent`.
  return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + z(8))),
          static_cast<int>(std::ceil(metrics.height() + z(4)))};
}

void TrailButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  const QFont font = titleFont();
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  painter.setPen(color_);
  const QString shown = metrics.elidedText(text(), Qt::ElideRight, width() - z(8));
  painter.drawText(QPointF(z(4), (height() - metrics.height()) / 2 + metrics.ascent()), shown);
}

void TrailButton::zoomChanged() {
  updateGeometry();
  update();
}

}  // namespace kivomar::words::idea
