// The rings view (RingsView.h) as assistive tools see it: a list of the words it draws, newest
// first (the centre word, then the rings), each named by its word, described by its reading and
// first sense, pressed as a click, and with the lines of its box as drawn (the word, the sense).
// Main thread only.
#pragma once

#include "toolkit/AccessibleItems.h"

namespace kivomar::words {

class RingsView;

class RingsAccessible : public AccessibleItemsOf<RingsView> {
 public:
  using AccessibleItemsOf::AccessibleItemsOf;

  int itemCount() const override;
  AccessibleItem item(int index) const override;
  int itemAt(QPointF point) const override;
  bool canPress(int index) const override;
  void press(int index) override;
};

}  // namespace kivomar::words
