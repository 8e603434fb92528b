// The completions under the search field (`SuggestList`, SearchViews.h) as assistive tools see
// them: a list with one item per completion (named by its word, described by its detail, selected
// while chosen from the keyboard, pressed as a click), each with its word and detail as drawn.
// Main thread only.
#pragma once

#include "toolkit/AccessibleItems.h"

namespace kivomar::popup {

class SuggestList;

class SuggestListAccessible : public AccessibleItemsOf<SuggestList> {
 public:
  using AccessibleItemsOf::AccessibleItemsOf;

  int itemCount() const override;
  AccessibleItem item(int index) const override;
  bool canPress(int index) const override;
  void press(int index) override;
};

}  // namespace kivomar::popup
