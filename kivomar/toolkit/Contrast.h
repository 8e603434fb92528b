// Contrast of colours as the readability rules of the front end measure it (the WCAG relative
// luminance and contrast ratio): text stands 4.5:1 from its background, large text, icons, check
// boxes and the outlines of controls 3:1, and the colours the front end chooses keep a margin of
// 0.2 over those limits. Where a fixed colour (a level, a tag category, a relation kind, the red of
// errors, a colour a dictionary asks for) would not read on a theme's background, it is moved just
// far enough towards black or white, keeping its hue. Pure functions, any thread.
#pragma once

#include <QColor>

#include <initializer_list>

#include "toolkit/Theme.h"

namespace kivomar {

inline constexpr qreal kTextContrast = 4.5;     // text against its own background
inline constexpr qreal kGraphicContrast = 3.0;  // large text, icons, check boxes, control outlines
// What a colour is moved to reach: the limit and a margin over it, so that rounding, antialiasing
// and a fill drawn a shade off never take it below the limit.
inline constexpr qreal kContrastMargin = 0.2;
inline constexpr qreal kTextTarget = kTextContrast + kContrastMargin;
inline constexpr qreal kGraphicTarget = kGraphicContrast + kContrastMargin;
// The text of small chips (10 and 11 points: tags, levels of use, parts of speech): the thin
// strokes of Chinese characters at these sizes seldom cover a whole pixel, so most of each stroke
// is drawn blended with the chip. Their colour reaches more, so that the strokes as drawn (the
// darkest tenth of their pixels) still read `kTextContrast` with the margin. Dark strokes on a
// light chip lose more to the blending than light strokes on a dark one (pixels are blended in
// their sRGB values, not in light), so each has its own target.
inline constexpr qreal kSmallDarkTextTarget = 7.2;   // dark text on a light chip
inline constexpr qreal kSmallLightTextTarget = 5.6;  // light text on a dark chip

// `colour` with its alpha set to `alpha` (0 transparent … 1 opaque).
QColor withAlpha(QColor colour, qreal alpha);
// The relative luminance of the opaque colour `c` (0 black … 1 white).
qreal relativeLuminance(const QColor& c);
// `top` painted over the opaque `bottom`: an opaque colour.
QColor compositeOver(const QColor& top, const QColor& bottom);
// The contrast ratio (1 … 21) of `colour` painted over the opaque `background`.
qreal contrastRatio(const QColor& colour, const QColor& background);

// `colour` painted over `background`, moved towards black or white (whichever stands further from
// the background) just far enough to reach `ratio`; the colour itself when it reaches it already.
QColor withContrast(const QColor& colour, const QColor& background, qreal ratio);
// `fill` moved away from the fixed `text` colour just far enough that `text` reaches `ratio` on it.
QColor fillForText(const QColor& fill, const QColor& text, qreal ratio);

// Small text on `background` (a chip's fill), as `withContrast` moves it: to the target of dark
// text where the background is light, else to that of light text. `smallTextFill` moves a chip's
// fill under the fixed `text` colour likewise.
QColor smallTextOn(const QColor& colour, const QColor& background);
QColor smallTextFill(const QColor& fill, const QColor& text);

// The one rule for fixed colours in a theme: a fixed colour used as text (a level, a relation
// kind, the red of errors and destructive buttons) is moved until it reads `kTextTarget` on each of
// the theme's surfaces, `bg`, `bg2` and `chip` (a pressed control); one used as an icon or a mark
// (a legend's dot, a band) until it stands `kGraphicTarget` from them. Each is the colour itself
// where it reads.
QColor readableOn(const QColor& colour, const Theme& theme);
QColor visibleOn(const QColor& colour, const Theme& theme);
// The same for text on other backgrounds, all light or all dark (the tinted fills of a word's
// capsule, say): moved until it reads `kTextTarget` on each; and for a mark, until it stands
// `kGraphicTarget` from each.
QColor readableOn(const QColor& colour, std::initializer_list<QColor> backgrounds);
QColor visibleOn(const QColor& colour, std::initializer_list<QColor> backgrounds);

// The text on an `accent` fill (active and primary buttons, segments, ticks): white where it
// reads, else the theme's `bg`.
QColor onAccent(const Theme& theme);
// The outline of controls (buttons, fields, check boxes): the theme's `border` moved until it
// stands 3:1 (with the margin) from the theme's surfaces. Separator lines keep `border` itself.
QColor controlOutline(const Theme& theme);

}  // namespace kivomar
