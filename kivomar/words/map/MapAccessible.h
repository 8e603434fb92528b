// The word map (MapView.h) as assistive tools see it: a list of its words, the centre word first
// and then the ring words in drawing order, each named by its word, described by its other lines
// (meanings), selected while its detail is shown, pressed as a click, and with its lines where they
// stand once the map has settled. A word the legend's filter leaves out is not drawn and has no
// place. Main thread only.
#pragma once

#include "toolkit/AccessibleItems.h"

namespace kivomar::words::idea {

class MapView;

class MapAccessible : public AccessibleItemsOf<MapView> {
 public:
  using AccessibleItemsOf::AccessibleItemsOf;

  int itemCount() const override;
  AccessibleItem item(int index) const override;
  int itemAt(QPointF point) const override;
  bool canPress(int index) const override;
  void press(int index) override;
};

}  // namespace kivomar::words::idea
