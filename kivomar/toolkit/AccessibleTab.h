// The accessible interface of a words-window tab (`WindowTab`, ThemedControls.h), which paints its
// name and note itself: a page tab named by its name, described by its note, selected while it is
// the current one, pressed as a click, and with its painted name and note as its text, so that a
// tap over the tab reads them. Main thread only.
#pragma once

#include <QAccessibleWidget>

#include "toolkit/AccessibleItems.h"

namespace kivomar {

class WindowTab;

class AccessibleWindowTab : public QAccessibleWidget, public PaintedTextInterface {
 public:
  explicit AccessibleWindowTab(WindowTab* tab);

  QString text(QAccessible::Text t) const override;
  QString text(int startOffset, int endOffset) const override { return PaintedTextInterface::text(startOffset, endOffset); }
  QAccessible::State state() const override;
  void* interface_cast(QAccessible::InterfaceType type) override;
  QStringList actionNames() const override;
  void doAction(const QString& name) override;

 protected:
  QList<PaintedLine> paintedLines() const override;
  QPoint screenOrigin() const override;

 private:
  WindowTab* tab() const;
};

}  // namespace kivomar
