/*
 * Answers questions about the rings view's words from the view's own state, keeping no copy. An
 * index means a position in the view's items() throughout, so what itemAt() finds can be given to
 * item() or press().
 */
#include "words/RingsAccessible.h"

#include <QStringList>

#include "words/HistoryRules.h"
#include "words/RingsGeometry.h"
#include "words/RingsView.h"

namespace kivomar::words {

int RingsAccessible::itemCount() const { return view()->shownCount(); }

AccessibleItem RingsAccessible::item(int index) const {
  const RingsView* v = view();
  // The index must be within items(): only press() checks it.
  const QJsonObject& word = v->items()[index];
  AccessibleItem out;
  out.name = itemText(word, "word");
  QStringList about;
  // A reading equal to the word is left out, or it would be spoken twice.
  if (const QString reading = itemText(word, "reading"); !reading.isEmpty() && reading != out.name) about.append(reading);
  if (const QString sense = firstSense(itemText(word, "gloss")); !sense.isEmpty()) about.append(sense);
  out.description = about.join(QStringLiteral(" · "));
  // Where the last pass drew it: a word outside the view has no box.
  for (const RingsView::Hit& hit : v->hits()) {
    if (hit.index == index) out.rect = hit.rect;
  }
  out.lines = v->painted().linesOf(index);
  return out;
}

// −1 stands for no word at the point.
int RingsAccessible::itemAt(QPointF point) const { return view()->wordAt(point).value_or(-1); }

bool RingsAccessible::canPress(int) const { return static_cast<bool>(view()->onPick); }

void RingsAccessible::press(int index) {
  RingsView* v = view();
  if (v->onPick && index >= 0 && index < v->items().size()) v->onPick(v->items()[index]);
}

}  // namespace kivomar::words
