// A Qt palette in the colours of a theme, for the plain Qt widgets of a themed window (labels,
// check boxes, text fields, scroll bars, system buttons): the window and its fields on `bg`,
// buttons on `bg2`, text in `fg`, secondary and disabled text in `fgDim`, selections and links in
// `accent`, frames from `border`. The themed controls keep drawing from the theme itself.
#pragma once

#include <QPalette>

#include "toolkit/Theme.h"

namespace kivomar {

QPalette themePalette(const Theme& theme);

}  // namespace kivomar
