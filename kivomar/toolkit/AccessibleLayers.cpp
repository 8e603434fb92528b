#include "toolkit/AccessibleLayers.h"

#include <QPoint>
#include <QWidget>

namespace kivomar {

AccessibleLayers::AccessibleLayers(QWidget* container) : QAccessibleWidget(container) {}

QAccessibleInterface* AccessibleLayers::childAt(int x, int y) const {
  QWidget* container = widget();
  QWidget* hit = container->childAt(container->mapFromGlobal(QPoint(x, y)));
  while (hit && hit->parentWidget() != container) hit = hit->parentWidget();
  if (!hit) return nullptr;
  // A child without an interface of its own among this one's children is left to Qt's rule.
  QAccessibleInterface* child = QAccessible::queryAccessibleInterface(hit);
  return child && indexOfChild(child) >= 0 ? child : QAccessibleWidget::childAt(x, y);
}

}  // namespace kivomar
