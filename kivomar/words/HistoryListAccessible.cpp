/*
 * Builds accessible items on request from the list's rows, look and painted lines, keeping no copy
 * of them. One index runs through it all: the model row, which also picks the entry in `rows()`
 * and the lines in `painted()`. `childAt` finds that index through `itemAt`, and a press returns
 * to the list's owner through `onRowClicked`.
 */
#include "words/HistoryListAccessible.h"

#include <QStringList>

#include "words/HistoryList.h"
#include "words/HistoryRules.h"

namespace kivomar::words {

int HistoryListAccessible::itemCount() const { return view()->listModel()->rowCount(); }

AccessibleItem HistoryListAccessible::item(int index) const {
  const HistoryListView* v = view();
  const QList<HistoryRow>& rows = v->rows();
  AccessibleItem out;
  // The model counts one row even when `rows()` is empty, so index 0 then fails both bounds checks
  // and gets the message.
  if (index < rows.size() && rows[index].isDay()) {
    out.role = QAccessible::StaticText;
    out.name = rows[index].day;
  } else if (index < rows.size()) {
    const QJsonObject& word = rows[index].item;
    out.name = itemText(word, "word");
    QStringList about;
    if (const QString reading = itemText(word, "reading"); !reading.isEmpty() && reading != out.name) about.append(reading);
    if (const QString gloss = itemText(word, "gloss"); !gloss.isEmpty()) about.append(gloss);
    out.description = about.join(QStringLiteral(" · "));
    out.selected = v->look().picked && rowKey(word) == *v->look().picked;
  } else {
    out.role = QAccessible::StaticText;
    out.name = v->look().empty.title;
    out.description = v->look().empty.body;
  }
  // The list draws on its viewport; the items are placed in the list's own coordinates.
  const QPoint offset = v->viewport()->pos();
  const QRect drawn = v->visualRect(v->listModel()->index(index, 0));
  if (drawn.isValid()) out.rect = QRectF(drawn.translated(offset));
  // Each line is a copy, so shifting it leaves the list's own record unmoved.
  for (PaintedLine line : v->painted().linesOf(index)) {
    line.origin += offset;
    out.lines.append(line);
  }
  return out;
}

int HistoryListAccessible::itemAt(QPointF point) const {
  const HistoryListView* v = view();
  // Undoes the offset `item` adds: with the viewport at (1, 1), point (11, 21) becomes (10, 20).
  const QModelIndex at = v->indexAt(point.toPoint() - v->viewport()->pos());
  return at.isValid() ? at.row() : -1;
}

bool HistoryListAccessible::canPress(int index) const {
  const QList<HistoryRow>& rows = view()->rows();
  // Calling an empty `std::function` would throw, so an unset handler makes the row unpressable.
  return index < rows.size() && !rows[index].isDay() && static_cast<bool>(view()->onRowClicked);
}

void HistoryListAccessible::press(int index) {
  if (canPress(index)) view()->onRowClicked(index);
}

QAccessibleInterface* HistoryListAccessible::childAt(int x, int y) const {
  // The qualified calls walk the real child widgets; plain `child` below takes a row index.
  for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
    QAccessibleInterface* w = QAccessibleWidget::child(i);
    if (!w || !w->isValid() || w->object() == view()->viewport() || w->state().invisible) continue;
    if (w->rect().contains(x, y)) return w;
  }
  return child(itemAt(QPointF(view()->mapFromGlobal(QPoint(x, y)))));
}

}  // namespace kivomar::words
