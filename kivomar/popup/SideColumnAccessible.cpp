#include "popup/SideColumnAccessible.h"

#include "popup/SideColumn.h"
#include "popup/SideGeometry.h"

namespace kivomar::popup {

QString SideColumnAccessible::text(QAccessible::Text t) const {
  const SideColumn* c = view();
  // The header the column shows, or what it says without words.
  if (t == QAccessible::Name) return c->items.isEmpty() ? QStringLiteral("尚無查詢紀錄") : sideHeaderText(c->items.size(), c->total);
  return AccessibleItemsView::text(t);
}

int SideColumnAccessible::itemCount() const { return static_cast<int>(view()->items.size()); }

AccessibleItem SideColumnAccessible::item(int index) const {
  const SideColumn* c = view();
  const SideGeometry g = c->geometry();
  const SideItem& side = c->items[index];
  AccessibleItem out;
  out.name = side.word;
  out.description = sideSubtitle(side);
  out.rect = QRectF(0, g.rowTop(index), g.width(), g.rowHeight());
  out.lines = c->painted().linesOf(index);
  out.selected = side.word == c->currentWord;
  return out;
}

int SideColumnAccessible::itemAt(QPointF point) const {
  const SideHover at = view()->hoverAt(point);
  const bool onRow = at.kind == SideHover::Row || at.kind == SideHover::Pin || at.kind == SideHover::Delete;
  return onRow ? static_cast<int>(at.index) : -1;
}

bool SideColumnAccessible::canPress(int) const { return static_cast<bool>(view()->onLookup); }

void SideColumnAccessible::press(int index) {
  SideColumn* c = view();
  if (c->onLookup && index >= 0 && index < c->items.size()) c->onLookup(c->items[index]);
}

}  // namespace kivomar::popup
