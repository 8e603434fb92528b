#include "toolkit/WindowShape.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QWidget>

namespace kivomar {

QRegion roundedWindowShape(const QSize& size, qreal radius) {
  QPainterPath path;
  path.addRoundedRect(QRectF(0, 0, size.width(), size.height()), radius, radius);
  return QRegion(path.toFillPolygon().toPolygon());
}

bool hasWindowSystem() {
  static const bool real = QGuiApplication::platformName() != QLatin1String("offscreen") &&
                           QGuiApplication::platformName() != QLatin1String("minimal");
  return real;
}

void setRoundedShape(QWidget* window, qreal radius) {
  if (window && hasWindowSystem()) window->setMask(roundedWindowShape(window->size(), radius));
}

}  // namespace kivomar
