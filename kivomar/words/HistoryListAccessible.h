// The history list (`HistoryListView`, HistoryList.h) as assistive tools see it: a list with one
// item per row — a day title, a looked-up word (named by the word, described by its reading and
// meaning, selected while its detail is open, pressed as a click on the row) or the empty list's
// message — each with its texts as drawn. The list draws its rows on its viewport, which lies over
// the whole list, so a point is answered by the row under it, not by the viewport. Main thread only.
#pragma once

#include "toolkit/AccessibleItems.h"

namespace kivomar::words {

class HistoryListView;

class HistoryListAccessible : public AccessibleItemsOf<HistoryListView> {
 public:
  using AccessibleItemsOf::AccessibleItemsOf;

  int itemCount() const override;
  AccessibleItem item(int index) const override;
  int itemAt(QPointF point) const override;
  bool canPress(int index) const override;
  void press(int index) override;
  // The scroll bar under a point, else the row there.
  QAccessibleInterface* childAt(int x, int y) const override;
};

}  // namespace kivomar::words
