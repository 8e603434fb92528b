#include "entry/Cells.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "toolkit/Fonts.h"

namespace kivomar::entry {
namespace {

// The share of a CJK font's size that its ideographs reach above the baseline (the ideographic
// em box runs from 0.88 em above to 0.12 em below the baseline). Furigana sit on that top rather
// than on the font's ascent, which leaves room for accents well above the kanji.
constexpr qreal kEmBoxTop = 0.88;
constexpr qreal kEmBoxBottom = 0.12;
// Space between the kanji and their furigana.
constexpr qreal kRubyGap = 1;

// Draws `text` with its top-left corner at `origin`.
void drawTextAt(QPainter& painter, const QPointF& origin, const QString& text, const QFont& font, const QColor& colour) {
  painter.setFont(font);
  painter.setPen(colour);
  painter.drawText(QPointF(origin.x(), origin.y() + QFontMetricsF(font).ascent()), text);
}

}  // namespace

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

RubyLineCell::RubyLineCell(QList<RubySegment> segments, const QFont& font, const QColor& color, const QColor& rubyColor,
                           qreal rubySize)
    : segments_(std::move(segments)), font_(font), rubyFont_(font), color_(color), rubyColor_(rubyColor) {
  const qreal pixels = fontSize(font_);
  const qreal rubyPixels = pixels * rubySize;
  fonts::setSize(rubyFont_, rubyPixels);
  const QFontMetricsF metrics(font_);
  const QFontMetricsF rubyMetrics(rubyFont_);

  bool anyRuby = false;
  for (const RubySegment& s : segments_) anyRuby = anyRuby || s.hasRuby();

  qreal x = 0;
  for (qsizetype i = 0; i < segments_.size(); ++i) {
    const RubySegment& segment = segments_[i];
    const qreal baseWidth = metrics.horizontalAdvance(segment.base);
    const qreal rubyWidth = segment.hasRuby() ? rubyMetrics.horizontalAdvance(*segment.ruby) : 0;
    // A ruby wider than its base may reach over neighbouring kana on both sides by half a ruby
    // character; beyond that the base is spaced out.
    qreal overhang = 0;
    if (rubyWidth > baseWidth) {
      const bool leftKana = i > 0 && !segments_[i - 1].hasRuby();
      const bool rightKana = i + 1 < segments_.size() && !segments_[i + 1].hasRuby();
      if (leftKana && rightKana) overhang = rubyPixels * 0.5;
    }
    Placement p;
    p.x = x;
    p.width = std::max(baseWidth, rubyWidth - 2 * overhang);
    p.baseX = x + (p.width - baseWidth) / 2;
    p.rubyX = x + (p.width - rubyWidth) / 2;
    placements_.push_back(p);

    const QStringList characters = graphemes(segment.base);
    QString prefix;
    for (const QString& ch : characters) {
      characters_.push_back(ch);
      characterLefts_.push_back(p.baseX + metrics.horizontalAdvance(prefix));
      prefix += ch;
    }
    string += segment.base;
    x += p.width;
  }
  lineWidth_ = x;

  rubyRaise_ = kEmBoxTop * pixels + kRubyGap + kEmBoxBottom * rubyPixels;
  if (anyRuby) {
    lineAscent_ = std::max(metrics.ascent(), kEmBoxTop * pixels + kRubyGap + rubyPixels);
    ascent = lineAscent_ + 1;
  } else {
    lineAscent_ = metrics.ascent();
    ascent = lineAscent_;
  }
  descent = metrics.descent();
  size = QSizeF(std::ceil(lineWidth_) + 1, std::ceil(ascent + descent));
}

void RubyLineCell::drawLine(QPainter& painter, const QRectF& frame) const {
  const qreal baseline = frame.top() + ascent;
  for (qsizetype i = 0; i < segments_.size(); ++i) {
    const RubySegment& segment = segments_[i];
    const Placement& p = placements_[i];
    painter.setFont(font_);
    painter.setPen(color_);
    painter.drawText(QPointF(frame.left() + p.baseX, baseline), segment.base);
    if (segment.hasRuby()) {
      painter.setFont(rubyFont_);
      painter.setPen(rubyColor_);
      painter.drawText(QPointF(frame.left() + p.rubyX, baseline - rubyRaise_), *segment.ruby);
    }
  }
}

std::optional<QString> RubyLineCell::clickableText(qreal x) const {
  if (characters_.isEmpty() || x >= lineWidth_) return std::nullopt;
  qsizetype i = 0;
  while (i + 1 < characterLefts_.size() && characterLefts_[i + 1] <= x) ++i;
  const QString& character = characters_[i];
  if (clickable && clickable(character)) return character;
  return std::nullopt;
}

// ---- ChipCell

ChipCell::ChipCell(ChipText chipText, std::optional<QColor> fillColour, std::optional<QColor> strokeColour,
                   qreal chipRadius, qreal chipPadX, qreal chipPadY, const QFont& lineFont)
    : text(std::move(chipText)), fill(std::move(fillColour)), stroke(std::move(strokeColour)), radius(chipRadius),
      padX(chipPadX), padY(chipPadY) {
  const QFontMetricsF metrics(text.font);
  size = QSizeF(std::ceil(metrics.horizontalAdvance(text.text) + 2 * padX), std::ceil(metrics.height() + 2 * padY));
  descent = std::max<qreal>(0, size.height() / 2 - QFontMetricsF(lineFont).xHeight() / 2);
}

void ChipCell::draw(QPainter& painter, const QRectF& frame) const { drawChip(painter, *this, frame); }

void drawChip(QPainter& painter, const ChipCell& chip, const QRectF& rect) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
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
  const qreal textHeight = QFontMetricsF(chip.text.font).height();
  drawTextAt(painter, QPointF(rect.left() + chip.padX, rect.top() + (rect.height() - textHeight) / 2), chip.text.text,
             chip.text.font, chip.text.color);
  painter.restore();
}

// ---- PitchCell

PitchCell::PitchCell(const QString& reading, int accent, const QFont& font, const QColor& text, const QColor& line)
    : position(accent), color(line), textColor(text), moraFont(font) {
  mora = splitMorae(reading);
  const QFontMetricsF metrics(moraFont);
  for (const QString& m : mora) widths.push_back(std::ceil(metrics.horizontalAdvance(m)) + 2);
  number = QStringLiteral("[%1]").arg(position);
  numberFont = fonts::system(0.77 * fontSize(moraFont));
  qreal total = 0;
  for (qreal w : widths) total += w;
  size = QSizeF(total + QFontMetricsF(numberFont).horizontalAdvance(number) + 3,
                std::ceil(metrics.ascent() + metrics.descent()) + 3);
  descent = metrics.descent();
}

bool isHighMora(int i, int position) {
  if (position == 0) return i >= 1;
  if (position == 1) return i == 0;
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
    if (isHighMora(static_cast<int>(i), position)) g.highLines.push_back(QLineF(x, top + 1.5, e, top + 1.5));
    if (position >= 1 && i == position - 1) g.drop = QLineF(e, top + 1.5, e, bottom - 5);
    x = e;
  }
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
  pen.setCapStyle(Qt::FlatCap);
  painter.setPen(pen);
  for (const QLineF& line : g.highLines) painter.drawLine(line);
  if (g.drop) painter.drawLine(*g.drop);
  drawTextAt(painter, g.numberOrigin, number, numberFont, color);
  painter.restore();
}

}  // namespace kivomar::entry
