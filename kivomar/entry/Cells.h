// The inline cells of entry text: whatever cannot be written as styled characters sits in the line
// like one glyph and draws itself with QPainter:
//   * `RubyLineCell`: a word with furigana over its kanji runs (head words, sentence words, ruby
//     in glossaries); a click on it can be resolved to the character under the pointer;
//   * `ChipCell`: a rounded tag, level, dictionary, frequency or button chip;
//   * `PitchCell`: a pitch-accent pattern: morae, high lines, the drop and the pattern number.
// Every cell has a size and a depth below the baseline (`descent`); the entry document's layout
// gives the line that much room above and below the baseline (EntryDocument.h). A cell is put into
// text with `attachmentString`, which carries the cell's action and tool tip.
//
// Cells measure themselves once, when they are made; drawing reuses the stored widths. Cells are
// immutable after construction (the head word's `clickable` test is set before it is shared).
// Main thread only (fonts).
#pragma once

#include <QColor>
#include <QFont>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "entry/RichText.h"
#include "entry/TextRoutines.h"
#include "toolkit/PaintedText.h"

class QPainter;

namespace kivomar::entry {

class InlineCell {
 public:
  virtual ~InlineCell() = default;

  // The cell's advance and height; it reaches `descent` below the baseline.
  QSizeF size;
  qreal descent = 0;

  // Draws the cell into `frame` (top-left origin, y grows downwards).
  virtual void draw(QPainter& painter, const QRectF& frame) const = 0;
  // The text the cell sets when drawn into `frame`, as one line from its baseline (in the same
  // coordinates; its item left to the caller), for assistive tools; none for a drawing.
  virtual std::optional<PaintedLine> textLine(const QRectF& frame) const;
};

// One cell as a rich text: the cell with the action (when given) and the tool tip (when not empty).
RichText attachmentString(std::shared_ptr<const InlineCell> cell, std::optional<Action> action = std::nullopt,
                          const QString& toolTip = {});

// The pixel size of a font (its size in the front end's points).
qreal fontSize(const QFont& font);

class RubyLineCell : public InlineCell {
 public:
  // The segments' bases in `font` and `color`; a segment with a non-empty ruby carries it centred
  // above, in `rubyColor` at `rubySize` times the font's size.
  RubyLineCell(QList<RubySegment> segments, const QFont& font, const QColor& color, const QColor& rubyColor,
               qreal rubySize);

  // Distance from the top of the cell to the baseline.
  qreal ascent = 0;
  // The plain text of the line (the bases).
  QString string;
  // The colour of each segment's base, where it differs from the cell's (a word's cell that holds
  // its punctuation too); empty: every base in the cell's colour.
  QList<QColor> baseColors;
  // Which characters a click may resolve to (`clickableText`); by default none.
  std::function<bool(const QString& character)> clickable = [](const QString&) { return false; };

  void draw(QPainter& painter, const QRectF& frame) const override { drawLine(painter, frame); }
  void drawLine(QPainter& painter, const QRectF& frame) const;

  // The character under the horizontal position `x` (from the cell's left edge) when `clickable`
  // accepts it; none past the end of the line.
  std::optional<QString> clickableText(qreal x) const;

  const QList<RubySegment>& segments() const { return segments_; }
  // The ascent of the line itself: the ruby's top when there is ruby.
  qreal lineAscent() const { return lineAscent_; }
  const QFont& font() const { return font_; }
  const QFont& rubyFont() const { return rubyFont_; }
  const QColor& color() const { return color_; }
  const QColor& rubyColor() const { return rubyColor_; }

  // Where a segment's base and ruby stand, from the cell's left edge. The bases follow each other
  // without gaps, at their own advances: a reading never spreads its word. A reading wider than
  // its base is centred over its run of readings and may reach over the neighbouring kana (up to
  // one ruby character each side); at the ends of the word the cell grows to hold it, and where it
  // still does not fit between its neighbours it is set smaller (`rubyScale`, down to
  // `kMinRubyScale`) and then reaches further to the right. Readings never overlap one another.
  struct Placement {
    qreal x = 0;          // the segment's start: its base's left edge
    qreal width = 0;      // its base's advance
    qreal baseX = 0;      // the base text's start (equal to x)
    qreal rubyX = 0;      // the ruby's start
    qreal rubyWidth = 0;  // the ruby's drawn width (0 without ruby)
    qreal rubyScale = 1;  // the ruby's size relative to the cell's ruby font
  };
  const QList<Placement>& placements() const { return placements_; }
  // The smallest share of its size a reading is set at where it must fit between neighbours.
  static constexpr qreal kMinRubyScale = 0.7;
  // How far above the baseline the ruby's baseline stands.
  qreal rubyRaise() const { return rubyRaise_; }
  // The right edge of the last base character (the cell may reach further for a reading).
  qreal baseEnd() const { return baseEnd_; }
  // The bases as one line from the first base's start: they follow each other at their own
  // advances.
  std::optional<PaintedLine> textLine(const QRectF& frame) const override;

 private:
  void placeRuby(const QList<qreal>& rubyWidths, qreal rubyPixels);

  QList<RubySegment> segments_;
  QFont font_;
  QFont rubyFont_;
  QColor color_;
  QColor rubyColor_;
  QList<Placement> placements_;
  QStringList characters_;       // the characters of `string`, in order
  QList<qreal> characterLefts_;  // their left edges
  qreal baseEnd_ = 0;
  qreal lineAscent_ = 0;
  qreal rubyRaise_ = 0;
};

// The text of a chip: one run of text in one font and colour.
struct ChipText {
  QString text;
  QFont font;
  QColor color;
};

class ChipCell : public InlineCell {
 public:
  // A chip sized to its text and paddings and centred on the middle of the lower-case letters of
  // `lineFont` (the line it sits in).
  ChipCell(ChipText text, std::optional<QColor> fill, std::optional<QColor> stroke, qreal radius, qreal padX,
           qreal padY, const QFont& lineFont);

  ChipText text;
  std::optional<QColor> fill;
  std::optional<QColor> stroke;
  qreal radius = 3;
  qreal padX = 5;
  qreal padY = 1;

  void draw(QPainter& painter, const QRectF& frame) const override;
  // The chip's text at padX, centred vertically.
  std::optional<PaintedLine> textLine(const QRectF& frame) const override;
};

// Draws `chip` into `rect`: a rounded rectangle (a capsule when the radius exceeds half the
// height) filled and stroked as the chip says, its text at padX, centred vertically. The words
// windows draw chips outside text with it too.
void drawChip(QPainter& painter, const ChipCell& chip, const QRectF& rect);

class PitchCell : public InlineCell {
 public:
  // The reading split into morae in `moraFont` and `textColor`, and the pattern number "[n]" in the
  // interface font at 0.77 of the mora size, in `color` like the lines.
  PitchCell(const QString& reading, int position, const QFont& moraFont, const QColor& textColor, const QColor& color);

  QStringList mora;
  QList<qreal> widths;
  QString number;
  QFont numberFont;
  int position = 0;
  QColor color;
  QColor textColor;
  QFont moraFont;

  void draw(QPainter& painter, const QRectF& frame) const override;
};

// Whether mora `i` of a pattern with accent `position` is high: all but the first for 0, only the
// first for 1, the morae 1 … position − 1 otherwise; none for a negative position.
bool isHighMora(int i, int position);

// The drawing of a pitch pattern in `frame`: where each mora's text starts (its top-left), the high
// lines, the drop and where the number's text starts.
struct PitchGeometry {
  QList<QPointF> moraOrigins;
  QList<QLineF> highLines;
  std::optional<QLineF> drop;
  QPointF numberOrigin;
};
PitchGeometry pitchGeometry(const QList<qreal>& widths, int position, const QRectF& frame, qreal moraFontSize,
                            qreal numberHeight);

}  // namespace kivomar::entry
