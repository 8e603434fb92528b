/*
 * Turns a glossary node's CSS object into changes on a running `Style`. `applyStyle` takes each
 * value as trimmed text, measures lengths with `cssLength` and bounds sizes, spacing, indents and
 * opacity by fixed limits. The properties act in turn on the same `Style`, in QJsonObject's sorted
 * key order, so `fontSize` is settled before `marginLeft` or `verticalAlign` measures against it.
 * Left indents gather in `indent` until `pushBlock` makes them a box.
 */
#include "entry/Style.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

#include "entry/Colors.h"
#include "toolkit/Fonts.h"

namespace kivomar::entry {
namespace {

// A property's value as text: a number gives its decimal text; spaces and tabs are trimmed.
QString propertyText(const QJsonValue& value) {
  QString text;
  if (value.isString()) {
    text = value.toString();
  } else if (value.isDouble()) {
    // Fifteen significant digits print 0.7 as "0.7"; seventeen would print 0.69999999999999996.
    text = QString::number(value.toDouble(), 'g', 15);
  }
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && (text[start] == u' ' || text[start] == u'\t')) ++start;
  while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
  return text.mid(start, end - start);
}

qreal bounded(qreal value, qreal low, qreal high) {
  // std::clamp would hand NaN back unchanged, so it is caught first and becomes `low`, as does
  // minus infinity.
  if (!std::isfinite(value)) return value > 0 ? high : low;
  return std::clamp(value, low, high);
}

// The whole decimal number of a font weight (an optional sign and digits), or none.
std::optional<long long> wholeNumber(const QString& text) {
  bool ok = false;
  const long long n = text.toLongLong(&ok, 10);
  if (!ok) return std::nullopt;
  return n;
}

}  // namespace

qreal scaled(qreal n, qreal scale) { return std::round(n * scale); }

QFont hiraginoFont(bool bold, qreal size) { return fonts::japanese(size, bold ? QFont::Bold : QFont::Normal); }

QFont styleFont(const Style& style) {
  QFont font = hiraginoFont(style.bold, style.size);
  if (style.italic) font.setItalic(true);
  return font;
}

qreal cssLength(const QString& value, bool isFontSize, qreal base, qreal scale) {
  QString digits;
  for (QChar c : value) {
    if ((c >= u'0' && c <= u'9') || c == u'.' || c == u'-') digits += c;
  }
  bool ok = false;
  double number = digits.toDouble(&ok);
  if (!ok || !std::isfinite(number)) number = 0;

  // `base` already carries the scale, so relative lengths are neither scaled nor rounded: at scale
  // 1.5, "1.5em" of 14 is 21, while "12px" is 12 × 1.5 = 18.
  if (value.endsWith(QLatin1String("em"))) return base * number;
  if (value.endsWith(u'%')) return base * number / 100;
  if (value.endsWith(QLatin1String("px")) || value.endsWith(QLatin1String("pt"))) return scaled(number, scale);
  if (value == QLatin1String("small") || value == QLatin1String("smaller")) return base * 0.85;
  if (value == QLatin1String("x-small")) return base * 0.7;
  if (value == QLatin1String("large") || value == QLatin1String("larger")) return base * 1.15;
  // A word such as "medium" keeps the font size; as another kind of length, a word without digits
  // is 0.
  return isFontSize ? base : scaled(number, scale);
}

BlockRef indentBlock(qreal indent) {
  auto block = std::make_shared<TextBlock>();
  block->paddingLeft = indent;
  return block;
}

void pushBlock(Style& style, BlockRef block) {
  // At the limit the pending indent stays in the style, so it is not lost with the box.
  if (style.blocks.size() >= kMaxNestedBlocks) return;
  // Boxes are listed outermost first, so the indent box must precede the block, or the indent
  // would fall inside its border.
  if (style.indent > 0) style.blocks.push_back(indentBlock(style.indent));
  style.blocks.push_back(std::move(block));
  style.indent = 0;
}

void applyStyle(const QJsonObject& css, Style& style, const Theme& theme, qreal scale) {
  const qreal minSize = kMinFontSize * scale;
  const qreal maxSize = kMaxFontSize * scale;
  for (auto it = css.begin(); it != css.end(); ++it) {
    const QString key = it.key();
    const QString value = propertyText(it.value());
    if (key == QLatin1String("fontWeight")) {
      // 600 is the lowest bold weight; "normal" and other words count as 400.
      style.bold = value == QLatin1String("bold") || wholeNumber(value).value_or(400) > 599;
    } else if (key == QLatin1String("fontStyle")) {
      style.italic = value == QLatin1String("italic");
    } else if (key == QLatin1String("fontSize")) {
      style.size = bounded(cssLength(value, true, style.size, scale), minSize, maxSize);
    } else if (key == QLatin1String("color")) {
      if (const auto colour = parseColor(value)) style.color = *colour;
    } else if (key == QLatin1String("backgroundColor")) {
      // Unlike `color`, a value that does not parse clears the background.
      style.background = parseColor(value);
    } else if (key == QLatin1String("textDecorationLine")) {
      style.underline = value.contains(QLatin1String("underline"));
      style.strike = value.contains(QLatin1String("line-through"));
    } else if (key == QLatin1String("verticalAlign")) {
      if (value == QLatin1String("super")) {
        // The shift uses the size before it shrinks: 20 gives a baseline of 7 and then a size of
        // 15.
        style.baseline = style.size * 0.35;
        style.size = std::max(style.size * 0.75, minSize);
      } else if (value == QLatin1String("sub")) {
        style.baseline = style.size * -0.2;
        style.size = std::max(style.size * 0.75, minSize);
      }
    } else if (key == QLatin1String("opacity")) {
      bool ok = false;
      const double factor = value.toDouble(&ok);
      // Opacity multiplies: 0.5 applied twice leaves 0.25. Text such as "50%" does not convert and
      // changes nothing.
      if (ok) style.alpha = bounded(style.alpha * factor, 0, 1);
    } else if (key == QLatin1String("marginTop") || key == QLatin1String("paddingTop")) {
      // The larger spacing wins instead of the sum: 4 after 6 stays 6.
      style.spacingBefore = bounded(std::max(cssLength(value, false, style.size, scale), style.spacingBefore), 0,
                                    kMaxSpacingBefore * scale);
    } else if (key == QLatin1String("marginLeft") || key == QLatin1String("paddingLeft")) {
      style.indent = bounded(style.indent + cssLength(value, false, style.size, scale), 0, kMaxIndent * scale);
    } else if (key == QLatin1String("borderLeft") || key == QLatin1String("borderLeftStyle")) {
      auto rule = std::make_shared<TextBlock>();
      rule->borderLeft = 2;
      QColor colour = theme.fgDim;
      colour.setAlphaF(0.7f);
      rule->borderLeftColor = colour;
      rule->paddingLeft = scaled(6, scale);
      rule->paddingTop = scaled(2, scale);
      rule->paddingBottom = scaled(2, scale);
      // An indent gathered earlier lands outside the rule; `marginLeft` of the same node sorts
      // after `borderLeft`, so it indents the text inside.
      pushBlock(style, std::move(rule));
    }
  }
}

}  // namespace kivomar::entry
