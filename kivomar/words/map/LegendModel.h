// What the word map's legend shows and what its chips do, apart from its widgets: from a map, the
// language mode and the filter, the chips for the relation kinds, the "seen" state, four parts of
// speech and the five levels of the language, each with its caption, tool tip, on state and
// dimmed state, and the hint line under them. The legend bar (Legend.h) draws this; the pane rebuilds it
// whenever a map is shown and after every chip press. Pure (no widget), any thread.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "words/map/IdeaModel.h"

namespace kivomar::words::idea {

enum class LegendGroup { Relation, Seen, Pos, Level };

struct LegendChip {
  LegendGroup group = LegendGroup::Relation;
  QString value;    // the kind, short label or level the chip stands for (empty for "seen")
  QString caption;  // the text after the dot, or the text of the chip
  QString toolTip;
  bool on = false;       // selected in the filter
  bool present = false;  // some word of the map has the value (always true for "seen")
  // Neither on the map nor selected, or passed over by another filter: drawn hollow (its dot or
  // chip outlined) with dim text, every part still readable, rather than faded.
  bool dimmed = false;
  // Neither on the map nor selected: a press does nothing.
  bool absent() const { return !present && !on; }
  bool operator==(const LegendChip&) const = default;
};

struct LegendContent {
  QList<LegendChip> relations;  // synonym, antonym, related, hub, and char only when the map has it
  LegendChip seen;
  QList<LegendChip> pos;        // 名 動 形 副
  QString levelTitle;           // "難度"
  QString levelToolTip;         // what JLPT or CEFR levels are
  QList<LegendChip> levels;     // N5 … N1 or A1 … C1
  bool showReset = false;       // "全部顯示", while the filter is active
  QString hint;
};

// The levels of a language mode: N5 … N1 for "ja", A1 … C1 otherwise.
const QStringList& legendLevels(const QString& lang);
// The part-of-speech labels that have a chip: 名 動 形 副.
const QStringList& legendPosLabels();

// The values the map's ring words have: their kinds, short part-of-speech labels (the empty text for
// a word without "pos") and levels of the language mode.
struct LegendPresence {
  QSet<QString> kinds;
  QSet<QString> labels;
  QSet<QString> levels;
};
LegendPresence legendPresence(const QJsonObject& map, const QString& lang);

// Drops "char" from the filter's kinds when the map has no such word; returns whether it did.
bool dropAbsentChar(IdeaFilter& filter, const LegendPresence& presence);

// The legend for a map (after `dropAbsentChar`); `leftOut` words of it the view had no room for are
// counted in the hint, which blames the window only where a larger one would show them
// (`windowTooSmall`).
LegendContent legendContent(const QJsonObject& map, const QString& lang, const IdeaFilter& filter, int leftOut = 0,
                            bool windowTooSmall = false);

// A press on a chip: a relation, part-of-speech or level chip toggles its value when the value is
// on the map or selected, and does nothing otherwise; the seen chip toggles `seen`. Returns whether
// the filter changed.
bool pressLegendChip(IdeaFilter& filter, const LegendChip& chip);
// "全部顯示": every selection cleared.
void resetFilter(IdeaFilter& filter);

}  // namespace kivomar::words::idea
