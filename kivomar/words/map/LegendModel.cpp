/*
 * Turns a map's JSON and the current filter into the legend's chips and hint, and applies a chip
 * press back to that filter. `legendContent` first gathers what the rings hold with
 * `legendPresence`, then `makeChip` sets the state of each chip by one rule. A press is judged by
 * the chip as it was built, so the content has to be made again after the map or the filter
 * changes.
 */
#include "words/map/LegendModel.h"

#include <QJsonArray>
#include <QJsonValue>

namespace kivomar::words::idea {
namespace {

const QString kToggleTip = QStringLiteral("點一下只顯示這一類，再點一下取消");
const QString kAbsentTip = QStringLiteral("這張圖上沒有這一類的字");

LegendChip makeChip(LegendGroup group, const QString& value, const QString& caption, bool present, bool on,
                    bool filterActive) {
  LegendChip chip;
  chip.group = group;
  chip.value = value;
  chip.caption = caption;
  chip.present = present;
  chip.on = on;
  // A chip that is on stays bright even when its kind is absent. With N3 on, a present N5 is
  // dimmed because it is off, while N3 keeps its colour on a map without N3 words.
  chip.dimmed = (!present && !on) || (filterActive && !on);
  chip.toolTip = present ? kToggleTip : kAbsentTip;
  return chip;
}

// Null for Seen, which is a plain flag in the filter and has no set of values.
QSet<QString>* filterSet(IdeaFilter& filter, LegendGroup group) {
  switch (group) {
    case LegendGroup::Relation:
      return &filter.why;
    case LegendGroup::Pos:
      return &filter.pos;
    case LegendGroup::Level:
      return &filter.level;
    case LegendGroup::Seen:
      break;
  }
  return nullptr;
}

}  // namespace

const QStringList& legendLevels(const QString& lang) {
  static const QStringList japanese{QStringLiteral("N5"), QStringLiteral("N4"), QStringLiteral("N3"),
                                    QStringLiteral("N2"), QStringLiteral("N1")};
  static const QStringList english{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("B1"),
                                   QStringLiteral("B2"), QStringLiteral("C1")};
  // Any language other than "ja" gets the English levels.
  return lang == QLatin1String("ja") ? japanese : english;
}

const QStringList& legendPosLabels() {
  static const QStringList labels{QStringLiteral("名"), QStringLiteral("動"), QStringLiteral("形"), QStringLiteral("副")};
  return labels;
}

// Only the rings are read. A map without them yields empty sets, which makes the chips count as
// absent.
LegendPresence legendPresence(const QJsonObject& map, const QString& lang) {
  LegendPresence presence;
  for (const QJsonValue& ring : map.value(QStringLiteral("rings")).toArray()) {
    for (const QJsonValue& value : ring.toArray()) {
      const IdeaWord word = value.toObject();
      presence.kinds.insert(kindOf(word));
      presence.labels.insert(posLabel(wordText(word, QStringLiteral("pos"))).shortLabel);
      if (const auto level = levelOf(word, lang)) presence.levels.insert(*level);
    }
  }
  return presence;
}

// `legendContent` leaves out the "char" chip when the map has no such word, so a selection left
// from an earlier map would have no chip to undo it. True only when the filter changed.
bool dropAbsentChar(IdeaFilter& filter, const LegendPresence& presence) {
  if (presence.kinds.contains(QStringLiteral("char"))) return false;
  return filter.why.remove(QStringLiteral("char"));
}

LegendContent legendContent(const QJsonObject& map, const QString& lang, const IdeaFilter& filter, int leftOut,
                            bool windowTooSmall) {
  const bool japanese = lang == QLatin1String("ja");
  const LegendPresence presence = legendPresence(map, lang);
  // One flag for all groups, so a choice in one group also dims the chips that are off in the
  // others.
  const bool active = filter.active();
  LegendContent content;

  for (const RelationKind& row : relationKinds()) {
    const bool present = presence.kinds.contains(row.kind);
    if (row.kind == QLatin1String("char") && !present) continue;
    LegendChip chip = makeChip(LegendGroup::Relation, row.kind, row.label, present, filter.why.contains(row.kind), active);
    const QString note = row.kind == QLatin1String("char") && !japanese
                             ? QStringLiteral("對應的日文詞共用一個漢字，或中文共用一個字")
                             : row.note;
    chip.toolTip = note + QLatin1Char('\n') + chip.toolTip;
    content.relations.push_back(chip);
  }

  // Passed as present whatever the map holds.
  content.seen = makeChip(LegendGroup::Seen, QString(), QStringLiteral("點過"), true, filter.seen, active);
  content.seen.toolTip = QStringLiteral("在突發奇想裡點過的字會變淡\n") + kToggleTip;

  for (const QString& label : legendPosLabels()) {
    content.pos.push_back(
        makeChip(LegendGroup::Pos, label, label, presence.labels.contains(label), filter.pos.contains(label), active));
  }

  content.levelTitle = QStringLiteral("難度");
  content.levelToolTip = japanese ? QStringLiteral("JLPT 級別（日本語能力試驗）：N5 最基礎，N1 最難")
                                  : QStringLiteral("CEFR 級別（歐洲語言共同參考架構）：英文字的難易程度，A1 最基礎，C1 最難");
  for (const QString& level : legendLevels(lang)) {
    content.levels.push_back(makeChip(LegendGroup::Level, level, level, presence.levels.contains(level),
                                      filter.level.contains(level), active));
  }

  content.showReset = active;
  content.hint = QStringLiteral("越靠近中心關係越近 · 同類的字排在一起");
  const QJsonValue more = map.value(QStringLiteral("more"));
  if (more.isDouble() && more.toDouble() >= 1) {
    // Fifteen digits keep a large count whole: the default six would print 1234567 as 1.23457e+06.
    content.hint += QStringLiteral(" · 另有 ") + QString::number(more.toDouble(), 'g', 15) + QStringLiteral(" 個較遠的字");
  }
  if (leftOut > 0) {
    // The leading " · " is where the bar may wrap the hint.
    content.hint += QStringLiteral(" · ") + (windowTooSmall ? QStringLiteral("視窗太小，") : QString()) +
                    QString::number(leftOut) + QStringLiteral(" 個字沒有畫出");
  }
  return content;
}

bool pressLegendChip(IdeaFilter& filter, const LegendChip& chip) {
  if (chip.group == LegendGroup::Seen) {
    filter.seen = !filter.seen;
    return true;
  }
  QSet<QString>* set = filterSet(filter, chip.group);
  if (!set) return false;
  const bool selected = set->contains(chip.value);
  // An absent chip can't be switched on, but one still selected from another map can be switched
  // off.
  if (!chip.present && !selected) return false;
  if (selected) {
    set->remove(chip.value);
  } else {
    set->insert(chip.value);
  }
  return true;
}

void resetFilter(IdeaFilter& filter) { filter = IdeaFilter{}; }

}  // namespace kivomar::words::idea
