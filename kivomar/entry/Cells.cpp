/*
 * Measures and paints the boxes that stand in a line of entry text: words with readings above
 * them, chips and pitch patterns. Each constructor cleans its text, measures it and stores `size`,
 * `descent` and the positions inside the cell; the draw methods then only add the frame's corner
 * to those stored numbers. Text, fonts or paddings changed after construction would therefore no
 * longer match the stored size. In the ruby cell the order matters: bases are laid out first,
 * `placeRuby` then sets the readings and may shift everything to the right, and only after that is
 * the width taken.
 */
#include "entry/Cells.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

#include "toolkit/Chars.h"
#include "toolkit/Fonts.h"

namespace kivomar::entry {
namespace {

// The share of a CJK font's size that its ideographs reach above the baseline (the ideographic
// em box runs from 0.88 em above to 0.12 em below the baseline). Furigana sit on that top rather
// than on the font's ascent, which leaves room for accents well above the kanji.
constexpr qreal kEmBoxTop = 0.88;
// Added to the raise of a reading, so that the bottom of its em box, not its baseline, rests on
// the gap above the kanji.
constexpr qreal kEmBoxBottom = 0.12;
// Space between the kanji and their furigana.
constexpr qreal kRubyGap = 1;

// Draws `text` with its top-left corner at `origin`.
void drawTextAt(QPainter& painter, const QPointF& origin, const QString& text, const QFont& font, const QColor& colour) {
  // `drawText` takes a point on the baseline, so the font's ascent is added to the top edge.
  painter.setFont(font);
  painter.setPen(colour);
  painter.drawText(QPointF(origin.x(), origin.y() + QFontMetricsF(font).ascent()), text);
}

}  // namespace

// `PitchCell` keeps this default; the ruby and chip cells override it.
std::optional<PaintedLine> InlineCell::textLine(const QRectF&) const { return std::nullopt; }

// A QFont carries either a pixel or a point size, and the unset one reads as -1. Points are
// converted at 96 dots per inch, so 12 pt gives 16; 13 is used when neither is set.
qreal fontSize(const QFont& font) {
  if (font.pixelSize() > 0) return font.pixelSize();
  return font.pointSizeF() > 0 ? font.pointSizeF() * 96.0 / 72.0 : 13;
}

RichText attachmentString(std::shared_ptr<const InlineCell> cell, std::optional<Action> action, const QString& toolTip) {
  RichPiece piece;
  piece.cell = std::move(cell);
  piece.attributes.action = std::move(action);
  piece.attributes.toolTip = toolTip;
  return {piece};
}

// ---- RubyLineCell

namespace {

// The advance of one character: single UTF-16 units come from the font's glyph cache.
qreal characterAdvance(const QFontMetricsF& metrics, const QString& character) {
  // A surrogate pair or a base with combining marks takes several units and has to be measured as
  // a string.
  return character.size() == 1 ? metrics.horizontalAdvance(character.at(0)) : metrics.horizontalAdvance(character);
}

}  // namespace

RubyLineCell::RubyLineCell(QList<RubySegment> segments, const QFont& font, const QColor& color, const QColor& rubyColor,
                           qreal rubySize)
    : segments_(std::move(segments)), font_(font), rubyFont_(font), color_(color), rubyColor_(rubyColor) {
  // Cleaning comes before measuring, so the measured, drawn and clickable texts are the same
  // strings.
  for (RubySegment& segment : segments_) {
    segment.base = visibleText(segment.base);
    if (segment.ruby) segment.ruby = visibleText(*segment.ruby);
  }
  const qreal pixels = fontSize(font_);
  const qreal rubyPixels = pixels * rubySize;
  fonts::setSize(rubyFont_, rubyPixels);
  const QFontMetricsF metrics(font_);
  const QFontMetricsF rubyMetrics(rubyFont_);

  bool anyRuby = false;
  QList<qreal> rubyWidths;
  qreal x = 0;
  for (const RubySegment& segment : segments_) {
    anyRuby = anyRuby || segment.hasRuby();
    const qreal baseWidth = metrics.horizontalAdvance(segment.base);
    // The 0 for a segment without a reading keeps this list in step with `segments_` and
    // `placements_`, which `placeRuby` reads by the same index.
    rubyWidths.push_back(segment.hasRuby() ? rubyMetrics.horizontalAdvance(*segment.ruby) : 0);
    Placement p;
    p.x = p.baseX = x;
    p.width = baseWidth;
    placements_.push_back(p);

    // Each character's left edge from the advances of the characters before it, scaled so that
    // they add up to the segment's measured width: one measure per character, so a long base
    // costs time in proportion to its length.
    const QStringList characters = graphemes(segment.base);
    QList<qreal> advances;
    advances.reserve(characters.size());
    qreal sum = 0;
    for (const QString& ch : characters) {
      advances.push_back(characterAdvance(metrics, ch));
      sum += advances.back();
    }
    // With a measured width of 30 and advances of 16 and 16, k is 0.9375 and the second character
    // starts at x + 15. A sum of 0 would divide by zero, so k is then 0.
    const qreal k = sum > 0 ? baseWidth / sum : 0;
    qreal left = x;
    for (qsizetype i = 0; i < characters.size(); ++i) {
      characters_.push_back(characters[i]);
      characterLefts_.push_back(left);
      left += advances[i] * k;
    }
    string += segment.base;
    x += baseWidth;
  }
  // Must be set before `placeRuby`, which moves it along with the bases when a reading hangs out
  // on the left.
  baseEnd_ = x;
  placeRuby(rubyWidths, rubyPixels);

  // A reading may end to the right of the last base, so the cell's width is taken from whichever
  // reaches further.
  qreal right = baseEnd_;
  for (const Placement& p : placements_) right = std::max(right, p.rubyX + p.rubyWidth);

  // For a 20 px font with 10 px readings this is 17.6 + 1 + 1.2 = 19.8 above the base line of the
  // kanji.
  rubyRaise_ = kEmBoxTop * pixels + kRubyGap + kEmBoxBottom * rubyPixels;
  if (anyRuby) {
    // The top of the readings for the same sizes is 17.6 + 1 + 10 = 28.6; a font whose own ascent
    // is larger keeps that. One more pixel is left free above it in `ascent`.
    lineAscent_ = std::max(metrics.ascent(), kEmBoxTop * pixels + kRubyGap + rubyPixels);
    ascent = lineAscent_ + 1;
  } else {
    lineAscent_ = metrics.ascent();
    ascent = lineAscent_;
  }
  descent = metrics.descent();
  size = QSizeF(std::ceil(right) + 1, std::ceil(ascent + descent));
}

// Goes through the runs of readings from left to right and carries the end of the last one along,
// so that a later reading cannot start before it. Positions may turn negative on the way; the last
// step shifts the whole cell to bring them back to 0.
void RubyLineCell::placeRuby(const QList<qreal>& rubyWidths, qreal rubyPixels) {
  const qsizetype n = placements_.size();
  constexpr qreal kNoLimit = std::numeric_limits<qreal>::infinity();
  // Minus infinity lets the first reading start left of the first base.
  qreal previousEnd = -kNoLimit;  // the right end of the readings placed so far
  qsizetype i = 0;
  while (i < n) {
    if (!segments_[i].hasRuby()) {
      ++i;
      continue;
    }
    // A run of neighbouring segments with readings (the kanji of one word).
    qsizetype j = i;
    // One reading wider than its base is enough to have the whole run set as one line.
    bool fitsEach = true;
    qreal total = 0;
    while (j < n && segments_[j].hasRuby()) {
      fitsEach = fitsEach && rubyWidths[j] <= placements_[j].width;
      total += rubyWidths[j];
      ++j;
    }
    const qreal runStart = placements_[i].x;
    const qreal runEnd = placements_[j - 1].x + placements_[j - 1].width;
    if (fitsEach) {
      // Each reading centred over its own kanji.
      for (qsizetype k = i; k < j; ++k) {
        Placement& p = placements_[k];
        p.rubyWidth = rubyWidths[k];
        // A reading of the run before may already reach over the kana between them; this one then
        // starts where that one ends.
        p.rubyX = std::max(p.x + (p.width - p.rubyWidth) / 2, previousEnd);
        previousEnd = p.rubyX + p.rubyWidth;
      }
    } else {
      // The readings as one line centred over the run, reaching over a neighbour by at most one
      // ruby character (or the neighbour's width); the ends of the word have no such limit.
      const qreal leftRoom = i > 0 ? std::min(placements_[i - 1].width, rubyPixels) : kNoLimit;
      // The run ends only at a segment without a reading, so the neighbour here has free space
      // above it. At the end of the word the infinite room also keeps the scale at 1.
      const qreal rightRoom = j < n ? std::min(placements_[j].width, rubyPixels) : kNoLimit;
      const qreal leftLimit = std::max(runStart - leftRoom, previousEnd);
      const qreal rightLimit = runEnd + rightRoom;
      qreal scale = 1;
      // A base 16 wide between neighbours of 16, with 8 px readings, leaves 8 + 16 + 8 = 32. A
      // reading of 40 is scaled to 0.8; one of 50 would need 0.64, stops at 0.7 and is 35 wide.
      if (total > rightLimit - leftLimit) scale = std::max(kMinRubyScale, (rightLimit - leftLimit) / total);
      const qreal width = total * scale;
      qreal start = (runStart + runEnd) / 2 - width / 2;
      // The left limit is applied last and so wins when both are broken: what does not fit goes to
      // the right, never over the previous reading.
      if (start + width > rightLimit) start = rightLimit - width;
      if (start < leftLimit) start = leftLimit;
      // The readings follow each other without gaps, so within such a run a reading need not stand
      // centred over its own kanji.
      for (qsizetype k = i; k < j; ++k) {
        Placement& p = placements_[k];
        p.rubyScale = scale;
        p.rubyWidth = rubyWidths[k] * scale;
        p.rubyX = start;
        start += p.rubyWidth;
      }
      previousEnd = start;
    }
    i = j;
  }
  // A reading that reaches left of the first base widens the cell on that side.
  qreal left = 0;
  for (const Placement& p : placements_) {
    if (p.rubyWidth > 0) left = std::min(left, p.rubyX);
  }
  // A lone base 16 wide under a reading of 24 has the reading start at -4. Everything moves by 4:
  // the reading runs from 0 to 24 and the base from 4 to 20.
  if (left < 0) {
    for (Placement& p : placements_) {
      p.x -= left;
      p.baseX -= left;
      p.rubyX -= left;
    }
    // The click positions move too, or `clickableText` would pick characters beside the drawn
    // ones.
    for (qreal& l : characterLefts_) l -= left;
    baseEnd_ -= left;
  }
}

void RubyLineCell::drawLine(QPainter& painter, const QRectF& frame) const {
  const qreal baseline = frame.top() + ascent;
  painter.setFont(font_);
  for (qsizetype i = 0; i < segments_.size(); ++i) {
    // A list shorter than the segments is allowed; the rest take the cell's colour.
    painter.setPen(i < baseColors.size() ? baseColors[i] : color_);
    painter.drawText(QPointF(frame.left() + placements_[i].baseX, baseline), segments_[i].base);
  }
  painter.setPen(rubyColor_);
  for (qsizetype i = 0; i < segments_.size(); ++i) {
    const RubySegment& segment = segments_[i];
    const Placement& p = placements_[i];
    if (!segment.hasRuby()) continue;
    // The placement already holds the scaled width, so the font has to shrink by the same factor.
    if (p.rubyScale < 1) {
      QFont smaller = rubyFont_;
      fonts::setSize(smaller, fontSize(rubyFont_) * p.rubyScale);
      painter.setFont(smaller);
    } else {
      painter.setFont(rubyFont_);
    }
    painter.drawText(QPointF(frame.left() + p.rubyX, baseline - rubyRaise_), *segment.ruby);
  }
}

std::optional<PaintedLine> RubyLineCell::textLine(const QRectF& frame) const {
  // The first base starts right of the frame's edge when a reading hangs out on its left.
  const QPointF origin(frame.left() + (placements_.isEmpty() ? 0 : placements_.front().baseX), frame.top() + ascent);
  return PaintedLine{-1, string, font_, origin};
}

std::optional<QString> RubyLineCell::clickableText(qreal x) const {
  // The empty check also protects the `begin() + 1` below.
  if (characters_.isEmpty() || x >= baseEnd_) return std::nullopt;
  // The last character whose left edge lies at or before x (the first one for any x left of it).
  const auto after = std::upper_bound(characterLefts_.begin() + 1, characterLefts_.end(), x);
  const QString& character = characters_[std::distance(characterLefts_.begin(), after) - 1];
  if (clickable && clickable(character)) return character;
  return std::nullopt;
}

// ---- ChipCell

ChipCell::ChipCell(ChipText chipText, std::optional<QColor> fillColour, std::optional<QColor> strokeColour,
                   qreal chipRadius, qreal chipPadX, qreal chipPadY, const QFont& lineFont)
    : text(std::move(chipText)), fill(std::move(fillColour)), stroke(std::move(strokeColour)), radius(chipRadius),
      padX(chipPadX), padY(chipPadY) {
  text.text = visibleText(text.text);
  const QFontMetricsF metrics(text.font);
  size = QSizeF(std::ceil(metrics.horizontalAdvance(text.text) + 2 * padX), std::ceil(metrics.height() + 2 * padY));
  // A chip 20 high in a line with an x-height of 8 reaches 10 - 4 = 6 below the baseline, which
  // puts its middle 4 above it.
  descent = std::max<qreal>(0, size.height() / 2 - QFontMetricsF(lineFont).xHeight() / 2);
}

void ChipCell::draw(QPainter& painter, const QRectF& frame) const { drawChip(painter, *this, frame); }

void drawChip(QPainter& painter, const ChipCell& chip, const QRectF& rect) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  // The 1 px outline is centred on its path; half a pixel of inset keeps it inside `rect`.
  const QRectF r = rect.adjusted(0.5, 0.5, -0.5, -0.5);
  const qreal corner = std::min(chip.radius, r.height() / 2);
  QPainterPath path;
  path.addRoundedRect(r, corner, corner);
  if (chip.fill) painter.fillPath(path, *chip.fill);
  if (chip.stroke) {
    painter.setPen(QPen(*chip.stroke, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
  }
  // `ChipCell::textLine` always returns a line, so it can be dereferenced. It gets the full
  // `rect`, as the inset is for the outline only.
  const PaintedLine text = *chip.textLine(rect);
  painter.setFont(text.font);
  painter.setPen(chip.text.color);
  painter.drawText(text.origin, text.text);
  painter.restore();
}

std::optional<PaintedLine> ChipCell::textLine(const QRectF& frame) const {
  const QFontMetricsF metrics(text.font);
  const qreal top = frame.top() + (frame.height() - metrics.height()) / 2;
  return PaintedLine{-1, text.text, text.font, QPointF(frame.left() + padX, top + metrics.ascent())};
}

// ---- PitchCell

PitchCell::PitchCell(const QString& reading, int accent, const QFont& font, const QColor& text, const QColor& line)
    : position(accent), color(line), textColor(text), moraFont(font) {
  mora = splitMorae(visibleText(reading));
  const QFontMetricsF metrics(moraFont);
  // The 2 extra pixels leave one on each side of the text, which `pitchGeometry` starts at x + 1.
  for (const QString& m : mora) widths.push_back(std::ceil(metrics.horizontalAdvance(m)) + 2);
  number = QStringLiteral("[%1]").arg(position);
  numberFont = fonts::system(0.77 * fontSize(moraFont));
  qreal total = 0;
  for (qreal w : widths) total += w;
  // The number starts 2 after the last mora, leaving 1 at the right; the 3 in the height is the
  // strip above the text for the high line.
  size = QSizeF(total + QFontMetricsF(numberFont).horizontalAdvance(number) + 3,
                std::ceil(metrics.ascent() + metrics.descent()) + 3);
  descent = metrics.descent();
}

bool isHighMora(int i, int position) {
  if (position == 0) return i >= 1;
  if (position == 1) return i == 0;
  // Morae count from 0 here: position 3 makes morae 1 and 2 high.
  if (position >= 2) return i >= 1 && i < position;
  return false;
}

PitchGeometry pitchGeometry(const QList<qreal>& widths, int position, const QRectF& frame, qreal moraFontSize,
                            qreal numberHeight) {
  PitchGeometry g;
  const qreal top = frame.top();
  const qreal bottom = frame.bottom();
  qreal x = frame.left();
  for (qsizetype i = 0; i < widths.size(); ++i) {
    const qreal e = x + widths[i];
    g.moraOrigins.push_back(QPointF(x + 1, top + 3));
    // Each line spans the full width of its mora, so those of neighbouring high morae join into
    // one.
    if (isHighMora(static_cast<int>(i), position)) g.highLines.push_back(QLineF(x, top + 1.5, e, top + 1.5));
    // The drop stands at the right edge of mora `position`, counted from 1. Position 0 has none,
    // nor does one beyond the last mora.
    if (position >= 1 && i == position - 1) g.drop = QLineF(e, top + 1.5, e, bottom - 5);
    x = e;
  }
  // With a mora size of 20 and a number 18 high the number starts 1.2 lower than the morae.
  g.numberOrigin = QPointF(x + 2, top + 3 + (moraFontSize - numberHeight) * 0.6);
  return g;
}

void PitchCell::draw(QPainter& painter, const QRectF& frame) const {
  const PitchGeometry g =
      pitchGeometry(widths, position, frame, fontSize(moraFont), QFontMetricsF(numberFont).height());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  for (qsizetype i = 0; i < mora.size(); ++i) drawTextAt(painter, g.moraOrigins[i], mora[i], moraFont, textColor);
  QPen pen(color, 1.5);
  // Flat caps end the lines exactly at the mora edges.
  pen.setCapStyle(Qt::FlatCap);
  painter.setPen(pen);
  for (const QLineF& line : g.highLines) painter.drawLine(line);
  if (g.drop) painter.drawLine(*g.drop);
  drawTextAt(painter, g.numberOrigin, number, numberFont, color);
  painter.restore();
}

}  // namespace kivomar::entry
