// The rules of the history pane that need no widget: the key that identifies a word across
// reloads, the order of the list, the day groups and their titles, which words deleted in this
// window stay listed, the texts of the empty list, the summary note and the time texts, and the
// width of the detail panel.
//
// A history word is the engine's JSON object as "list_history" lists it; every key may be
// missing, and each rule says what a missing key counts as. Times are Unix seconds shown in the
// local time zone; "now" is a parameter so that tests fix it. Pure functions; main thread or any.
#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace kivomar::words {

// ---- Reading JSON values

// A text value, or the empty text for anything else.
QString textOf(const QJsonValue& value);
// A number read as a whole number (a fraction is cut towards zero), or `fallback` for anything
// else or a number outside the signed 64-bit range.
qint64 integerOf(const QJsonValue& value, qint64 fallback = 0);
// The plain text form of a value: a text unchanged, a whole number in decimal, another number in
// its shortest form, true and false as "true" and "false", null and a missing value as the empty
// text, lists and objects as compact JSON.
QString plainTextOf(const QJsonValue& value);
// The elements of an array that are objects (none for anything else).
QList<QJsonObject> objectsOf(const QJsonValue& value);

// ---- Rows

// The key of a word: its "lang", "word" and "reading" in plain text form, joined by U+0000.
QString rowKey(const QJsonObject& item);

// True when `a` goes before `b`: by count (descending) when `byCount` and the counts differ,
// otherwise by the last lookup (descending). The engine lists in the same order.
bool listOrder(const QJsonObject& a, const QJsonObject& b, bool byCount);

// The title of the day of `time`, seen at `now`: "今天", "昨天", or the date with its weekday
// ("3 月 5 日（三）"), with the year in front when it is not the current year.
QString dayLabel(qint64 time, const QDateTime& now);

// One row of the list: a day title or a history word.
struct HistoryRow {
  enum class Kind { Day, Item };
  Kind kind = Kind::Item;
  QString day;
  QJsonObject item;

  static HistoryRow dayRow(QString title) { return {Kind::Day, std::move(title), {}}; }
  static HistoryRow itemRow(QJsonObject item) { return {Kind::Item, {}, std::move(item)}; }
  bool isDay() const { return kind == Kind::Day; }
};

// The rows of `items` in their order: sorted by count they are all words; otherwise each run of
// words with the same day title follows a row with that title.
QList<HistoryRow> buildRows(const QList<QJsonObject>& items, bool byCount, const QDateTime& now);

// The filters of the pane, as the request of a reload states them.
struct HistoryFilter {
  QString query;                 // as typed
  QString lang;                  // "", "ja", "en" or "kanji"
  bool byCount = false;
  std::optional<qint64> folder;  // none: every word
};

// Whether a word deleted in this window still matches the filters: the selected folder holds it,
// its language is the selected one, and the trimmed, lower-cased query is part of its word,
// reading or gloss (lower-cased).
bool deletedWordMatches(const QJsonObject& item, const HistoryFilter& filter);

// The engine's words with the matching deleted words merged in where the engine would list them
// (a stable sort; the engine's words first among equals).
QList<QJsonObject> mergeDeletedWords(QList<QJsonObject> items, const QList<QJsonObject>& deleted,
                                     const HistoryFilter& filter);

// The words of the rings view: without the deleted ones, newest first (stable).
QList<QJsonObject> ringsWords(const QList<QJsonObject>& items);

// The texts of an empty list (title and body) and the rings view's empty text.
struct EmptyTexts {
  QString title;
  QString body;
};
EmptyTexts emptyListTexts(const HistoryFilter& filter);
QString ringsEmptyText(const HistoryFilter& filter);

// The words window's summary: "1,234 個單字 · 共查詢 5,678 次" in the default locale's digits; the
// empty text for fewer than one word.
QString summaryNote(qint64 words, qint64 lookups);

// A number in the default locale with its grouping separators ("1,234").
QString groupedNumber(qint64 number);

// ---- Times

// "yyyy-MM-dd HH:mm" in the local time zone.
QString dateTimeText(qint64 time);
// The time of a row: "HH:mm", or "M/d HH:mm" when sorted by count and the time is not today.
QString rowTimeText(qint64 time, bool byCount, const QDateTime& now);

// ---- Folders

// The "name" of the folder with `id` among `folders`, or the empty text.
QString folderName(const QList<QJsonObject>& folders, qint64 id);
// The ids of a word's "folders" (an array of numbers; missing: none).
QList<qint64> folderIdsOf(const QJsonObject& item);
// The tool tip of a row's folder button.
QString folderButtonToolTip(const QJsonObject& item, const QList<QJsonObject>& folders);
// The tool tip of a row: the first and latest lookups and, when recorded, where it was read.
QString rowToolTip(const QJsonObject& item);

// ---- The detail panel

// The width of the detail panel in a window whose content is `windowWidth` wide when the header
// needs `reserved`: the user's stored width (when above 0) or 0.4 × the window within 300 … 440,
// never below 260, and never leaving less than `reserved` for the list unless that goes below 260.
qreal detailPanelWidth(qreal windowWidth, qreal reserved, qreal storedWidth);
// The panel width while the splitter is dragged to `x` in a root `rootWidth` wide.
qreal draggedPanelWidth(qreal x, qreal rootWidth, qreal windowWidth, qreal reserved);

// The language labels: "ja" 日文, "en" 英文, "kanji" 漢字; any other code unchanged.
QString languageLabel(const QString& code);

}  // namespace kivomar::words
