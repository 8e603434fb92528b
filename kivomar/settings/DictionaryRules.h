// The texts and the order arithmetic of the dictionaries page. A dictionary row of
// "list_dictionaries" is {"id", "title", "revision", "description", "enabled", "priority",
// "termCount", "kanjiCount"}; a key that is missing or of another type counts as absent. Pure;
// any thread.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

namespace kivomar::settings {

qint64 dictionaryId(const QJsonObject& row);  // 0 when absent
bool dictionaryEnabled(const QJsonObject& row);  // true when absent

// Texts from a dictionary's index.json are shown as `visibleText` makes them (control characters
// as "�", direction controls left out), and bounded: a revision at kMaxRevisionShown
// characters, a tool tip at kMaxToolTipCharacters, each cut with "…".
inline constexpr qsizetype kMaxRevisionShown = 64;

// The title as shown ("" when absent).
QString dictionaryTitle(const QJsonObject& row);
// The detail line: "267,379 詞條", " / 6,355 漢字" when there are kanji, then an ideographic
// space and "rev " with the revision when there is one; the counts grouped by `locale`.
QString dictionaryDetail(const QJsonObject& row, const QLocale& locale);
// The title's tool tip: the description when it is text, else the title.
QString dictionaryTooltip(const QJsonObject& row);

// The ids of `rows`, top first, after moving the row at `index` up (`down` false) or down; none
// when the move would leave the list.
std::optional<QList<qint64>> movedOrder(const QList<QJsonObject>& rows, int index, bool down);

// The status after an import: "已匯入「title」:N 詞條" and "、K 漢字" when K > 0, the counts
// as plain integers.
QString importResultText(const QJsonObject& summary);
// The status for an "import-progress" payload: the shipped dictionaries' import names its
// dictionary ("正在匯入內附字典「title」… done/total"), an import started on the page does not
// ("匯入中… done/total").
QString importProgressText(const QJsonObject& payload);

}  // namespace kivomar::settings
