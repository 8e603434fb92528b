/*
 * Converts between row numbers and unzoomed points, using one row height and one 4-point margin,
 * so that drawing, scrolling, clicks and accessible rectangles agree on where a row lies.
 */
#include "words/map/ResultsRules.h"

#include <algorithm>
#include <cmath>

namespace kivomar::words::idea {

QSize resultsListSize(int count) {
  return {kResultsWidth, count <= 0 ? 34 : kResultsRowHeight * count + 8};
}

QSize resultsPopoverSize(int count) {
  const QSize list = resultsListSize(count);
  return {list.width(), std::min(list.height(), kResultsMaxHeight)};
}

QRectF resultsRowRect(int row, double width) {
  return {4, 4.0 + kResultsRowHeight * row, width - 8, kResultsRowHeight};
}

int resultsRowAt(double y) { return static_cast<int>(std::trunc((y - 4) / kResultsRowHeight)); }

int moveActiveRow(int active, int count, int step) {
  if (count <= 0) return active;
  // Adding `count` before the remainder keeps it from going negative: with 5 rows, up from 0 gives
  // 4 and down from 4 gives 0.
  return ((active + step + count) % count + count) % count;
}

std::optional<QString> resultsActiveId(const QList<IdeaWord>& words, int active) {
  if (words.isEmpty()) return std::nullopt;
  const IdeaWord& word = active >= 0 && active < words.size() ? words[active] : words.first();
  return wordText(word, QStringLiteral("id"));
}

}  // namespace kivomar::words::idea
