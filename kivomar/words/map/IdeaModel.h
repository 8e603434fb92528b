// The words of the word-relation map ("突發奇想") as the engine sends them, and the small rules that
// every part of the map pane shares: how a word's keys are read, its relation kind, part-of-speech
// label and level, the relation-kinds table with its colours and directions, the legend's filter and
// its test, the width estimates of the layout and the relation text of the detail panel. Pure
// functions (no widget), any thread.
//
// A word (`IdeaWord`) is one node object of the word graph kept exactly as it came: nothing is
// converted when it is stored, and every reader treats a missing key or a value of another type as
// absent. Node keys: "id" (an id beginning "en:" is an English-side word), "ja", "reading", "zh",
// "en", "pos", "jlpt", "cefr", "category"; words of a ring add "why" (the relation to the centre)
// and "via" (the linking word). The detail panel's synthetic words add "lookup".
#pragma once

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include "toolkit/Theme.h"

namespace kivomar::words::idea {

using IdeaWord = QJsonObject;

// The text under `key`, or the empty text when it is missing or not a text.
QString wordText(const IdeaWord& word, const QString& key);
// The text under `key`, or none when it is missing or not a text.
std::optional<QString> wordTextIf(const IdeaWord& word, const QString& key);

// The relation kind of a word: its "why" ("related" when missing or not a text), with "kanji" and
// "zh" both counted as "char".
QString kindOf(const IdeaWord& word);
// The same rule for a raw "why" value.
QString kindOfWhy(const QString& why);

// The word's level in a language mode: "jlpt" for "ja", "cefr" otherwise; none when not a text.
std::optional<QString> levelOf(const IdeaWord& word, const QString& lang);

// The short and long labels of a part-of-speech code: noun 名/名詞, verb 動/動詞, adj 形/形容詞,
// adv 副/副詞, phrase 片/片語; any other code (the empty one included) is its own two labels.
struct PosLabel {
  QString shortLabel;
  QString longLabel;
};
PosLabel posLabel(const QString& pos);

// One row of the relation-kinds table.
struct RelationKind {
  QString kind;
  QString label;
  QString note;
  double sectorAngle;  // radians; 0 right, π/2 down (the view is flipped)
};
// synonym 同義, antonym 反義, related 關聯, hub 同類, char 同字, in this order.
const QList<RelationKind>& relationKinds();
// The row of `kind` ("kanji" and "zh" give "char"'s row), or null.
const RelationKind* relationKind(const QString& kind);
// The order the layout walks the kinds in to group a ring: synonym, hub, char, antonym, related.
const QList<RelationKind>& sectorOrder();
// The colour of a kind: synonym #3FA34D, antonym #D9534F, hub #9A6FD8, related the theme's accent,
// char (and "kanji", "zh") the theme's fgDim; any other kind fgDim. As a mark (a legend's dot, a
// band, a capsule's edge) it is moved until it stands out on the theme's backgrounds; as text (the
// kind labels at the map's edge) until it reads on them (Contrast.h).
QColor kindColor(const QString& kind, const Theme& theme);
QColor kindTextColor(const QString& kind, const Theme& theme);
// The colour of a capsule's readings and meanings for a word of `kind`: the theme's dim text moved
// until it reads on the capsule's fills (tinted by the kind, or the plain background of a seen word).
QColor capsuleSecondaryText(const QString& kind, const Theme& theme);

// The legend's filter. It is active when `why`, `pos` or `level` holds something or `seen` is set.
struct IdeaFilter {
  QSet<QString> why;    // relation kinds: synonym, antonym, related, hub, char
  bool seen = false;    // only words clicked on the map before
  QSet<QString> pos;    // short part-of-speech labels: 名 動 形 副
  QSet<QString> level;  // N5 … N1 in Japanese mode, A1 … C1 in English mode

  bool active() const { return !why.isEmpty() || seen || !pos.isEmpty() || !level.isEmpty(); }
  bool operator==(const IdeaFilter&) const = default;
};

// True when the filter leaves the word out: not drawn, not hit, no link. `seenIds` are the ids of
// the words clicked on the map; `lang` picks the level key.
bool isFilteredOut(const IdeaWord& word, const IdeaFilter& filter, const QSet<QString>& seenIds,
                   const QString& lang);

// The layout's width estimate of a text, in multiples of the font size: 1 for every scalar value
// from U+2E80 up to U+FFF0, 0.3 for a space, 0.58 for anything else.
double emWidth(const QString& text);
// The wider of the primary text and `factor` times the secondary one (the reading drawn as
// furigana); only the primary when the secondary is empty or equal to it.
double labelEmWidth(const QString& primary, const QString& secondary, double factor);

// t × a + (1 − t) × b, component by component in sRGB, opaque.
QColor mixColor(const QColor& a, const QColor& b, double t);

// How a word relates to the centre, as the detail panel's title and the map's tooltips say it.
QString relationText(const IdeaWord& word, const QString& lang);

}  // namespace kivomar::words::idea
