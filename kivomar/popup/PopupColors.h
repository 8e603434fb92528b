// The popup's colours that the theme does not name: the star of a pinned word in the side column,
// the search box's outline, the completion chosen from the keyboard, and selected text in the
// entry and in the search field. Each reads on what it is drawn on in every theme (Contrast.h). Pure, any thread.
#pragma once

#include <QColor>

#include "toolkit/ControlRules.h"
#include "toolkit/Theme.h"

namespace kivomar::popup {

// The share of `accent` in the fill of the completion chosen from the keyboard (over `bg2`) and
// of selected text (over `bg` in the entry, `bg2` in the search field).
inline constexpr qreal kSuggestChosenTint = 0.28;
inline constexpr qreal kSelectionTint = 0.35;

// The gold of the pinned star (sRGB 242, 176, 30), deepened where it would not stand 3:1 from the
// column (`bg2`), a row under the pointer (`chip`) or the pin button under it (`border`).
QColor pinnedStarColor(const Theme& theme);
// The search box's outline: `accent` at 0.7 over the search bar's `bg`, deepened or lightened
// where it would not stand 3:1 from the bar or from the box's `bg2`.
QColor searchBoxBorder(const Theme& theme);
// The chosen completion's fill and the colours of its word and detail.
TintColors chosenCompletion(const Theme& theme);
// Selected text: the highlight over the entry's background, or over the search box's, and the
// text colours on it.
TintColors entrySelection(const Theme& theme);
TintColors fieldSelection(const Theme& theme);

}  // namespace kivomar::popup
