// Every colour pair of the words window and the word map, in every theme, as its views choose it:
// text reads 4.5:1 on its own background, marks (a legend's dot, a folder icon, a control's
// outline) stand 3:1, each with a margin of 0.2. The pairs are taken from the rules the views
// paint with: the history rows (words, readings, meanings, counts, times, level badges, the 刪除
// and 復原 buttons, the folder icon, the folder menu's error line), at rest and on the tint of the
// word whose detail is open; the rings (words and their readings and senses on their tinted
// capsules at rest, hovered and selected, chips, the legend's dots, the note on words left out,
// the centre disc); and the word map (capsule lines of every relation kind, also seen words on the
// plain background, corner chips, the kind labels over their bands, the legend's captions at rest
// and selected, dots and level chips at full strength and dimmed, its hint, the trail, the centre
// disc, and the search results at rest and highlighted).
#include <gtest/gtest.h>

#include <QList>
#include <QString>

#include "entry/Colors.h"
#include "testing/ColourPairs.h"
#include "toolkit/Contrast.h"
#include "toolkit/ControlRules.h"
#include "toolkit/Theme.h"
#include "words/HistoryList.h"
#include "words/RingsView.h"
#include "words/map/IdeaModel.h"
#include "words/map/ResultsRules.h"

namespace kivomar::words {
namespace {

using testing::ColourPair;
using Pair = ColourPair;

const QStringList kLevels{"N5", "N4", "N3", "N2", "N1", "A1", "A2", "B1", "B2", "C1", "C2"};

QList<Pair> historyPairs(const Theme& t) {
  QList<Pair> pairs{
      {"word", t.fg, t.bg, kTextContrast},
      {"reading", t.fgDim, t.bg, kTextContrast},
      {"count of one", t.fgDim, t.bg, kTextContrast},
      {"count", t.accent, t.bg, kTextContrast},
      {"day title", t.fgDim, t.bg, kTextContrast},
      {"刪除", errorText(t), t.bg2, kTextContrast},
      {"復原", t.fg, t.bg2, kTextContrast},
      {"row button outline", controlOutline(t), t.bg, kGraphicContrast},
      {"folder icon, in folders", t.accent, t.bg2, kGraphicContrast},
      {"folder icon, in none", t.fgDim, t.bg2, kGraphicContrast},
      {"folder menu error", errorText(t), t.bg, kTextContrast},
      {"status line", t.fgDim, t.bg, kTextContrast},
  };
  for (const QString& level : kLevels) pairs.push_back({"badge " + level, Qt::white, entry::levelChipFill(level), kTextContrast});
  // The row of the word whose detail is open, on its accent tint.
  const TintColors picked = accentTint(t, t.bg, kPickedRowTint);
  pairs += {
      {"picked word and gloss", picked.text, picked.fill, kTextContrast},
      {"picked reading, count of one and time", picked.secondary, picked.fill, kTextContrast},
      {"picked count", picked.accent, picked.fill, kTextContrast},
      {"picked row's bar", t.accent, picked.fill, kGraphicContrast},
  };
  return pairs;
}

QList<Pair> ringsPairs(const Theme& t) {
  QList<Pair> pairs{
      {"count chip", t.accent, t.bg2, kTextContrast},
      {"note on words left out", t.fgDim, t.bg, kTextContrast},
      {"centre word", t.fg, t.bg2, kTextContrast},
      {"centre time", t.fgDim, t.bg2, kTextContrast},
      {"bar caption", t.fgDim, t.bg2, kTextContrast},
  };
  for (const QString& lang : {QStringLiteral("ja"), QStringLiteral("en"), QStringLiteral("kanji")}) {
    const QColor tint = RingsView::langColor(lang, t);
    pairs.push_back({"legend dot " + lang, tint, t.bg2, kGraphicContrast});
    for (const qreal share : {0.12, 0.22, 0.26}) {
      const QColor fill = RingsView::mixColor(tint, t.bg2, share);
      const QString where = QStringLiteral(" on a %1 capsule at %2").arg(lang).arg(share);
      pairs.push_back({"word" + where, t.fg, fill, kTextContrast});
      pairs.push_back({"reading and sense" + where, RingsView::secondaryText(lang, t), fill, kTextContrast});
    }
  }
  for (const QString& level : kLevels) pairs.push_back({"level chip " + level, Qt::white, entry::levelChipFill(level), kTextContrast});
  return pairs;
}

QList<Pair> mapPairs(const Theme& t) {
  using namespace idea;
  QList<Pair> pairs{
      {"part-of-speech chip", t.fgDim, t.bg2, kTextContrast},
      {"chip outline", controlOutline(t), t.bg, kGraphicContrast},
      {"centre word", t.fg, t.bg2, kTextContrast},
      {"centre meaning", t.fgDim, t.bg2, kTextContrast},
      {"legend caption", t.fg, t.bg2, kTextContrast},
      {"legend caption, dimmed", t.fgDim, t.bg2, kTextContrast},
      {"legend caption, selected", t.fg, t.chip, kTextContrast},
      {"legend caption, dimmed and selected", t.fgDim, t.chip, kTextContrast},
      {"legend hint", t.fgDim, t.bg2, kTextContrast},
      {"seen dot", controlOutline(t), t.bg2, kGraphicContrast},
      {"trail word", t.accent, t.bg2, kTextContrast},
      {"trail centre", t.fg, t.bg2, kTextContrast},
      {"results row", t.fg, t.bg2, kTextContrast},
      {"results reading, English and Chinese", t.fgDim, t.bg2, kTextContrast},
      {"results note", t.fgDim, t.bg2, kTextContrast},
  };
  // The results row highlighted from the keyboard or under the pointer.
  const TintColors lit = accentTint(t, t.bg2, kResultsRowTint);
  pairs += {
      {"highlighted results word", lit.text, lit.fill, kTextContrast},
      {"highlighted results reading, English and Chinese", lit.secondary, lit.fill, kTextContrast},
  };
  for (const char* kind : {"synonym", "antonym", "related", "hub", "char", "unlisted"}) {
    const QColor tint = kindColor(kind, t);
    // The label stands over its band (the kind's colour at 0.09 on the background).
    pairs.push_back({QString("kind label ") + kind, kindTextColor(kind, t), compositeOver(withAlpha(tint, 0.09), t.bg),
                     kTextContrast});
    pairs.push_back({QString("legend dot ") + kind, tint, t.bg2, kGraphicContrast});
    pairs.push_back({QString("legend dot ") + kind + ", selected", tint, t.chip, kGraphicContrast});
    for (const auto& [name, fill] : {std::pair{"resting", mixColor(tint, t.bg2, 0.12)},
                                     std::pair{"hovered", mixColor(tint, t.bg2, 0.22)},
                                     std::pair{"selected", mixColor(tint, t.bg2, 0.26)}, std::pair{"seen", t.bg}}) {
      const QString where = QString(" on a %1 %2 capsule").arg(name, kind);
      pairs.push_back({"word" + where, t.fg, fill, kTextContrast});
      pairs.push_back({"reading and meaning" + where, capsuleSecondaryText(kind, t), fill, kTextContrast});
    }
  }
  for (const QString& level : kLevels) {
    pairs.push_back({"level chip " + level, Qt::white, entry::levelChipFill(level), kTextContrast});
    pairs.push_back({"dimmed level " + level, readableOn(entry::levelColor(level), t), t.bg2, kTextContrast});
    pairs.push_back({"dimmed level outline " + level, visibleOn(entry::levelColor(level), t), t.bg2, kGraphicContrast});
  }
  return pairs;
}

TEST(WordsContrast, EveryPairReadsInEveryTheme) {
  for (const ThemeChoice& choice : themeChoices()) {
    const Theme theme = themeNamed(choice.name);
    testing::expectPairsRead(historyPairs(theme), choice.name + " history");
    testing::expectPairsRead(ringsPairs(theme), choice.name + " rings");
    testing::expectPairsRead(mapPairs(theme), choice.name + " map");
    EXPECT_GT(historyPairs(theme).size() + ringsPairs(theme).size() + mapPairs(theme).size(), 150);
  }
}

// The fixed colours keep their hue where they must move: a kind's label is its own colour, deeper
// or lighter, not another.
TEST(WordsContrast, MovedColoursKeepTheirHue) {
  for (const ThemeChoice& choice : themeChoices()) {
    const Theme theme = themeNamed(choice.name);
    for (const QString& kind : {QStringLiteral("synonym"), QStringLiteral("antonym"), QStringLiteral("hub")}) {
      const QColor label = idea::kindTextColor(kind, theme);
      const QColor dot = idea::kindColor(kind, theme);
      const QColor table = kind == "synonym" ? QColor(63, 163, 77) : kind == "antonym" ? QColor(217, 83, 79) : QColor(154, 111, 216);
      EXPECT_NEAR(label.hueF(), table.hueF(), 0.03) << choice.name.toStdString() << " " << kind.toStdString();
      EXPECT_NEAR(dot.hueF(), table.hueF(), 0.03) << choice.name.toStdString() << " " << kind.toStdString();
    }
  }
}

}  // namespace
}  // namespace kivomar::words
