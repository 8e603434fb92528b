// The word map's search results (`ResultsView`, ResultsView.h) as assistive tools see them: a list
// with one item per word found (named by its word, described by its reading, English and Chinese,
// selected while chosen with the arrow keys, pressed as a click), each with its texts as drawn.
// Main thread only.
#pragma once

#include "toolkit/AccessibleItems.h"

namespace kivomar::words::idea {

class ResultsView;

class ResultsAccessible : public AccessibleItemsOf<ResultsView> {
 public:
  using AccessibleItemsOf::AccessibleItemsOf;

  int itemCount() const override;
  AccessibleItem item(int index) const override;
  bool canPress(int index) const override;
  void press(int index) override;
};

}  // namespace kivomar::words::idea
