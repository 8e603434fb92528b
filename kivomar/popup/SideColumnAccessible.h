// The side column (SideColumn.h) as assistive tools see it: a list named by its header, one item
// per recent lookup (named by its word, described by its reading and gloss, selected while its
// entry is shown, pressed as a click on the row), each with the word and the line under it as
// drawn. Main thread only.
#pragma once

#include "toolkit/AccessibleItems.h"

namespace kivomar::popup {

class SideColumn;

class SideColumnAccessible : public AccessibleItemsOf<SideColumn> {
 public:
  using AccessibleItemsOf::AccessibleItemsOf;

  QString text(QAccessible::Text t) const override;
  int itemCount() const override;
  AccessibleItem item(int index) const override;
  int itemAt(QPointF point) const override;
  bool canPress(int index) const override;
  void press(int index) override;
};

}  // namespace kivomar::popup
