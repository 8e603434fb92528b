// Keycap rows: a key text shown as keycaps in running text ("按住 [Ctrl] 滾動滑鼠滾輪", "[Ctrl] + [Alt]
// + [J]"), for the usage guide, the setup wizard and the settings window. Each keycap is a chip
// of the entry display, so it sits in a line of text exactly as the popup's chips do.
//
// Main thread only (fonts).
#pragma once

#include <QList>

#include "entry/RichText.h"
#include "services/HotkeyText.h"
#include "toolkit/Theme.h"

namespace kivomar {

// The items as one rich text at font size `size`: a text in the interface font of that size in the
// theme's `fgDim`; a keycap as a chip of its label in the semibold interface font of size − 0.5 in
// `fg`, filled with `fg` at alpha 0.1 and outlined with `fg` at alpha 0.28, corner radius 6,
// padding 7 across and 3 down (so the chip is the label's size + 14 by + 6, raised to whole
// pixels), sunk below the baseline by half its height less half the x-height of the text font.
entry::RichText keycapString(const QList<KeycapItem>& items, const Theme& theme, qreal size);

}  // namespace kivomar
