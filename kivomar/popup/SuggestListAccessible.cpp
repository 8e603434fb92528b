#include "popup/SuggestListAccessible.h"

#include "popup/PopupGeometry.h"
#include "popup/SearchViews.h"

namespace kivomar::popup {

int SuggestListAccessible::itemCount() const { return static_cast<int>(view()->items().size()); }

AccessibleItem SuggestListAccessible::item(int index) const {
  const SuggestList* l = view();
  const Completion& completion = l->items()[index];
  AccessibleItem out;
  out.name = completion.first;
  out.description = completion.second;
  out.rect = suggestRowRect(index, l->width(), l->zoom());
  out.lines = l->painted().linesOf(index);
  out.selected = l->selected() == index;
  return out;
}

bool SuggestListAccessible::canPress(int) const { return static_cast<bool>(view()->onPick); }

void SuggestListAccessible::press(int index) {
  SuggestList* l = view();
  if (l->onPick && index >= 0 && index < l->items().size()) l->onPick(index);
}

}  // namespace kivomar::popup
