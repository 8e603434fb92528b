/*
 * Derives colours from the theme passed in, keeping no state: marks are checked against their
 * backgrounds, fills are accent tints.
 */
#include "popup/PopupColors.h"

#include "toolkit/Contrast.h"

namespace kivomar::popup {

QColor pinnedStarColor(const Theme& theme) {
  return visibleOn(QColor(242, 176, 30), {theme.bg2, theme.chip, theme.border});
}

// Flattened over `bg` first, so contrast is judged on the blended colour.
QColor searchBoxBorder(const Theme& theme) {
  return visibleOn(compositeOver(withAlpha(theme.accent, 0.7), theme.bg), {theme.bg, theme.bg2});
}

TintColors chosenCompletion(const Theme& theme) { return accentTint(theme, theme.bg2, kSuggestChosenTint); }

TintColors entrySelection(const Theme& theme) { return accentTint(theme, theme.bg, kSelectionTint); }

// Based on `bg2` because the field's own base is transparent and the box shows through.
TintColors fieldSelection(const Theme& theme) { return accentTint(theme, theme.bg2, kSelectionTint); }

}  // namespace kivomar::popup
