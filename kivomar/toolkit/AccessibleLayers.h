// The accessible interface of a container whose children overlap (`ThemedView`: the popup's entry
// with its completions, side column and scroll thumb laid over it). Qt's own hit test of the
// accessibility tree takes the first child in order whose rectangle holds the point, which may be
// one hidden under another; here the child under a point is the one the user sees there, on top,
// as a click finds it (children transparent to the mouse, such as a focus mark, let it through).
// Main thread only.
#pragma once

#include <QAccessibleWidget>

namespace kivomar {

class AccessibleLayers : public QAccessibleWidget {
 public:
  explicit AccessibleLayers(QWidget* container);

  QAccessibleInterface* childAt(int x, int y) const override;
};

}  // namespace kivomar
