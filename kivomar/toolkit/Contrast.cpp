#include "toolkit/Contrast.h"

#include <algorithm>
#include <cmath>

namespace kivomar {
namespace {

qreal linear(qreal channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// `c` with 8 bits a channel, as images hold it.
QColor eightBit(const QColor& c) { return QColor::fromRgba(c.rgba()); }

// `c` mixed with `target` by `t` (0 … 1), opaque.
QColor mixed(const QColor& c, const QColor& target, qreal t) {
  return QColor::fromRgbF(static_cast<float>(c.redF() + (target.redF() - c.redF()) * t),
                          static_cast<float>(c.greenF() + (target.greenF() - c.greenF()) * t),
                          static_cast<float>(c.blueF() + (target.blueF() - c.blueF()) * t));
}

// `from` moved towards `target` by the least share that makes `reaches` true (bisection; the
// target itself when nothing less does).
template <class Test>
QColor movedUntil(const QColor& from, const QColor& target, Test reaches) {
  if (reaches(from)) return from;
  qreal low = 0;
  qreal high = 1;
  for (int i = 0; i < 24; ++i) {
    const qreal mid = (low + high) / 2;
    (reaches(mixed(from, target, mid)) ? high : low) = mid;
  }
  // The colour as it will be drawn: 8 bits a channel, still on the reaching side.
  const QColor rounded = eightBit(mixed(from, target, high));
  return reaches(rounded) ? rounded : eightBit(mixed(from, target, std::min<qreal>(1, high + 1.0 / 255)));
}

}  // namespace

qreal relativeLuminance(const QColor& c) {
  const QColor rgb = c.toRgb();
  return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

QColor withAlpha(QColor colour, qreal alpha) {
  colour.setAlphaF(static_cast<float>(alpha));
  return colour;
}

QColor compositeOver(const QColor& top, const QColor& bottom) {
  const QColor t = top.toRgb();
  const QColor b = bottom.toRgb();
  const qreal a = t.alphaF();
  return eightBit(QColor::fromRgbF(static_cast<float>(t.redF() * a + b.redF() * (1 - a)),
                                   static_cast<float>(t.greenF() * a + b.greenF() * (1 - a)),
                                   static_cast<float>(t.blueF() * a + b.blueF() * (1 - a))));
}

qreal contrastRatio(const QColor& colour, const QColor& background) {
  const qreal a = relativeLuminance(compositeOver(colour, background));
  const qreal b = relativeLuminance(background);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor withContrast(const QColor& colour, const QColor& background, qreal ratio) {
  if (contrastRatio(colour, background) >= ratio) return colour;
  const QColor start = compositeOver(colour, background);
  const QColor target = contrastRatio(Qt::black, background) >= contrastRatio(Qt::white, background) ? QColor(Qt::black)
                                                                                                      : QColor(Qt::white);
  return movedUntil(start, target, [&](const QColor& c) { return contrastRatio(c, background) >= ratio; });
}

QColor fillForText(const QColor& fill, const QColor& text, qreal ratio) {
  const QColor opaque = compositeOver(fill, Qt::white);
  if (contrastRatio(text, opaque) >= ratio) return fill;
  const QColor target = relativeLuminance(text) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
  return movedUntil(opaque, target, [&](const QColor& c) { return contrastRatio(text, c) >= ratio; });
}

namespace {

// Whether text on `background` is drawn dark (it stands further from black than from white).
bool lightBackground(const QColor& background) {
  return contrastRatio(Qt::black, background) >= contrastRatio(Qt::white, background);
}

}  // namespace

QColor smallTextOn(const QColor& colour, const QColor& background) {
  return withContrast(colour, background, lightBackground(background) ? kSmallDarkTextTarget : kSmallLightTextTarget);
}

QColor smallTextFill(const QColor& fill, const QColor& text) {
  // Light text wants a dark fill, dark text a light one.
  const bool darkText = relativeLuminance(text) <= 0.18;
  return fillForText(fill, text, darkText ? kSmallDarkTextTarget : kSmallLightTextTarget);
}

namespace {

// `colour` moved until it stands `ratio` from each of `backgrounds`. They are all light, or all
// dark: moving away from one moves away from all.
QColor onEach(const QColor& colour, std::initializer_list<QColor> backgrounds, qreal ratio) {
  QColor out = colour;
  for (const QColor& background : backgrounds) out = withContrast(out, background, ratio);
  return out;
}

// The same on each of the theme's surfaces.
QColor onSurfaces(const QColor& colour, const Theme& theme, qreal ratio) {
  return onEach(colour, {theme.bg, theme.bg2, theme.chip}, ratio);
}

}  // namespace

QColor readableOn(const QColor& colour, const Theme& theme) { return onSurfaces(colour, theme, kTextTarget); }

QColor readableOn(const QColor& colour, std::initializer_list<QColor> backgrounds) {
  return onEach(colour, backgrounds, kTextTarget);
}

QColor visibleOn(const QColor& colour, const Theme& theme) { return onSurfaces(colour, theme, kGraphicTarget); }

QColor visibleOn(const QColor& colour, std::initializer_list<QColor> backgrounds) {
  return onEach(colour, backgrounds, kGraphicTarget);
}

QColor onAccent(const Theme& theme) {
  return contrastRatio(Qt::white, theme.accent) >= kTextTarget ? QColor(Qt::white) : theme.bg;
}

QColor controlOutline(const Theme& theme) { return visibleOn(theme.border, theme); }

}  // namespace kivomar
