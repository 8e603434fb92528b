/*
 * Turns the engine's JSON words, the current filters and the pane's measurements into the texts,
 * rows and widths that the history pane shows, keeping no changing state between calls. JSON is
 * read through tolerant helpers at the top, so a field that is missing or of the wrong type yields
 * a fallback or an empty text instead of an error. For the list, `mergeDeletedWords` puts deleted
 * words back in their sorted place and `buildRows` then adds the day titles; the second looks only
 * at neighbouring words, so it needs sorted input. `ringsWords` does its own filtering and
 * sorting. The rest words the summaries, empty states and tooltips, and divides the width of rows
 * and of the detail panel.
 */
#include "words/HistoryRules.h"

#include <QJsonDocument>
#include <QLocale>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "toolkit/FailureReason.h"
#include "toolkit/Chars.h"

namespace kivomar::words {

QString textOf(const QJsonValue& value) { return value.isString() ? value.toString() : QString(); }

// Fractions are cut towards zero (2.9 gives 2, -2.9 gives -2). A value that is no number, not
// finite or outside the 64-bit range gives `fallback`, because casting such a double would be
// undefined behaviour. The value passes through a double, so whole numbers beyond 2^53 may come
// back rounded.
qint64 integerOf(const QJsonValue& value, qint64 fallback) {
  if (!value.isDouble()) return fallback;
  const double number = std::trunc(value.toDouble());
  // 2^63 is the first double past the signed 64-bit range.
  if (!std::isfinite(number) || number >= 9223372036854775808.0 || number < -9223372036854775808.0) return fallback;
  return static_cast<qint64>(number);
}

// Null and undefined both become the empty text, so `rowKey` gives a missing field and an empty
// one the same key.
QString plainTextOf(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::String:
      return value.toString();
    case QJsonValue::Double: {
      const double number = value.toDouble();
      // Whole numbers below 2^53 print without exponent or decimals, so 3.0 gives "3". From 2^53
      // on a double can no longer tell all neighbouring integers apart, and the shortest form that
      // reads back to the same double is used.
      if (std::trunc(number) == number && std::abs(number) < 9007199254740992.0) {
        return QString::number(static_cast<qint64>(number));
      }
      return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
      return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
      return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
      return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
      return {};
  }
}

// Elements that are not objects are skipped, so an index in the result need not match the index in
// the JSON array.
QList<QJsonObject> objectsOf(const QJsonValue& value) {
  QList<QJsonObject> out;
  if (!value.isArray()) return out;
  const QJsonArray array = value.toArray();
  out.reserve(array.size());
  for (const QJsonValue& element : array) {
    if (element.isObject()) out.append(element.toObject());
  }
  return out;
}

// The NUL between the parts keeps their borders apart: without it "ab" + "c" and "a" + "bc" would
// give the same key.
QString rowKey(const QJsonObject& item) {
  const QChar nul(u'\0');
  return plainTextOf(item.value(QLatin1String("lang"))) + nul + plainTextOf(item.value(QLatin1String("word"))) + nul +
         plainTextOf(item.value(QLatin1String("reading")));
}

// True when `a` belongs before `b`: the higher count first if sorting by count, then the more
// recent. Equal items give false both ways, as the standard sorts require, so a stable sort leaves
// them in their earlier order.
bool listOrder(const QJsonObject& a, const QJsonObject& b, bool byCount) {
  if (byCount) {
    const qint64 ca = integerOf(a.value(QLatin1String("count")));
    const qint64 cb = integerOf(b.value(QLatin1String("count")));
    if (ca != cb) return ca > cb;
  }
  return integerOf(a.value(QLatin1String("lastAt"))) > integerOf(b.value(QLatin1String("lastAt")));
}

namespace {

QDate localDate(qint64 time) { return QDateTime::fromSecsSinceEpoch(time).date(); }

// A time later than today gives a negative day difference and so gets the full date, not 今天 or 昨天.
// The year is written only when it differs from this year.
QString titleOfDate(const QDate& date, const QDate& today) {
  if (!date.isValid() || !today.isValid()) return QStringLiteral("今天");
  const qint64 days = date.daysTo(today);
  if (days == 0) return QStringLiteral("今天");
  if (days == 1) return QStringLiteral("昨天");
  // Indexed by `dayOfWeek() % 7`: Sunday gives 7 % 7 = 0, 日, and Wednesday gives 3, 三.
  static const QString weekdays = QStringLiteral("日一二三四五六");
  QString title;
  if (date.year() != today.year()) title += QString::number(date.year()) + QStringLiteral(" 年 ");
  // Qt counts Monday as 1 and Sunday as 7; the titles count from Sunday.
  title += QString::number(date.month()) + QStringLiteral(" 月 ") + QString::number(date.day()) +
           QStringLiteral(" 日（") + weekdays.at(date.dayOfWeek() % 7) + QStringLiteral("）");
  return title;
}

// Day titles for a run of times, computed once per local day: consecutive words of a history
// list mostly share their day.
class DayTitles {
 public:
  explicit DayTitles(const QDateTime& now) : today_(now.toLocalTime().date()) {}

  // The returned reference points at the cached title, which the next call for another day
  // overwrites; a caller that keeps it must copy it.
  const QString& titleOf(qint64 time) {
    // The cache covers the half-open span from `start_` to `end_`. Both begin at 0, an empty span,
    // so the first call always computes a title.
    if (!(time >= start_ && time < end_)) {
      const QDate date = localDate(time);
      title_ = titleOfDate(date, today_);
      start_ = QDateTime(date, QTime(0, 0)).toSecsSinceEpoch();
      // The end is the next local midnight and not the start plus 86400 seconds, since a day on
      // which the clocks change is shorter or longer than 24 hours.
      end_ = QDateTime(date.addDays(1), QTime(0, 0)).toSecsSinceEpoch();
      if (end_ <= start_) end_ = start_;  // an invalid date: never reused
    }
    return title_;
  }

 private:
  QDate today_;
  QString title_;
  qint64 start_ = 0;
  qint64 end_ = 0;
};

}  // namespace

QString dayLabel(qint64 time, const QDateTime& now) { return titleOfDate(localDate(time), now.toLocalTime().date()); }

// A title row goes in wherever the day title differs from the one before. Two words of today and
// one of yesterday give five rows: 今天, word, word, 昨天, word. Items not sorted by time would repeat
// titles; sorted by count, the list gets none.
QList<HistoryRow> buildRows(const QList<QJsonObject>& items, bool byCount, const QDateTime& now) {
  QList<HistoryRow> rows;
  rows.reserve(items.size() + (byCount ? 0 : 64));
  DayTitles titles(now);
  // Unset until the first title, so the first word gets one above it. It holds a copy, because
  // `title` refers into the cache of `titles`.
  std::optional<QString> last;
  for (const QJsonObject& item : items) {
    if (!byCount) {
      const QString& title = titles.titleOf(integerOf(item.value(QLatin1String("lastAt"))));
      if (!last || title != *last) {
        last = title;
        rows.append(HistoryRow::dayRow(title));
      }
    }
    rows.append(HistoryRow::itemRow(item));
  }
  return rows;
}

// Applies the list's filters here to a deleted word. Folder, language and query must all match
// where they are set; the query is trimmed, ignores case and may occur anywhere in the word, the
// reading or the meaning.
bool deletedWordMatches(const QJsonObject& item, const HistoryFilter& filter) {
  if (filter.folder && !folderIdsOf(item).contains(*filter.folder)) return false;
  if (!filter.lang.isEmpty()) {
    const QJsonValue lang = item.value(QLatin1String("lang"));
    if (!lang.isString() || lang.toString() != filter.lang) return false;
  }
  const QString q = filter.query.trimmed().toLower();
  if (!q.isEmpty()) {
    bool found = false;
    for (const char* key : {"word", "reading", "gloss"}) {
      if (textOf(item.value(QLatin1String(key))).toLower().contains(q)) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

// The two lists must not share a word, since nothing here drops duplicates.
QList<QJsonObject> mergeDeletedWords(QList<QJsonObject> items, const QList<QJsonObject>& deleted,
                                     const HistoryFilter& filter) {
  bool merged = false;
  for (const QJsonObject& item : deleted) {
    if (deletedWordMatches(item, filter)) {
      items.append(item);
      merged = true;
    }
  }
  // When nothing was added, the order of `items` stays exactly as it came in. Otherwise the stable
  // sort puts a listed word before a deleted one that ties with it, as the deleted ones were
  // appended.
  if (merged) {
    std::stable_sort(items.begin(), items.end(),
                     [&](const QJsonObject& a, const QJsonObject& b) { return listOrder(a, b, filter.byCount); });
  }
  return items;
}

// Drops the deleted words and puts the newest first, whatever order the list is in, so a list
// sorted by count still gives rings by time.
QList<QJsonObject> ringsWords(const QList<QJsonObject>& items) {
  // Each word's time is read once: a JSON object's lookup is slow enough that reading it in every
  // comparison dominated opening the rings of a long history.
  std::vector<std::pair<qint64, const QJsonObject*>> order;
  order.reserve(static_cast<size_t>(items.size()));
  for (const QJsonObject& item : items) {
    // Only a boolean true marks a word as deleted; a missing field or a number leaves it in.
    const QJsonValue deleted = item.value(QLatin1String("deleted"));
    if (!(deleted.isBool() && deleted.toBool())) order.emplace_back(integerOf(item.value(QLatin1String("lastAt"))), &item);
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  QList<QJsonObject> live;
  live.reserve(static_cast<qsizetype>(order.size()));
  // The pointers refer to elements of `items`, which must not change until they are copied here.
  for (const auto& [time, item] : order) live.append(*item);
  return live;
}

// A query or language filter is tested before the folder: with both set, the advice is to change
// the filter, as the folder may well hold words.
EmptyTexts emptyListTexts(const HistoryFilter& filter) {
  if (!filter.query.isEmpty() || !filter.lang.isEmpty()) {
    return {QStringLiteral("沒有符合的單字"), QStringLiteral("換個關鍵字或語言篩選試試看。")};
  }
  if (!filter.folder) {
    return {QStringLiteral("還沒有查詢紀錄"),
            QStringLiteral("在任何地方把滑鼠移到文字上、輕按 Shift 查字，查過的單字就會出現在這裡。")};
  }
  return {QStringLiteral("這個資料夾還沒有單字"), QStringLiteral("回到「全部單字」，按單字右邊的 📁 就能把它放進來。")};
}

QString ringsEmptyText(const HistoryFilter& filter) {
  if (!filter.query.isEmpty() || !filter.lang.isEmpty()) return QStringLiteral("沒有符合的單字");
  if (!filter.folder) {
    return QStringLiteral("還沒有查詢紀錄。在任何地方把滑鼠移到文字上、輕按 Shift 查字，查過的單字就會出現在這裡。");
  }
  return QStringLiteral("這個資料夾還沒有單字。回到「全部單字」，按單字右邊的 📁 就能把它放進來。");
}

QString groupedNumber(qint64 number) { return QLocale().toString(number); }

// Nothing means the list is complete, a positive number is how many words are missing, and -1
// means that some may be missing but not how many: `words` counts without the filters, so it
// cannot be compared with a filtered list. Unfiltered, a full list out of 250 words more than the
// limit gives 250.
std::optional<qint64> wordsLeftOut(qint64 listed, qint64 words, const HistoryFilter& filter) {
  if (listed < kHistoryListLimit) return std::nullopt;
  const bool filtered = !filter.query.isEmpty() || !filter.lang.isEmpty() || filter.folder;
  if (filtered) return -1;
  if (words <= listed) return std::nullopt;
  return words - listed;
}

// `leftOut` matters only by being set: -1 adds the same remark as a known number, because the text
// names the list's limit and not the words missing.
QString summaryNote(qint64 words, qint64 lookups, std::optional<qint64> leftOut, bool byCount) {
  if (words < 1) return {};
  QString note = groupedNumber(words) + QStringLiteral(" 個單字 · 共查詢 ") + groupedNumber(lookups) + QStringLiteral(" 次");
  if (leftOut) {
    note += (byCount ? QStringLiteral(" · 只列出查詢次數最多的 ") : QStringLiteral(" · 只列出最近的 ")) +
            groupedNumber(kHistoryListLimit) + QStringLiteral(" 個");
  }
  return note;
}

QString ringsCountText(qint64 shown, std::optional<qint64> leftOut) {
  QString text = QStringLiteral("共 ") + groupedNumber(shown) + QStringLiteral(" 個字");
  // The -1 of `wordsLeftOut` must not be printed as a number, so it falls to the wording without
  // one.
  if (leftOut && *leftOut > 0) {
    text += QStringLiteral("（另有 ") + groupedNumber(*leftOut) + QStringLiteral(" 個較早的字沒有畫出）");
  } else if (leftOut) {
    text += QStringLiteral("（較早的字沒有畫出）");
  }
  return text;
}

// Cuts after "· " and "；" and before "（", so a line can break there without parting a mark from
// its text. "A · B（C）" gives "A · ", "B" and "（C）". Joined again, the pieces are the original
// text; an empty text gives none.
QStringList wrapPieces(const QString& text) {
  QStringList pieces;
  qsizetype start = 0;
  for (qsizetype i = 1; i < text.size(); ++i) {
    const bool after = text.sliced(0, i).endsWith(QStringLiteral("· ")) || text[i - 1] == QChar(u'；');
    if ((after || text[i] == QChar(u'（')) && i > start) {
      pieces << text.sliced(start, i - start);
      start = i;
    }
  }
  if (start < text.size()) pieces << text.sliced(start);
  return pieces;
}

// Tests the tightest single line: head, count, meaning and buttons with three gaps between them.
// The time is not counted, as `rowColumns` can drop it. With 400 available, 60 for buttons, gaps
// of 10, a head of 80 and a count of 40, 190 remain; a meaning that needs 200 sends the row to two
// lines.
bool rowsTakeTwoLines(int available, int buttons, int gap, int headLeast, int count, int glossLeast) {
  return available - buttons - 3 * gap - headLeast - count < glossLeast;
}

// Tries the roomiest layout first and gives up the time before it shortens the head. Take 440
// available, buttons 60, gap 10, count 30, time 40 with gap 6, head 130 and a least meaning of
// 200: with the time the meaning gets 144, without it 190, so the head gives up 10 and the meaning
// gets its 200.
RowColumns rowColumns(const RowWidths& w) {
  RowColumns c;
  const int timeGap = w.timeGap;
  c.count = w.count;
  c.time = w.time;
  // Reads `c.time` at each call, so setting the time to 0 also frees the gap before it.
  auto countGroup = [&] { return c.time > 0 ? c.count + timeGap + c.time : c.count; };
  if (rowsTakeTwoLines(w.available, w.buttons, w.gap, w.headLeast, w.count, w.glossLeast)) {
    // The head and the count on the first line, the meaning under them.
    c.twoLines = true;
    const int line = w.available - w.buttons - w.gap;
    // On two lines the meaning has a line of its own, so the time goes only when it would push the
    // head below its least width.
    if (line - w.gap - countGroup() < w.headLeast) c.time = 0;
    c.head = std::max(0, line - w.gap - countGroup());
    c.gloss = std::max(0, line);
    return c;
  }
  // The fixed columns, while the meaning keeps its least width.
  c.head = w.headColumn;
  const int countColumn = std::max(w.countColumn, countGroup());
  c.gloss = w.available - w.buttons - c.head - countColumn - 3 * w.gap;
  if (c.gloss >= w.glossLeast) {
    c.count = std::min(c.count, countColumn);
    // The time takes whatever the count leaves of the column, so the column's total width does not
    // depend on how many digits the count has.
    c.time = c.time > 0 ? countColumn - c.count - timeGap : 0;
    return c;
  }
  // Narrower: the head as wide as it needs, then without the time, then a shorter head.
  c.head = std::min(w.head, w.headColumn);
  auto gloss = [&] { return w.available - w.buttons - c.head - countGroup() - 3 * w.gap; };
  if (gloss() < w.glossLeast) c.time = 0;
  // The head gives up just what the meaning lacks. Its least width is enough, because the two-line
  // test above has already ruled out rows where it is not.
  if (gloss() < w.glossLeast) c.head = std::max(w.headLeast, c.head - (w.glossLeast - gloss()));
  c.gloss = std::max(0, gloss());
  return c;
}

QString dateTimeText(qint64 time) {
  return QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// In day groups the title above already tells the day, so the clock time is enough. Sorted by
// count there are no titles, so a word not looked up today gets month and day in front, as in "3/7
// 14:05".
QString rowTimeText(qint64 time, bool byCount, const QDateTime& now) {
  const QDateTime at = QDateTime::fromSecsSinceEpoch(time);
  const QString clock = at.toString(QStringLiteral("HH:mm"));
  if (byCount && at.date() != now.toLocalTime().date()) {
    return QStringLiteral("%1/%2 %3").arg(at.date().month()).arg(at.date().day()).arg(clock);
  }
  return clock;
}

// An id that is not in `folders` gives the empty text.
QString folderName(const QList<QJsonObject>& folders, qint64 id) {
  for (const QJsonObject& folder : folders) {
    if (integerOf(folder.value(QLatin1String("id"))) == id) return textOf(folder.value(QLatin1String("name")));
  }
  return {};
}

QList<qint64> folderIdsOf(const QJsonObject& item) {
  QList<qint64> ids;
  const QJsonValue folders = item.value(QLatin1String("folders"));
  if (!folders.isArray()) return ids;
  for (const QJsonValue& id : folders.toArray()) {
    if (id.isDouble()) ids.append(integerOf(id));
  }
  return ids;
}

QString folderButtonToolTip(const QJsonObject& item, const QList<QJsonObject>& folders) {
  const QList<qint64> ids = folderIdsOf(item);
  if (ids.isEmpty()) return QStringLiteral("放進資料夾");
  QStringList names;
  for (const qint64 id : ids) names << visibleText(folderName(folders, id));
  return QStringLiteral("在資料夾：") + names.join(QStringLiteral("、")) + QStringLiteral("\n按一下更改");
}

QString rowToolTip(const QJsonObject& item) {
  QStringList lines{QStringLiteral("第一次 ") + dateTimeText(integerOf(item.value(QLatin1String("firstAt")))),
                    QStringLiteral("最近 ") + dateTimeText(integerOf(item.value(QLatin1String("lastAt"))))};
  const QString context = textOf(item.value(QLatin1String("context")));
  if (!context.isEmpty()) lines << QStringLiteral("出處：") + context;
  return lines.join(u'\n');
}

bool panelBesideList(qreal windowWidth, qreal reserved) { return windowWidth - reserved >= kLeastPanelWidth; }

// The panel's least width shrinks in a narrow window to leave the list's rows their one line, but
// stays between the two constants.
qreal leastPanelWidth(qreal windowWidth, qreal listLine) {
  return std::clamp(windowWidth - listLine, kNarrowestPanel, kLeastPanelWidth);
}

// Without a stored width the panel aims at 40% of the window, held between 300 and 440. `least`
// wins even where the reserved width leaves less. For a window of 1000 with 500 reserved and a
// least of 280, the base is 400 and so is the room; an entry needing 310.2 then gets 311. A stored
// width ignores the entry's need.
qreal detailPanelWidth(qreal windowWidth, qreal reserved, qreal storedWidth, qreal entryWidth, qreal least) {
  const qreal base = storedWidth > 0 ? storedWidth : std::min(std::max(0.4 * windowWidth, 300.0), 440.0);
  const qreal room = std::min(std::max(windowWidth - reserved, least), std::max(base, least));
  // Without a width of the user's, a short entry leaves the rest to the list.
  if (storedWidth > 0 || entryWidth <= 0) return room;
  return std::min(room, std::max(std::ceil(entryWidth), least));
}

// The width runs from the splitter at `x` to the root's right edge. With a root and window of 1000
// and 600 reserved, `x` = 700 gives 300, while `x` = 500 asks for 500 and is held at 400.
qreal draggedPanelWidth(qreal x, qreal rootWidth, qreal windowWidth, qreal reserved, qreal least) {
  const qreal proposed = std::max(rootWidth - x, least);
  const qreal limit = std::max(windowWidth - reserved, least);
  return std::min(limit, proposed);
}

// While folded, the title shows the choices hidden behind it, such as "日文 · 查詢次數 ▾", so that an
// active filter stays visible; with none it reads 更多.
QString foldedControlsTitle(const QString& language, bool byCount, bool open) {
  if (open) return QStringLiteral("收起 ▴");
  QStringList chosen;
  if (!language.isEmpty()) chosen << language;
  if (byCount) chosen << QStringLiteral("查詢次數");
  return (chosen.isEmpty() ? QStringLiteral("更多") : chosen.join(QStringLiteral(" · "))) + QStringLiteral(" ▾");
}

// A code without a name here is shown as it is.
QString languageLabel(const QString& code) {
  if (code == QLatin1String("ja")) return QStringLiteral("日文");
  if (code == QLatin1String("en")) return QStringLiteral("英文");
  if (code == QLatin1String("kanji")) return QStringLiteral("漢字");
  return code;
}

QString historyFailureText(const QString& what, const QString& engineText) {
  return what + QStringLiteral("失敗：") + failureReason(engineText, QStringLiteral("查詢歷史"));
}

}  // namespace kivomar::words
