// Every colour pair of the setup wizard and the usage guide, in every theme, as they paint them:
// text reads 4.5:1 on its own background and marks stand 3:1, each with a margin of 0.2. The
// wizard: its footer's status and error line, the step cards open and closed with their numbers,
// titles and current choices, the tip with its keycap, the sample line with its marked word, and
// the sample popup's chips. The guide: its cards, keycaps, the running badge, the word-map star and
// the footer's error message.
#include <gtest/gtest.h>

#include "entry/Colors.h"
#include "onboarding/OnboardingRules.h"
#include "testing/ColourPairs.h"
#include "toolkit/Contrast.h"
#include "toolkit/ControlRules.h"
#include "toolkit/Theme.h"

namespace kivomar::onboarding {
namespace {

TEST(OnboardingContrast, EveryPairReadsInEveryTheme) {
  for (const ThemeChoice& choice : themeChoices()) {
    const Theme t = themeNamed(choice.name);
    const QColor closedCard = compositeOver(withAlpha(t.fg, 0.04), t.bg);
    const QColor tip = compositeOver(tipFill(t), t.bg2);
    const QColor keycap = compositeOver(withAlpha(t.fg, 0.1), tip);
    const QColor marked = compositeOver(withAlpha(t.accent, 0.28), t.bg);
    const QColor badge = compositeOver(badgeFill(t), t.bg);
    const QColor starFill = compositeOver(withAlpha(entry::kIdeaMagenta, 0.16), t.bg2);
    const QColor previewStarFill = compositeOver(withAlpha(entry::kIdeaMagenta, 0.16), t.bg);
    const QList<testing::ColourPair> pairs = {
        // The wizard.
        {"footer status", t.fgDim, t.bg2, kTextContrast},
        {"footer error", errorText(t), t.bg2, kTextContrast},
        {"error line in an open card", errorText(t), t.bg2, kTextContrast},
        {"open step's number", onAccent(t), t.accent, kTextContrast},
        {"closed step's number", t.fgDim, t.chip, kTextContrast},
        {"closed card's title", t.fg, closedCard, kTextContrast},
        {"closed card's choice", t.fgDim, closedCard, kTextContrast},
        {"open card's choice", t.fgDim, t.bg2, kTextContrast},
        {"tip", tipText(t), tip, kTextContrast},
        {"tip's keycap", t.fg, keycap, kTextContrast},
        {"sample line", t.fgDim, t.bg, kTextContrast},
        {"sample's marked word", t.fg, marked, kTextContrast},
        {"sample popup's level chip", Qt::white, entry::levelChipFill(QStringLiteral("N5")), kTextContrast},
        {"sample popup's frequency chip", t.freqFg, t.freq, kTextContrast},
        {"sample popup's star", entry::ideaStarColor(t.bg), previewStarFill, kGraphicContrast},
        // The guide.
        {"card title", t.fg, t.bg2, kTextContrast},
        {"card text", t.fgDim, t.bg2, kTextContrast},
        {"keycap", t.fg, t.bg2, kTextContrast},
        {"running badge", badgeText(t), badge, kTextContrast},
        {"word-map star", entry::ideaStarColor(t.bg2), starFill, kGraphicContrast},
        {"footer message", errorText(t), t.bg, kTextContrast},
        {"footer message on the bar", errorText(t), t.bg2, kTextContrast},
    };
    testing::expectPairsRead(pairs, choice.name);
  }
}

}  // namespace
}  // namespace kivomar::onboarding
