/*
 * Describes the results view row by row for assistive tools and turns a press into the `onPick`
 * call that a mouse click makes. It keeps no copy of the rows: words, highlight, zoom and last
 * painted lines are read from the view at each call.
 */
#include "words/map/ResultsAccessible.h"

#include <QStringList>

#include "words/map/ResultsRules.h"
#include "words/map/ResultsView.h"

namespace kivomar::words::idea {

int ResultsAccessible::itemCount() const { return static_cast<int>(view()->words().size()); }

AccessibleItem ResultsAccessible::item(int index) const {
  const ResultsView* v = view();
  const IdeaWord& word = v->words()[index];
  AccessibleItem out;
  // The texts of the row, the first shown naming it.
  QStringList texts;
  for (const char* key : {"ja", "reading", "en", "zh"}) {
    const QString text = wordText(word, QLatin1String(key));
    // Repeated texts are dropped, so a word whose reading equals it is not read twice: かな, かな,
    // "kana" give the name かな and the description "kana".
    if (!text.isEmpty() && !texts.contains(text)) texts.append(text);
  }
  if (!texts.isEmpty()) out.name = texts.takeFirst();
  out.description = texts.join(QStringLiteral(" · "));
  const QRectF row = resultsRowRect(index, v->width() / v->zoom());
  out.rect = QRectF(row.topLeft() * v->zoom(), row.size() * v->zoom());
  out.lines = v->painted().linesOf(index);
  out.selected = v->active() == index;
  return out;
}

bool ResultsAccessible::canPress(int) const { return static_cast<bool>(view()->onPick); }

void ResultsAccessible::press(int index) {
  ResultsView* v = view();
  if (v->onPick && index >= 0 && index < v->words().size()) v->onPick(wordText(v->words()[index], QStringLiteral("id")));
}

}  // namespace kivomar::words::idea
