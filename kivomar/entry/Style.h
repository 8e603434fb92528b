// The layout values of rendered entries, free of any widget so that they are tested with tables:
//   * `TextBlock`: a box that paragraphs lie in (an entry's box, a structured-content box, a left
//     rule, an indent) or one cell of a table. Paragraphs name their boxes outermost first; the
//     same block object in consecutive paragraphs is one box around all of them.
//   * `ParagraphStyle`: spacing, indents, line height, alignment, tab stops and the boxes of one
//     paragraph.
//   * `Style`: how a run of glossary text looks while the renderer walks a structured-content tree
//     (size, weight, slant, colours, decorations, baseline, opacity, indent, boxes, list marker),
//     and the CSS subset that dictionaries use to change it (`applyStyle`, `cssLength`).
// Sizes are points of the entry text, already multiplied by the renderer's scale.
#pragma once

#include <QColor>
#include <QFont>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include "toolkit/Theme.h"

namespace kivomar::entry {

// A text table: its size and its margins. Its cells are `TextBlock`s of kind `TableCell`.
struct TextTable {
  int rows = 1;
  int columns = 1;
  qreal marginLeft = 0;
  qreal marginTop = 0;
  qreal marginBottom = 0;
};

struct TextBlock {
  enum class Kind { Box, TableCell };
  Kind kind = Kind::Box;

  // Outside the border (box only).
  qreal marginTop = 0;
  qreal marginBottom = 0;
  // Inside the border.
  qreal paddingTop = 0;
  qreal paddingBottom = 0;
  qreal paddingLeft = 0;
  qreal paddingRight = 0;
  // Border widths per edge and their colours.
  qreal borderLeft = 0;
  qreal borderTop = 0;
  qreal borderRight = 0;
  qreal borderBottom = 0;
  QColor borderLeftColor;
  QColor borderColor;  // the other edges
  std::optional<QColor> background;

  // Table cell only.
  std::shared_ptr<const TextTable> table;
  int row = 0;
  int column = 0;
  int rowSpan = 1;
  int columnSpan = 1;
};
using BlockRef = std::shared_ptr<const TextBlock>;

// Boxes nest at most this deep inside an entry: a glossary that asks for more draws its content in
// the boxes it already has, so a broken archive cannot build an unbounded tree of boxes.
inline constexpr int kMaxNestedBlocks = 12;

struct ParagraphStyle {
  enum class Alignment { Natural, Center };

  qreal spacingBefore = 0;
  qreal spacingAfter = 0;
  qreal firstLineIndent = 0;
  qreal headIndent = 0;
  qreal lineHeightMultiple = 1;
  Alignment alignment = Alignment::Natural;
  QList<qreal> tabStops;
  qreal defaultTabInterval = 0;
  QList<BlockRef> blocks;

  bool operator==(const ParagraphStyle&) const = default;
};

struct Style {
  qreal size = 14;
  bool bold = false;
  bool italic = false;
  QColor color;
  std::optional<QColor> background;
  bool underline = false;
  bool strike = false;
  qreal baseline = 0;
  qreal alpha = 1;
  qreal indent = 0;
  QList<BlockRef> blocks;
  qreal spacingBefore = 0;
  std::optional<QString> marker;
  QString listStyle = QStringLiteral("disc");
  bool inSense = false;
  bool keyword = false;
  std::optional<QString> lang;
};

// Bounds of what a dictionary's CSS may ask for (in points at scale 1): a glossary cannot make
// text unreadably small or huge, or push it out of the popup.
inline constexpr qreal kMinFontSize = 6;
inline constexpr qreal kMaxFontSize = 48;
inline constexpr qreal kMaxIndent = 240;
inline constexpr qreal kMaxSpacingBefore = 48;

// A CSS length in points: "1.2em" and "120%" of `base`, "12px" and "12pt" times the scale,
// "small"/"smaller" (0.85), "x-small" (0.7), "large"/"larger" (1.15) of `base`; a bare number is a
// length times the scale, or `base` for a font size. Whole-point values are rounded half away from
// zero.
qreal cssLength(const QString& value, bool isFontSize, qreal base, qreal scale);

// Applies a node's CSS "style" object to `style`: fontWeight, fontStyle, fontSize, color,
// backgroundColor, textDecorationLine, verticalAlign, opacity, marginTop/paddingTop,
// marginLeft/paddingLeft and borderLeft/borderLeftStyle (a left rule in the theme's dimmed colour).
// Other properties are ignored. Sizes, spacing, indents and opacity are kept within sane bounds.
void applyStyle(const QJsonObject& css, Style& style, const Theme& theme, qreal scale);

// Adds `block` to the style's boxes. An indent is carried into the box as an indent box first, and
// the indent starts again at 0 inside. Past `kMaxNestedBlocks` nothing is added.
void pushBlock(Style& style, BlockRef block);

// A box of full width whose left padding is `indent`.
BlockRef indentBlock(qreal indent);

// round(n × scale), halves away from zero: every size, spacing and indent of the entry texts.
qreal scaled(qreal n, qreal scale);

// The Japanese text face at `size`: "Hiragino Sans W6" when bold, else W3 (on Linux Noto Sans CJK JP
// bold or regular, Fonts.h), falling back to the interface font of the same weight.
QFont hiraginoFont(bool bold, qreal size);
// The font of a structured-content style: bold or regular at the style's size, slanted when
// italic (the CJK faces have no italic: the font engine slants the upright one).
QFont styleFont(const Style& style);

}  // namespace kivomar::entry
