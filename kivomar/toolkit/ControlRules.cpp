/*
 * Turns a theme and a control's state into colours, and measured texts into sizes. Fills are
 * settled first, because the text on them is then chosen or moved for contrast against that fill.
 * Lit buttons and segments share one stepped fill. Nothing is kept between calls.
 */
#include "toolkit/ControlRules.h"

#include "toolkit/Contrast.h"

#include <algorithm>
#include <cmath>

namespace kivomar {

QColor dangerRed() { return QColor::fromRgb(0xE0, 0x55, 0x55); }
QColor errorText(const Theme& theme) { return readableOn(dangerRed(), theme); }
QColor sparkColor() { return QColor::fromRgb(0xD9, 0x46, 0xEF); }

namespace {

// `from` with the least share of `towards` over it (in hundredths) that stands `ratio` from `from`.
QColor steppedFrom(const QColor& from, const QColor& towards, qreal ratio) {
  // Shares rise from 1, so the first that passes is the least; each mix is measured already
  // rounded to 8 bits a channel.
  for (int share = 1; share <= 100; ++share) {
    const QColor c = compositeOver(withAlpha(towards, share / 100.0), from);
    if (contrastRatio(c, from) >= ratio) return c;
  }
  // Even the full share can fall short, as when a near-black fill steps towards black.
  return towards;
}

}  // namespace

QColor litFill(const Theme& t, bool hover, bool pressed) {
  if (!hover && !pressed) return t.accent;
  // A title lighter than the accent sends the fill towards black, so their contrast grows with
  // each step.
  const QColor away = relativeLuminance(onAccent(t)) > relativeLuminance(t.accent) ? QColor(Qt::black) : QColor(Qt::white);
  const QColor hovered = steppedFrom(t.accent, away, kLitStep);
  // The second step starts from the hovered fill, so the ratios multiply: 1.2 × 1.2 = 1.44 from
  // the accent, unless black or white comes first.
  return pressed ? steppedFrom(hovered, away, kLitStep) : hovered;
}

ControlColors pillColors(const Theme& t, const PillState& s) {
  ControlColors c;
  const bool lit = s.active || s.primary;
  c.fill = lit ? litFill(t, s.hover && s.enabled, s.highlighted && s.enabled) : s.highlighted ? t.chip : t.bg;

  if (lit) c.outline = c.fill;
  else if (s.armed) c.outline = dangerRed();
  else if (s.hover && s.enabled && s.danger) c.outline = dangerRed();
  else if (s.hover && s.enabled) c.outline = t.accent;
  else c.outline = controlOutline(t);

  if (!s.enabled) {
    c.title = t.fgDim;
    c.title.setAlphaF(0.6f);
  } else if (lit) {
    c.title = onAccent(t);
  } else if (s.armed || (s.hover && s.danger)) {
    // Measured against the fill chosen above, which is `chip` while pressed, so the fill must be
    // set before this.
    c.title = withContrast(dangerRed(), c.fill, kTextTarget);
  } else {
    c.title = t.fg;
  }
  return c;
}

ControlColors segmentColors(const Theme& t, bool active, bool hover, bool pressed) {
  if (active) {
    const QColor fill = litFill(t, hover, pressed);
    return {fill, fill, onAccent(t)};
  }
  return {hover || pressed ? t.chip : t.bg, controlOutline(t), t.fg};
}

TintColors accentTint(const Theme& t, const QColor& under, qreal share) {
  const QColor fill = compositeOver(withAlpha(t.accent, share), under);
  return {fill, readableOn(t.fg, {fill}), readableOn(t.fgDim, {fill}), readableOn(t.accent, {fill})};
}

QSize pillButtonSize(QSizeF title, bool pill, qreal zoom) {
  // Rounded twice, the title and then the sum: a 40.2 × 15.5 pill title at zoom 1.25 gives 41 +
  // 32.5 and 16 + 10, so 74 × 26.
  const qreal w = std::ceil(title.width()) + (pill ? 24 + 2 : 20 + 2) * zoom;
  const qreal h = std::ceil(title.height()) + (pill ? 6 + 2 : 10 + 2) * zoom;
  return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h)));
}

qreal pillRadius(qreal height, bool pill, qreal zoom) { return pill ? height / 2 : 6 * zoom; }

QSize segmentsSize(const QList<QSize>& buttons, qreal zoom) {
  if (buttons.isEmpty()) return QSize(0, static_cast<int>(std::ceil(26 * zoom)));
  int width = 0;
  for (const QSize& b : buttons) width += b.width();
  return QSize(width, buttons.first().height());
}

QString menuPillTitle(const QStringList& items, int index) {
  const QString arrow = QStringLiteral("  ▾");
  if (index < 0 || index >= items.size()) return arrow;
  return items[index] + arrow;
}

QSize windowTabSize(qreal nameWidth, qreal noteWidth, qreal zoom) {
  const qreal w = std::ceil(std::max(nameWidth, noteWidth)) + (12 + 22 + 9 + 16) * zoom;
  return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(46 * zoom)));
}

TabColors windowTabColors(const Theme& t, bool current, bool hover, bool spark) {
  if (current) return {t.bg, spark ? visibleOn(sparkColor(), {t.bg}) : t.fg, t.fg, t.fgDim};
  if (hover) {
    const QColor wash = withAlpha(t.fg, 0.07);
    // The returned wash is translucent, but contrast needs an opaque background, so texts are
    // measured on the blend.
    const QColor under = compositeOver(wash, t.bg2);
    return {wash, readableOn(spark ? t.fgDim : t.fg, {under}), readableOn(t.fg, {under}), readableOn(t.fgDim, {under})};
  }
  return {Qt::transparent, t.fgDim, t.fgDim, t.fgDim};
}

SearchOutline searchBoxOutline(const Theme& t, bool focused, qreal zoom) {
  // The inset is half the line width, so a line centred on the inset rectangle stays inside the
  // box.
  if (focused) return {t.accent, 2 * zoom, 1 * zoom};
  return {controlOutline(t), 1 * zoom, 0.5 * zoom};
}

}  // namespace kivomar
