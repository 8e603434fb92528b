/*
 * Records painted lines and later answers where a stretch of their text lies or which character is
 * under a point. `add` maps the baseline through the painter's world transform and keeps the scale
 * beside the unscaled font, so `rangeRect` and `indexAt` measure in font units and multiply by
 * that scale. Changes to the lines mark the per-item index stale, and `linesOf` rebuilds it when
 * asked.
 */
#include "toolkit/PaintedText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kivomar {

namespace {

// The index after the character that starts at `i` (a surrogate pair is one character).
qsizetype nextCharacter(const QString& text, qsizetype i) {
  // A lone surrogate, or a high one at the end of the text, counts as one unit.
  return i + 1 < text.size() && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate() ? i + 2 : i + 1;
}

}  // namespace

QRectF PaintedLine::rangeRect(qsizetype from, qsizetype to) const {
  const QFontMetricsF metrics(font);
  from = std::clamp<qsizetype>(from, 0, text.size());
  // Clamped against the settled `from`, so a reversed range becomes an empty box at `from`.
  to = std::clamp<qsizetype>(to, from, text.size());
  // The advance of a prefix is measured in the whole line, as the painter shapes it.
  const auto advance = [&](qsizetype n) { return n == 0 ? 0.0 : metrics.horizontalAdvance(text, static_cast<int>(n)); };
  const qreal left = advance(from);
  const qreal right = to == from ? left : advance(to);
  // With origin x 10, scale 2 and advances 5 and 12, the box starts at 20 and is 14 wide.
  return QRectF(origin.x() + scale * left, origin.y() - scale * metrics.ascent(), scale * (right - left),
                scale * (metrics.ascent() + metrics.descent()));
}

std::optional<qsizetype> PaintedLine::indexAt(QPointF point) const {
  const QRectF box = rect();
  if (text.isEmpty() || point.y() < box.top() || point.y() > box.bottom() || point.x() < box.left() ||
      point.x() > box.right()) {
    return std::nullopt;
  }
  const QFontMetricsF metrics(font);
  qsizetype i = 0;
  while (i < text.size()) {
    const qsizetype next = nextCharacter(text, i);
    // The last character needs no measuring: `point` is already known to be inside the box.
    if (next >= text.size() || point.x() < origin.x() + scale * metrics.horizontalAdvance(text, static_cast<int>(next))) {
      return i;
    }
    i = next;
  }
  return std::nullopt;
}

void PaintedText::clear() {
  lines_.clear();
  byItem_.clear();
  indexed_ = true;
}

void PaintedText::add(const QPainter& painter, int item, const QString& text, const QFont& font, QPointF baseline) {
  if (text.isEmpty()) return;
  const QTransform& t = painter.worldTransform();
  // The length of the mapped x unit vector: 1.5 under a 1.5 scale, unchanged by a rotation.
  add({item, text, font, t.map(baseline), std::hypot(t.m11(), t.m12())});
}

void PaintedText::add(PaintedLine line) {
  if (line.text.isEmpty()) return;
  lines_.append(std::move(line));
  indexed_ = false;
}

void PaintedText::removeItem(int item) {
  const auto gone = std::remove_if(lines_.begin(), lines_.end(), [item](const PaintedLine& line) { return line.item == item; });
  if (gone == lines_.end()) return;
  lines_.erase(gone, lines_.end());
  // The lines behind the removed ones have moved up, so the stored positions no longer fit.
  indexed_ = false;
}

QList<PaintedLine> PaintedText::linesOf(int item) const {
  if (!indexed_) {
    byItem_.clear();
    for (qsizetype i = 0; i < lines_.size(); ++i) byItem_[lines_[i].item].append(i);
    indexed_ = true;
  }
  QList<PaintedLine> out;
  for (const qsizetype i : byItem_.value(item)) out.append(lines_[i]);
  return out;
}

}  // namespace kivomar
