// The pure rules of the themed controls: which colour each part takes in each state, and the size
// arithmetic. No widget here, so the rules are tested with tables; the controls
// (ThemedControls.h) measure their texts and hand the measures in.
//
// Sizes are at a zoom factor: every fixed margin is multiplied by it, while text measures come in
// already measured in the zoomed font.
#pragma once

#include <QColor>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include "toolkit/Theme.h"

namespace kivomar {

// The red of destructive actions (#E05555).
QColor dangerRed();
// The same red as text in `theme` (error lines, the titles of destructive buttons): moved until it
// reads on the theme's backgrounds (`readableOn`, Contrast.h).
QColor errorText(const Theme& theme);
// The highlight of the current word-map tab's icon (#D946EF).
QColor sparkColor();

// What a pill button's look depends on.
struct PillState {
  bool enabled = true;
  bool highlighted = false;  // pressed
  bool hover = false;
  bool active = false;
  bool primary = false;
  bool danger = false;
  bool armed = false;
};

struct ControlColors {
  QColor fill;
  QColor outline;
  QColor title;
};

// The fill of a control lit in the accent (an active or primary button, the chosen segment): the
// accent itself at rest; under the pointer one step away from the title on it (darker under white,
// lighter under a dark title), pressed a second step, each step standing `kLitStep` from the fill
// before, so that a lit control answers the pointer as an outlined one does in every theme while
// its title reads better still.
inline constexpr qreal kLitStep = 1.2;
QColor litFill(const Theme& theme, bool hover, bool pressed);

// The fill, outline and title colours of a pill button; the first rule that applies wins. Titles
// read 4.5:1 on their fill (white on `accent` where it reads, else `bg`; the danger red moved
// where it does not) and resting outlines 3:1 (`controlOutline`, Contrast.h). A lit button is
// filled and outlined with `litFill`; it answers the pointer only while enabled.
ControlColors pillColors(const Theme& theme, const PillState& state);
// A segment: `litFill` when active, `chip` under the pointer or pressed, else `bg`; no disabled
// look. Titles and outlines read as a pill button's do.
ControlColors segmentColors(const Theme& theme, bool active, bool hover, bool pressed = false);

// An item marked in the accent (the page shown in a navigation column, the row chosen in a list,
// selected text): `accent` at `share` over the opaque surface `under`, and the colours of text on
// it. Each is the theme's own (`fg`, `fgDim`, `accent`) where it reads 4.5:1 there with the margin,
// else that colour moved just far enough (`readableOn`, Contrast.h): a tint lightens a dark
// surface and darkens a light one, so secondary and accent text that read on the surface may not.
struct TintColors {
  QColor fill;       // opaque
  QColor text;       // for `fg`
  QColor secondary;  // for `fgDim`
  QColor accent;     // for `accent` as text
};
TintColors accentTint(const Theme& theme, const QColor& under, qreal share);

// A pill button's size around a title of `title` size: each side rounded up, then 26 × 8 more
// with `pill` (fully rounded ends) or 22 × 12 more without, the margins at `zoom`.
QSize pillButtonSize(QSizeF title, bool pill, qreal zoom = 1);
// The corner radius of a pill button `height` high: half the height with `pill`, else 6 at zoom.
qreal pillRadius(qreal height, bool pill, qreal zoom = 1);

// A segmented switch around its buttons' sizes: their widths added, the first one's height, or
// 26 at zoom high without buttons.
QSize segmentsSize(const QList<QSize>& buttons, qreal zoom = 1);

// A menu pill's title: the selected item followed by "  ▾"; only "  ▾" when the index lies outside.
QString menuPillTitle(const QStringList& items, int index);

// A window tab's size: the wider of the name (bold 14) and the note (regular 11) rounded up, plus
// the left margin, icon column, gap and right margin (12 + 22 + 9 + 16); 46 high.
QSize windowTabSize(qreal nameWidth, qreal noteWidth, qreal zoom = 1);

// A window tab's look. Tabs stand on a `bg2` bar: the current tab is filled with `bg`, one under the
// pointer washed with `fg` at 0.07, another not filled (`fill` transparent). Its texts read on what
// is under them, the icon of the current word-map tab in the spark colour stands 3:1 from it.
struct TabColors {
  QColor fill;
  QColor icon;
  QColor name;
  QColor note;
};
TabColors windowTabColors(const Theme& theme, bool current, bool hover, bool spark);

// A search box's outline: colour, line width and the inset of its rounded rectangle.
struct SearchOutline {
  QColor color;
  qreal width;
  qreal inset;
};
SearchOutline searchBoxOutline(const Theme& theme, bool focused, qreal zoom = 1);

}  // namespace kivomar
