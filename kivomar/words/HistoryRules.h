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
#include <QStringList>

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
// The text member `key` of a word item.
inline QString itemText(const QJsonObject& item, const char* key) { return textOf(item.value(QLatin1String(key))); }
// How many times a word item was looked up: its "count", 1 when it has none.
inline qint64 itemCount(const QJsonObject& item) { return integerOf(item.value(QLatin1String("count")), 1); }

// How long a button that deletes stays armed for the confirming second click (milliseconds).
inline constexpr int kArmedMs = 3000;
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

// The most words "list_history" lists; a longer history is cut to the newest (or most looked-up).
inline constexpr qint64 kHistoryListLimit = 5000;

// The words a list of `listed` words leaves out of a history of `words`: none when the list is
// shorter than the engine's limit; the rest of the history without a filter; -1 (some, how many
// unknown) when a filter is set.
std::optional<qint64> wordsLeftOut(qint64 listed, qint64 words, const HistoryFilter& filter);

// The words window's summary: "1,234 個單字 · 共查詢 5,678 次" in the default locale's digits; the
// empty text for fewer than one word. A list that leaves words out says so: " · 只列出最近的 5,000
// 個" (sorted by count: "查詢次數最多的").
QString summaryNote(qint64 words, qint64 lookups, std::optional<qint64> leftOut = std::nullopt, bool byCount = false);
// The rings' count: "共 1,234 個字", and the words left out: "（另有 1,048 個較早的字沒有畫出）", or
// "（較早的字沒有畫出）" when their number is unknown.
QString ringsCountText(qint64 shown, std::optional<qint64> leftOut);
// A caption in the pieces a row of captions may wrap between: after "· " and "；", before "（".
// A narrow bar then puts the rest on the next line instead of breaking the caption anywhere.
QStringList wrapPieces(const QString& text);

// A number in the default locale with its grouping separators ("1,234").
QString groupedNumber(qint64 number);

// ---- The columns of a word's row

// What a row has to share, in pixels at the list's zoom: the width inside the row's margins, the
// buttons at its right end with their gaps, the gap between columns, the natural widths of the
// word's head (word, reading, level badge), of its count ("×3") and of its time, and the least
// width that keeps a meaning readable.
struct RowWidths {
  int available = 0;
  int buttons = 0;
  int gap = 0;
  int timeGap = 0;  // between the count and the time (8 points)
  int head = 0;
  int count = 0;
  int time = 0;
  int glossLeast = 0;
  int headColumn = 0;   // the head's column where the row is wide (230 points)
  int countColumn = 0;  // the count and time's column there (110 points)
  int headLeast = 0;    // the head gives way down to this (it ends in "…" below its natural width)
};
// How the row shares it. Wide rows keep the fixed columns (head 230, count and time 110, the
// meaning the rest); narrower ones give the meaning its readable least width first by dropping the
// time, then by narrowing the head; rows too narrow even for that (`twoLines`) set the meaning on a
// second line under the head.
struct RowColumns {
  int head = 0;
  int gloss = 0;
  int count = 0;  // the count and, when `time` is not 0, the time after it
  int time = 0;
  bool twoLines = false;
};
RowColumns rowColumns(const RowWidths& widths);
// Whether rows of `available` width (inside their margins) set the meaning on a second line: when
// the meaning, a short head (`headLeast`), a count and the buttons cannot share one line.
bool rowsTakeTwoLines(int available, int buttons, int gap, int headLeast, int count, int glossLeast);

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

// The detail panel is never narrower than this (points) where the window holds it beside the list.
inline constexpr qreal kLeastPanelWidth = 260;
// Nor than this in a window that does not (a large zoom on a small screen).
inline constexpr qreal kNarrowestPanel = 150;
// The least width of the detail panel in a window `windowWidth` wide whose list needs `listLine`
// for rows on one line: 260, or, in a window too narrow for both, what the list leaves (the words
// come first), down to 150.
qreal leastPanelWidth(qreal windowWidth, qreal listLine);
// Whether a window `windowWidth` wide holds the list at the width the header needs (`reserved`)
// beside a panel of the least width. A narrower window keeps the panel closed until a word is
// chosen (no placeholder beside the list) and gives it a close button, so that the list has the
// whole width whenever no entry is shown.
bool panelBesideList(qreal windowWidth, qreal reserved);
// The width of the detail panel in a window whose content is `windowWidth` wide when the header
// needs `reserved`: the user's stored width (when above 0) or 0.4 × the window within 300 … 440,
// never below 260, and never leaving less than `reserved` for the list unless that goes below 260.
// Without a stored width, an entry that needs only `entryWidth` (above 0; its widest line laid out
// in that room) gets a panel as wide as it needs, never below 260: a three-line entry leaves the
// rest of the window to the list. A window too narrow for both gives a `least` below 260
// (`leastPanelWidth`), which then stands for 260 here.
qreal detailPanelWidth(qreal windowWidth, qreal reserved, qreal storedWidth, qreal entryWidth = 0,
                       qreal least = kLeastPanelWidth);
// The panel width while the splitter is dragged to `x` in a root `rootWidth` wide.
qreal draggedPanelWidth(qreal x, qreal rootWidth, qreal windowWidth, qreal reserved, qreal least = kLeastPanelWidth);

// ---- The header

// The title of the button of the header's folded controls: "更多 ▾", or the language (its label,
// empty for every language) and the order chosen among them other than 最近查詢 ("日文 · 查詢次數
// ▾"), so that the header says how the list is filtered while they are folded; "收起 ▴" while they
// are open.
QString foldedControlsTitle(const QString& language, bool byCount, bool open);

// The language labels: "ja" 日文, "en" 英文, "kanji" 漢字; any other code unchanged.
QString languageLabel(const QString& code);

// ---- Failures

// What the pane says when the engine could not change the history: what failed ("刪除", "建立資料夾"),
// "失敗：" and why, in words the user can act on ("刪除失敗：無法寫入查詢歷史（磁碟已滿，請先清出一些空
// 間）"; the engine's own Chinese message as it is).
QString historyFailureText(const QString& what, const QString& engineText);

}  // namespace kivomar::words
