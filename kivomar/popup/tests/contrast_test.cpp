// Every colour pair of the popup's own views, in every theme, at rest, under the pointer and
// chosen: text reads 4.5:1 on its own background, marks (icons, the star of a pinned word, the
// marker of the word shown, outlines) stand 3:1, each with a margin of 0.2. The side column (its
// header, rows, a row under the pointer with its pin and delete buttons, each button under the
// pointer, the pinned star, the marker, the splitter), the toolbar's glyph buttons and the search
// button while searching, the search box's outline and its field, the completions (at rest, under the pointer,
// chosen from the keyboard), and selected text in the entry and in the field.
#include <gtest/gtest.h>

#include "popup/PopupColors.h"
#include "testing/ColourPairs.h"
#include "toolkit/Contrast.h"
#include "toolkit/ControlRules.h"
#include "toolkit/Theme.h"

namespace kivomar::popup {
namespace {

using Pair = testing::ColourPair;

TEST(PopupContrast, EveryStateReadsInEveryTheme) {
  for (const ThemeChoice& choice : themeChoices()) {
    const Theme t = themeNamed(choice.name);
    const QColor star = pinnedStarColor(t);
    const TintColors chosen = chosenCompletion(t);
    const TintColors entry = entrySelection(t);
    const TintColors field = fieldSelection(t);
    const QList<Pair> pairs = {
        // The side column on bg2, a row under the pointer on chip, its button under the pointer on
        // border.
        {"side header and empty note", t.fgDim, t.bg2, kTextContrast},
        {"side word", t.fg, t.bg2, kTextContrast},
        {"side reading and gloss", t.fgDim, t.bg2, kTextContrast},
        {"hovered side word", t.fg, t.chip, kTextContrast},
        {"hovered side reading and gloss", t.fgDim, t.chip, kTextContrast},
        {"pinned star", star, t.bg2, kGraphicContrast},
        {"pinned star, row hovered", star, t.chip, kGraphicContrast},
        {"pinned star, pin hovered", star, t.border, kGraphicContrast},
        {"☆ and ✕, row hovered", t.fgDim, t.chip, kGraphicContrast},
        {"☆ and ✕, button hovered", t.fgDim, t.border, kGraphicContrast},
        {"marker of the word shown", t.accent, t.bg2, kGraphicContrast},
        {"marker of the word shown, hovered", t.accent, t.chip, kGraphicContrast},
        {"splitter under the pointer", t.accent, t.bg2, kGraphicContrast},
        // The toolbar: its glyphs and 固定 (彈出), text that reads as text.
        {"glyph button and 固定", t.fgDim, t.bg2, kTextContrast},
        {"glyph button and 固定 under the pointer or pressed", t.fgDim, t.chip, kTextContrast},
        {"search button while searching", t.accent, t.bg2, kGraphicContrast},
        {"search button while searching, hovered", t.accent, t.chip, kGraphicContrast},
        // The search bar and the completions.
        {"search box outline on the bar", searchBoxBorder(t), t.bg, kGraphicContrast},
        {"search box outline on the box", searchBoxBorder(t), t.bg2, kGraphicContrast},
        {"typed text", t.fg, t.bg2, kTextContrast},
        {"placeholder", t.fgDim, t.bg2, kTextContrast},
        {"completion", t.fg, t.bg2, kTextContrast},
        {"completion's detail", t.fgDim, t.bg2, kTextContrast},
        {"hovered completion", t.fg, t.chip, kTextContrast},
        {"hovered completion's detail", t.fgDim, t.chip, kTextContrast},
        {"chosen completion", chosen.text, chosen.fill, kTextContrast},
        {"chosen completion's detail", chosen.secondary, chosen.fill, kTextContrast},
        // Selected text.
        {"selected entry text", entry.text, entry.fill, kTextContrast},
        {"selected field text", field.text, field.fill, kTextContrast},
    };
    testing::expectPairsRead(pairs, choice.name);
  }
}

// The star keeps its gold where it stands out (the dark themes) and deepens, keeping its hue, on
// the light ones.
TEST(PopupContrast, PinnedStarStaysGold) {
  const QColor gold(242, 176, 30);
  EXPECT_EQ(pinnedStarColor(themeNamed("dark")), gold);
  for (const char* name : {"light", "sepia", "sakura"}) {
    const QColor star = pinnedStarColor(themeNamed(name));
    EXPECT_LT(relativeLuminance(star), relativeLuminance(gold)) << name;
    EXPECT_NEAR(star.hueF(), gold.hueF(), 0.02) << name;
  }
}

}  // namespace
}  // namespace kivomar::popup
