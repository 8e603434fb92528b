/*
 * Answers Qt's accessibility questions about a tab by asking the tab itself each time, so nothing
 * is stored here that could go stale. Text questions by offset run through PaintedTextInterface,
 * which works from the two protected methods at the end.
 */
#include "toolkit/AccessibleTab.h"

#include "toolkit/ThemedControls.h"

namespace kivomar {

AccessibleWindowTab::AccessibleWindowTab(WindowTab* tab) : QAccessibleWidget(tab, QAccessible::PageTab) {}

WindowTab* AccessibleWindowTab::tab() const { return static_cast<WindowTab*>(widget()); }

QString AccessibleWindowTab::text(QAccessible::Text t) const {
  switch (t) {
    case QAccessible::Name: return tab()->name();
    case QAccessible::Description: return tab()->note();
    default: return QAccessibleWidget::text(t);
  }
}

QAccessible::State AccessibleWindowTab::state() const {
  QAccessible::State s = QAccessibleWidget::state();
  s.selectable = true;
  s.selected = tab()->current();
  return s;
}

void* AccessibleWindowTab::interface_cast(QAccessible::InterfaceType type) {
  // QAccessibleWidget knows nothing of the painted text, so that interface is offered here; the
  // rest, the action interface included, is left to it.
  if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QStringList AccessibleWindowTab::actionNames() const { return {pressAction()}; }

void AccessibleWindowTab::doAction(const QString& name) {
  if (name == pressAction()) tab()->click();
}

QList<PaintedLine> AccessibleWindowTab::paintedLines() const { return tab()->painted().lines(); }

QPoint AccessibleWindowTab::screenOrigin() const { return tab()->mapToGlobal(QPoint(0, 0)); }

}  // namespace kivomar
