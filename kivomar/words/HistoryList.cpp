/*
 * Shows a scrolling list of words under day titles and hands clicks on its rows and buttons to
 * callbacks. The model holds rows that are either a day title or a word's JSON item; the delegate
 * only forwards sizes and painting to the view, which does the work. The view measures fonts and
 * the widest texts of the whole list lazily, turns them into shared columns, and places each
 * word's parts in itemGeometry, which painting and hit testing both use. A new look or new rows
 * must drop the cached measurements before the model resets, since the reset makes Qt ask for row
 * sizes again.
 */
#include "words/HistoryList.h"

#include <QFontMetricsF>
#include <QHash>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "entry/Colors.h"
#include "entry/Style.h"
#include "toolkit/Contrast.h"
#include "toolkit/Chars.h"
#include "toolkit/ControlRules.h"
#include "toolkit/Fonts.h"
#include "words/HistoryListAccessible.h"

namespace kivomar::words {

// ---- Model

int HistoryListModel::rowCount(const QModelIndex& parent) const {
  // The list is flat, so a row has no children. An empty list still reports one row: that extra
  // row, whose number is past the end of rows_, stands for the empty message in the delegate,
  // paintRow and hitAt.
  if (parent.isValid()) return 0;
  return static_cast<int>(std::max<qsizetype>(1, rows_.size()));
}

QVariant HistoryListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
  // The row of the empty message has no entry in rows_, so it must be turned away before the
  // lookup below.
  if (index.row() < 0 || index.row() >= rows_.size()) return {};
  const HistoryRow& row = rows_[index.row()];
  return row.isDay() ? row.day : textOf(row.item.value(QLatin1String("word")));
}

void HistoryListModel::setRows(QList<HistoryRow> rows) {
  // The rows change between the two calls, so a view never works with indexes or sizes of the old
  // list against the new one.
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

// Resets without touching the rows: the view then lays everything out anew and asks for each size
// again, which a plain repaint would not do.
void HistoryListModel::refresh() {
  beginResetModel();
  endResetModel();
}

// ---- Delegate

HistoryRowDelegate::HistoryRowDelegate(HistoryListView* view) : QStyledItemDelegate(view), view_(view) {}

void HistoryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The style's own item painting is bypassed, so hover, selection and focus marks do not appear
  // unless the view draws them.
  view_->paintRow(*painter, option.rect, index.row());
}

QSize HistoryRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  const int width = view_->viewport()->width();
  const QList<HistoryRow>& rows = view_->rows();
  // Only the row of the empty message lies past the end; its height follows the wrapped message,
  // so it depends on the width.
  if (index.row() >= rows.size()) return {width, view_->emptyRowHeight(width)};
  return {width, rows[index.row()].isDay() ? view_->dayRowHeight() : view_->itemRowHeight(width)};
}

// ---- View

struct HistoryListView::Fonts {
  QFont wordJa, wordEn, reading, badge, gloss, countStrong, countWeak, time, day, emptyTitle, emptyBody, button;
  // Heights in pixels at the current zoom: a day title's row, then a word's row when everything
  // stands on one line.
  int dayHeight = 0;
  int itemHeight = 0;
  // The row height at the last width asked: every row of a long list asks at the same width.
  mutable int rowHeightWidth = -1;
  // Belongs to rowHeightWidth. Both are mutable so that the const itemRowHeight can fill them in;
  // the width -1 matches no real width, so the first call computes.
  mutable int rowHeight = 0;
};

namespace {

// Only a JSON true counts as deleted; a missing field, a number or a string does not.
bool isDeleted(const QJsonObject& item) {
  const QJsonValue deleted = item.value(QLatin1String("deleted"));
  return deleted.isBool() && deleted.toBool();
}

qint64 countOf(const QJsonObject& item) { return integerOf(item.value(QLatin1String("count")), 1); }

// Rounded up, as the result becomes the width of a whole-pixel rectangle: a text 41.2 wide gets
// 42, where 41 would make drawLine cut it with an ellipsis.
int textWidth(const QFont& font, const QString& text) { return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text))); }

int lineHeight(const QFont& font) { return static_cast<int>(std::ceil(QFontMetricsF(font).height())); }

// One line of text within `rect`, centred vertically, cut with an ellipsis where too long; with
// `painted`, recorded there as row `row`'s, where it was drawn.
void drawLine(QPainter& p, const QRect& rect, const QFont& font, const QColor& color, const QString& text,
              PaintedText* painted, int row, Qt::Alignment align = Qt::AlignLeft) {
  // A part with no room or no text has a rectangle of width 0 or an empty string, so callers may
  // pass it without checking first.
  if (rect.width() <= 0 || text.isEmpty()) return;
  const QFontMetricsF metrics(font);
  // From here on the cut text is used, for the alignment as well as for the record in `painted`,
  // so what is recorded is what can be seen.
  const QString shown = metrics.elidedText(text, Qt::ElideRight, rect.width());
  if (shown.isEmpty()) return;
  const qreal advance = metrics.horizontalAdvance(shown);
  qreal x = rect.left();
  if (align & Qt::AlignHCenter) x += (rect.width() - advance) / 2;
  if (align & Qt::AlignRight) x = rect.left() + rect.width() - advance;
  // Centres ascent plus descent in the rectangle, then steps down to the baseline: height 30,
  // ascent 14 and descent 4 give (30 - 18) / 2 + 14 = 20 below the top.
  const QPointF baseline(x, rect.top() + (rect.height() - metrics.ascent() - metrics.descent()) / 2 + metrics.ascent());
  p.setFont(font);
  p.setPen(color);
  p.drawText(baseline, shown);
  if (painted) painted->add(p, row, shown, font, baseline);
}

QString readingText(const QJsonObject& item) {
  const QString reading = textOf(item.value(QLatin1String("reading")));
  // Checked first, or an English word without a reading would show a bare pair of brackets.
  if (reading.isEmpty()) return {};
  return textOf(item.value(QLatin1String("lang"))) == QLatin1String("en") ? u'[' + reading + u']' : reading;
}

QString glossText(const QJsonObject& item) {
  QString gloss = textOf(item.value(QLatin1String("gloss")));
  // The meaning is drawn as a single line, so line breaks become spaces; a meaning that is empty
  // shows a dash instead of a gap.
  gloss.replace(u'\n', u' ');
  return gloss.isEmpty() ? QStringLiteral("—") : gloss;
}

}  // namespace

HistoryListView::HistoryListView(QWidget* parent) : QListView(parent) {
  // Before the model is set, whose reset would make Qt's own interface of a list for this view.
  useAccessible<HistoryListView, HistoryListAccessible>();
  model_ = new HistoryListModel(this);
  delegate_ = new HistoryRowDelegate(this);
  setModel(model_);
  setItemDelegate(delegate_);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A click in the list leaves the keyboard focus where it was.
  setFocusPolicy(Qt::NoFocus);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Day titles and words differ in height; with uniform sizes Qt would take the first row's height
  // for all of them.
  setUniformItemSizes(false);
  // Long lists are laid out in batches: the first rows show at once, the rest follow.
  setLayoutMode(QListView::Batched);
  setBatchSize(400);
  // Without tracking, mouseMoveEvent would come only while a button is held, and the hand cursor
  // would not follow the pointer.
  setMouseTracking(true);
  look_.theme = themeNamed(QStringLiteral("dark"));
}

// Defined here, where Fonts is a complete type: the pointer that owns it cannot delete it where it
// is only declared.
HistoryListView::~HistoryListView() = default;

// Stores the look and drops what was measured under the old one. It does not lay the rows out
// again, so setLook and setContents both follow it with a model reset.
void HistoryListView::takeLook(HistoryListLook look) {
  // Compared before look_ is overwritten. The fonts depend on the zoom alone, so a change of theme
  // or sort order keeps them; the widest texts also depend on the sort order and on today's date,
  // and are always dropped.
  const bool resized = look.zoom != look_.zoom;
  look_ = std::move(look);
  if (resized) fonts_.reset();
  widest_.reset();
  QPalette p = palette();
  p.setColor(QPalette::Base, look_.theme.bg);
  p.setColor(QPalette::Window, look_.theme.bg);
  setPalette(p);
}

void HistoryListView::setLook(HistoryListLook look) {
  takeLook(std::move(look));
  model_->refresh();
}

// Picking changes colours but no sizes, so a repaint is enough and the model is not reset.
void HistoryListView::setPicked(const std::optional<QString>& key) {
  look_.picked = key;
  viewport()->update();
}

void HistoryListView::setContents(QList<HistoryRow> rows, HistoryListLook look) {
  takeLook(std::move(look));
  model_->setRows(std::move(rows));
  // takeLook dropped the widths while the old rows were still in the model. Dropping them again
  // makes sure that nothing measured before the new rows were in place is kept.
  widest_.reset();
}

// A time given in the look stands in for the clock; without one, each call reads the clock afresh.
QDateTime HistoryListView::now() const { return look_.now.isValid() ? look_.now : QDateTime::currentDateTime(); }

const HistoryListView::Fonts& HistoryListView::fonts() const {
  // Built on first use and kept until takeLook sees another zoom. References to the result end
  // with that reset, so they must not be held across a change of look.
  if (fonts_) return *fonts_;
  fonts_ = std::make_unique<Fonts>();
  const qreal z = look_.zoom;
  Fonts& f = *fonts_;
  f.wordJa = entry::hiraginoFont(false, 18 * z);
  f.wordEn = kivomar::fonts::system(18 * z);
  f.reading = entry::hiraginoFont(false, 12 * z);
  f.badge = kivomar::fonts::system(11 * z, QFont::DemiBold);
  f.gloss = entry::hiraginoFont(false, 13 * z);
  f.countStrong = kivomar::fonts::system(12 * z, QFont::DemiBold);
  f.countWeak = kivomar::fonts::system(12 * z);
  f.time = kivomar::fonts::system(11 * z);
  f.day = kivomar::fonts::system(12 * z, QFont::DemiBold);
  f.emptyTitle = kivomar::fonts::system(15 * z, QFont::DemiBold);
  f.emptyBody = kivomar::fonts::system(13 * z);
  f.button = kivomar::fonts::system(11 * z);
  // 12 above the title and 4 below it at zoom 1, plus its line. paintDay places the text by the
  // same 12.
  f.dayHeight = static_cast<int>(std::lround(12 * z + 4 * z)) + lineHeight(f.day);
  // The tallest of the two word fonts and a button. With lines of 26 and 22 and a button of 14 + 6
  // = 20, the content is 26 and the row 26 + 14 = 40; itemGeometry takes the 14 off again as 7
  // above and 7 below.
  const int content = std::max({lineHeight(f.wordJa), lineHeight(f.wordEn), lineHeight(f.button) + static_cast<int>(std::lround(6 * z))});
  f.itemHeight = content + static_cast<int>(std::lround(14 * z));
  return f;
}

int HistoryListView::dayRowHeight() const { return fonts().dayHeight; }
int HistoryListView::itemRowHeight() const { return itemRowHeight(viewport()->width()); }

int HistoryListView::itemRowHeight(int width) const {
  const Fonts& f = fonts();
  if (f.rowHeightWidth == width) return f.rowHeight;
  f.rowHeightWidth = width;
  f.rowHeight = f.itemHeight;
  if (twoLineRows(width)) {
    // The head's line and the meaning's line.
    const int content = std::max(lineHeight(f.wordJa), lineHeight(f.wordEn)) +
                        static_cast<int>(std::lround(2 * look_.zoom)) + lineHeight(f.gloss);
    // With a head line of 26, a gap of 2 and a meaning line of 19, the content is 47 and the row
    // 61 at zoom 1. The gap and the padding must match those in itemGeometry.
    f.rowHeight = content + static_cast<int>(std::lround(14 * look_.zoom));
  }
  return f.rowHeight;
}

int HistoryListView::emptyRowHeight(int width) const {
  const Fonts& f = fonts();
  const qreal z = look_.zoom;
  // The margins of 16 on each side come off; at least one pixel stays for a view narrower than its
  // margins.
  const int inner = std::max(1, width - static_cast<int>(std::lround(32 * z)));
  // The rectangle is made far taller than needed, so only its width limits the wrapping and the
  // result tells how many lines the message takes.
  const QRect body = QFontMetrics(f.emptyBody).boundingRect(QRect(0, 0, inner, 100000), Qt::TextWordWrap | Qt::AlignHCenter,
                                                            look_.empty.body);
  // 60 above the title, 6 between title and message, 20 below. paintEmpty uses the same 60 and 6,
  // so the two must change together.
  return static_cast<int>(std::lround(60 * z + 6 * z + 20 * z)) + lineHeight(f.emptyTitle) + body.height();
}

QSize HistoryListView::buttonSize(const QString& title) const {
  const qreal z = look_.zoom;
  const QFont& font = fonts().button;
  // The title plus 10 on each side and 3 above and below at zoom 1.
  return {textWidth(font, title) + static_cast<int>(std::lround(20 * z)), lineHeight(font) + static_cast<int>(std::lround(6 * z))};
}

// Gives the widest head, count and time over all rows, not just the visible ones, so the columns
// do not shift while scrolling. It is computed once and kept until the look or the rows change.
const HistoryListView::Widest& HistoryListView::widest() const {
  if (widest_) return *widest_;
  const Fonts& f = fonts();
  const qreal z = look_.zoom;
  // Measuring every text of a long list would cost more than the list itself. A head is measured as
  // the sum of its characters' widths, each character measured once per font (shaping changes that
  // by a pixel or so, and a row cuts its texts to their columns); counts and times are made of
  // digits, so their widest texts are the most digits in the widest digit.
  struct CharWidths {
    const QFont& font;
    QHash<char32_t, qreal> known;
    qreal of(const QString& text) {
      qreal sum = 0;
      // Split into whole code points, so a character stored as a surrogate pair is measured as
      // one.
      for (const char32_t c : QStringView(text).toUcs4()) {
        auto it = known.constFind(c);
        if (it == known.cend()) it = known.insert(c, QFontMetricsF(font).horizontalAdvance(QString::fromUcs4(&c, 1)));
        sum += *it;
      }
      return sum;
    }
  };
  CharWidths wordJa{f.wordJa, {}}, wordEn{f.wordEn, {}}, reading{f.reading, {}};
  QHash<QString, int> badges;
  auto widestDigit = [](const QFont& font) {
    const QFontMetricsF m(font);
    QChar widest = u'0';
    for (char16_t d = u'1'; d <= u'9'; ++d) {
      if (m.horizontalAdvance(QChar(d)) > m.horizontalAdvance(widest)) widest = QChar(d);
    }
    return widest;
  };
  // A time of another day shows its date when the list is sorted by count.
  const QDate today = now().toLocalTime().date();
  // Today runs from local midnight up to, but not including, the next one. The bounds are worked
  // out once, so the loop below compares plain seconds instead of converting a date for each row.
  const qint64 todayStart = QDateTime(today, QTime(0, 0)).toSecsSinceEpoch();
  const qint64 todayEnd = QDateTime(today.addDays(1), QTime(0, 0)).toSecsSinceEpoch();

  Widest w;
  qreal head = 0;
  qint64 mostCount = 1;
  bool anyItem = false, otherDay = false;
  for (const HistoryRow& row : rows()) {
    if (row.isDay()) continue;
    const QJsonObject& item = row.item;
    anyItem = true;
    const bool english = textOf(item.value(QLatin1String("lang"))) == QLatin1String("en");
    // Adds up the head as itemGeometry lays it out: a word of 54, a reading of 40 and a level text
    // of 16 give 54 + (6 + 40) + (6 + 16 + 12) = 134 at zoom 1.
    qreal width = (english ? wordEn : wordJa).of(textOf(item.value(QLatin1String("word"))));
    if (const QString r = readingText(item); !r.isEmpty()) width += 6 * z + reading.of(r);
    if (const QString level = textOf(item.value(QLatin1String("level"))); !level.isEmpty()) {
      auto it = badges.constFind(level);
      // Levels repeat from row to row, so each distinct one is measured once.
      if (it == badges.cend()) it = badges.insert(level, textWidth(f.badge, level));
      width += 6 * z + *it + 12 * z;
    }
    head = std::max(head, width);
    mostCount = std::max(mostCount, countOf(item));
    const qint64 at = integerOf(item.value(QLatin1String("lastAt")));
    otherDay = otherDay || at < todayStart || at >= todayEnd;
  }
  if (anyItem) {
    w.head = static_cast<int>(std::ceil(head));
    // paintItem uses the strong font for counts above 1, so one such row is enough to measure the
    // column in it.
    const QFont& countFont = mostCount > 1 ? f.countStrong : f.countWeak;
    // Only the number of digits matters: a highest count of 128 is measured as × and three of the
    // widest digit, which leaves room for any smaller count.
    w.count = textWidth(countFont, QStringLiteral("×") + QString(QString::number(mostCount).size(), widestDigit(countFont)));
    const QChar d = widestDigit(f.time);
    const QString clock = QString(2, d) + u':' + QString(2, d);
    // Measured as dd/dd dd:dd when sorting by count with some row from another day, else as dd:dd,
    // with d the widest digit.
    w.time = textWidth(f.time, look_.byCount && otherDay ? QString(2, d) + u'/' + QString(2, d) + u' ' + clock : clock);
  }
  widest_ = w;
  return *widest_;
}

RowWidths HistoryListView::rowWidths(int rowWidth) const {
  const Fonts& f = fonts();
  const qreal z = look_.zoom;
  auto px = [z](qreal n) { return static_cast<int>(std::lround(n * z)); };
  RowWidths w;
  // What is left inside the margins of 16 on each side; it is negative for a very narrow row, and
  // oneLineWidth relies on that.
  w.available = rowWidth - px(32);
  w.gap = px(14);
  w.timeGap = px(8);
  // Both buttons (a deleted word has only its restore button, never wider).
  w.buttons = buttonSize(QStringLiteral("刪除")).width() + w.gap + buttonSize(QStringLiteral("📁")).width();
  // A meaning of seven characters at least; a head of four.
  w.glossLeast = static_cast<int>(std::ceil(QFontMetricsF(f.gloss).horizontalAdvance(QStringLiteral("意思意思意思意"))));
  w.headLeast = static_cast<int>(std::ceil(QFontMetricsF(f.wordJa).horizontalAdvance(QStringLiteral("單字單字"))));
  w.headColumn = px(230);
  w.countColumn = px(110);
  // Every row shares the columns of the list's widest head, count and time, so the meanings, the
  // counts and the times stand one under the other.
  const Widest& widest = this->widest();
  w.head = widest.head;
  // Room for two digits at least, so the column does not change width as small counts grow.
  w.count = std::max(widest.count, textWidth(f.countStrong, QStringLiteral("×99")));
  w.time = widest.time;
  return w;
}

bool HistoryListView::twoLineRows(int rowWidth) const {
  const RowWidths w = rowWidths(rowWidth);
  return rowsTakeTwoLines(w.available, w.buttons, w.gap, w.headLeast, w.count, w.glossLeast);
}

int HistoryListView::oneLineWidth() const {
  // At width 0, available is minus the margins, so subtracting it below adds them back. With
  // buttons of 110, gaps of 3 × 14, a head of 72, a count of 30 and a meaning of 91, the row needs
  // 345 + 32 = 377.
  const RowWidths w = rowWidths(0);
  // `rowsTakeTwoLines` is false from this width on.
  const int row = w.buttons + 3 * w.gap + w.headLeast + w.count + w.glossLeast - w.available;
  // The scroll bar takes its width from the rows, so the whole view must be wider by that much.
  return row + verticalScrollBar()->sizeHint().width();
}

// Places the parts of one word within its row's rectangle. Parts that are not shown keep a null
// rectangle, which paintItem tests for and which contains no point in hitAt.
HistoryListView::ItemGeometry HistoryListView::itemGeometry(const QJsonObject& item, const QRect& rect) const {
  const Fonts& f = fonts();
  const qreal z = look_.zoom;
  auto px = [z](qreal n) { return static_cast<int>(std::lround(n * z)); };
  const bool deleted = isDeleted(item);
  const RowWidths widths = rowWidths(rect.width());
  const RowColumns columns = rowColumns(widths);
  ItemGeometry g;
  const int left = rect.left() + px(16);
  // The edge just past the last pixel; QRect::right() would give one less and shift everything
  // placed from it.
  const int right = rect.left() + rect.width() - px(16);
  const int top = rect.top() + px(7);
  const int height = rect.height() - px(14);
  // On two lines the head, count and time take the first, the meaning the second; the buttons
  // stand centred beside both.
  const int firstLine = columns.twoLines ? std::max(lineHeight(f.wordJa), lineHeight(f.wordEn)) : height;
  // Centred in the full content height, so on two-line rows the buttons sit between the lines.
  auto centred = [&](int x, QSize size) { return QRect(x, top + (height - size.height()) / 2, size.width(), size.height()); };

  // Right to left: delete button, folder button (none on a deleted word), count and time. The count
  // and time keep their column on every row, a deleted word's too.
  const QSize del = buttonSize(deleted ? QStringLiteral("復原") : QStringLiteral("刪除"));
  g.deleteButton = centred(right - del.width(), del);
  if (!deleted) {
    const QSize folder = buttonSize(QStringLiteral("📁"));
    g.folderButton = centred(g.deleteButton.left() - px(14) - folder.width(), folder);
  }
  const int countGroup = columns.time > 0 ? columns.count + px(8) + columns.time : columns.count;
  // Counts back from the width of both buttons, not from the buttons on this row, which keeps a
  // deleted word aligned. With right at 584, buttons of 110, a gap of 14 and a group of 30 + 8 +
  // 32 = 70, the count starts at 390.
  const int countLeft = right - widths.buttons - widths.gap - countGroup;
  g.count = QRect(countLeft, top, columns.count, firstLine);
  if (columns.time > 0) g.time = QRect(countLeft + columns.count + px(8), top, columns.time, firstLine);

  // The head: word, reading and badge within its column; the reading gives way first, then the
  // badge, then the word.
  int badgeWidth = 0;
  const QString level = textOf(item.value(QLatin1String("level")));
  if (!level.isEmpty()) badgeWidth = textWidth(f.badge, level) + px(12);
  const QString reading = readingText(item);
  const QFont& wordFont = textOf(item.value(QLatin1String("lang"))) == QLatin1String("en") ? f.wordEn : f.wordJa;
  const int wordWant = textWidth(wordFont, textOf(item.value(QLatin1String("word"))));
  const int readingWant = reading.isEmpty() ? 0 : textWidth(f.reading, reading);
  // The badge needs the whole word beside it. In a head of 100, a word of 70 and a badge of 30
  // need 106, so the badge goes and the reading may use up to 100 - 70 - 6 = 24.
  if (badgeWidth > 0 && wordWant + px(6) + badgeWidth > columns.head) badgeWidth = 0;
  int room = columns.head - (badgeWidth > 0 ? badgeWidth + px(6) : 0);
  const int wordWidth = std::min(wordWant, std::max(0, room));
  room -= wordWidth;
  // Takes what the word and badge leave. In a head of 120 with the same word and badge, 120 - 36 -
  // 70 = 14 remain, less the gap of 6: the reading gets 8.
  int readingWidth = reading.isEmpty() ? 0 : std::clamp(room - px(6), 0, readingWant);
  // A reading cut to less than its first character (after the bracket of an English one) and "…"
  // says nothing: it goes.
  const QString least = scalarPrefix(reading, reading.startsWith(u'[') ? 2 : 1) + QStringLiteral("…");
  // The first test spares a reading that fits in full, even if it is narrower than one character
  // and an ellipsis.
  if (readingWidth < readingWant && readingWidth < textWidth(f.reading, least)) {
    readingWidth = 0;
  }
  int hx = left;
  g.word = QRect(hx, top, wordWidth, firstLine);
  hx += wordWidth + px(6);
  if (readingWidth > 0) {
    g.reading = QRect(hx, top, readingWidth, firstLine);
    hx += readingWidth + px(6);
  }
  if (badgeWidth > 0 && hx + badgeWidth <= left + columns.head) {
    const int badgeHeight = lineHeight(f.badge) + px(2);
    g.badge = QRect(hx, top + (firstLine - badgeHeight) / 2, badgeWidth, badgeHeight);
  }
  if (columns.twoLines) {
    g.gloss = QRect(left, top + firstLine + px(2), columns.gloss, height - firstLine - px(2));
  } else {
    const int glossLeft = left + columns.head + px(14);
    // Spans from the head column to the count, with a gap of 14 on both sides. If the columns
    // leave nothing, the width is 0 and drawLine draws no meaning.
    g.gloss = QRect(glossLeft, top, std::max(0, countLeft - px(14) - glossLeft), height);
  }
  return g;
}

void HistoryListView::paintRow(QPainter& painter, const QRect& rect, int row) const {
  const QList<HistoryRow>& list = rows();
  // What this row recorded last time goes first; otherwise each repaint would add its texts once
  // more.
  painted_.removeItem(row);
  // Saved and restored around the row because a deleted word lowers the opacity, which would
  // otherwise fade the rows painted after it.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  if (row >= list.size()) {
    paintEmpty(painter, rect, row);
  } else if (list[row].isDay()) {
    paintDay(painter, rect, list[row].day, row);
  } else {
    paintItem(painter, rect, list[row].item, row);
  }
  painter.restore();
}

void HistoryListView::paintDay(QPainter& p, const QRect& rect, const QString& title, int row) const {
  const qreal z = look_.zoom;
  // The fill also matters for the pinned title, which is painted over the rows and must hide them.
  p.fillRect(rect, look_.theme.bg);
  const QRect text(rect.left() + std::lround(16 * z), rect.top() + std::lround(12 * z),
                   rect.width() - std::lround(32 * z), lineHeight(fonts().day));
  drawLine(p, text, fonts().day, look_.theme.fgDim, title, &painted_, row);
}

void HistoryListView::paintEmpty(QPainter& p, const QRect& rect, int row) const {
  const qreal z = look_.zoom;
  const Fonts& f = fonts();
  p.fillRect(rect, look_.theme.bg);
  const int left = rect.left() + std::lround(16 * z);
  const int width = rect.width() - std::lround(32 * z);
  const QRect title(left, rect.top() + std::lround(60 * z), width, lineHeight(f.emptyTitle));
  drawLine(p, title, f.emptyTitle, look_.theme.fg, look_.empty.title, &painted_, row, Qt::AlignHCenter);
  p.setFont(f.emptyBody);
  p.setPen(look_.theme.fgDim);
  // QRect::bottom() is the title's last pixel row, so the 1 moves to the first row beneath it
  // before the gap of 6 is added.
  const QRect body(left, title.bottom() + 1 + std::lround(6 * z), width, rect.bottom() - title.bottom());
  p.drawText(body, Qt::TextWordWrap | Qt::AlignHCenter | Qt::AlignTop, look_.empty.body);
}

void HistoryListView::paintButton(QPainter& p, const QRect& rect, const QString& title, const QColor& titleColor,
                                  int row) const {
  const qreal z = look_.zoom;
  // A pen one pixel wide is centred on its path; moved in by half a pixel, the outline covers
  // whole pixels and stays inside the button.
  const QRectF box = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(controlOutline(look_.theme), 1));
  p.setBrush(look_.theme.bg2);
  p.drawRoundedRect(box, 5 * z, 5 * z);
  // The folder button passes no title, as its picture is drawn over the box by paintFolderIcon.
  if (title.isEmpty()) return;
  drawLine(p, rect, fonts().button, titleColor, title, &painted_, row, Qt::AlignHCenter);
}

void HistoryListView::paintFolderIcon(QPainter& p, const QRect& button, bool inFolders) const {
  // A folder drawn in the theme's colours: filled in the accent for a word in folders, outlined in
  // the secondary text colour for one in none (a colour emoji faded for it would not stand out
  // from the button).
  const qreal h = QFontMetricsF(fonts().button).ascent() * 0.8;
  const qreal w = 1.25 * h;
  // QRect::center() is a whole pixel, so the half moves from that pixel's corner to its middle.
  const QRectF box(button.center().x() + 0.5 - w / 2, button.center().y() + 0.5 - h / 2, w, h);
  QPainterPath folder;
  const qreal tab = 0.22 * h;
  // Runs from under the tab down the left side, along the bottom, up the right side, back along
  // the top and up the slope to the tab. An ascent of 10 gives a folder 8 high and 10 wide.
  folder.moveTo(box.left(), box.top() + tab);
  folder.lineTo(box.left(), box.bottom());
  folder.lineTo(box.right(), box.bottom());
  folder.lineTo(box.right(), box.top() + tab);
  folder.lineTo(box.left() + 0.45 * w, box.top() + tab);
  folder.lineTo(box.left() + 0.35 * w, box.top());
  folder.lineTo(box.left(), box.top());
  folder.closeSubpath();
  const QColor colour = inFolders ? look_.theme.accent : look_.theme.fgDim;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The line grows with the icon but never gets thinner than 1.2: a height of 8 gives 1.2, a
  // height of 20 gives 2.
  p.setPen(QPen(colour, std::max<qreal>(1.2, 0.1 * h), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(inFolders ? QBrush(colour) : Qt::NoBrush);
  p.drawPath(folder);
  p.restore();
}

void HistoryListView::paintItem(QPainter& p, const QRect& rect, const QJsonObject& item, int row) const {
  const Theme& t = look_.theme;
  const Fonts& f = fonts();
  // The word shown in the detail panel: a tint and a bar along the left edge, as the popup's side
  // column marks the word it shows. The texts take the colours that read on the tint.
  const bool picked = look_.picked && rowKey(item) == *look_.picked;
  const TintColors ink = accentTint(t, t.bg, picked ? kPickedRowTint : 0);
  p.fillRect(rect, ink.fill);
  if (picked) {
    // The bar stops short of the row's top and bottom, and its width of 3 stays within the left
    // margin of 16, clear of the word.
    const int inset = static_cast<int>(std::lround(5 * look_.zoom));
    p.fillRect(QRect(rect.left(), rect.top() + inset, static_cast<int>(std::lround(3 * look_.zoom)),
                     std::max(rect.height() - 2 * inset - 1, 0)),
               t.accent);
  }
  // The separator takes the row's own last pixel line, so it adds nothing to the row height.
  p.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), t.border);
  const bool deleted = isDeleted(item);
  // Set after the background and the separator, which keep their full strength; the texts and the
  // restore button are faded. paintRow's restore ends it.
  if (deleted) p.setOpacity(0.45);
  const ItemGeometry g = itemGeometry(item, rect);
  const bool english = textOf(item.value(QLatin1String("lang"))) == QLatin1String("en");
  drawLine(p, g.word, english ? f.wordEn : f.wordJa, ink.text, textOf(item.value(QLatin1String("word"))), &painted_, row);
  if (!g.reading.isNull()) drawLine(p, g.reading, f.reading, ink.secondary, readingText(item), &painted_, row);
  if (!g.badge.isNull()) {
    const QString level = textOf(item.value(QLatin1String("level")));
    p.setPen(Qt::NoPen);
    p.setBrush(entry::levelChipFill(level));
    p.drawRoundedRect(QRectF(g.badge), g.badge.height() / 2.0, g.badge.height() / 2.0);
    drawLine(p, g.badge, f.badge, Qt::white, level, &painted_, row, Qt::AlignHCenter);
  }
  drawLine(p, g.gloss, f.gloss, ink.text, glossText(item), &painted_, row);
  const qint64 count = countOf(item);
  drawLine(p, g.count, count > 1 ? f.countStrong : f.countWeak, count > 1 ? ink.accent : ink.secondary,
           QStringLiteral("×") + QString::number(count), &painted_, row);
  // Without a time column g.time is null, and drawLine returns at once.
  drawLine(p, g.time, f.time, ink.secondary, rowTimeText(integerOf(item.value(QLatin1String("lastAt"))), look_.byCount, now()),
           &painted_, row);
  if (!deleted) {
    // A word in no folder shows an outlined folder, one in folders a filled one.
    paintButton(p, g.folderButton, QString(), t.fg, row);
    paintFolderIcon(p, g.folderButton, !folderIdsOf(item).isEmpty());
    paintButton(p, g.deleteButton, QStringLiteral("刪除"), errorText(t), row);
  } else {
    paintButton(p, g.deleteButton, QStringLiteral("復原"), t.fg, row);
  }
}

// Finds the day title to keep at the top while its words scroll by, and where to draw it. There is
// none for an empty list, for words with no title above them, or while the title is still fully in
// view.
std::optional<HistoryListView::Pinned> HistoryListView::pinnedDay() const {
  const QList<HistoryRow>& list = rows();
  const QModelIndex top = indexAt(QPoint(1, 0));
  if (!top.isValid() || top.row() >= list.size()) return std::nullopt;
  int day = top.row();
  while (day >= 0 && !list[day].isDay()) --day;
  if (day < 0) return std::nullopt;
  const QRect own = visualRect(model_->index(day, 0));
  if (own.top() >= 0) return std::nullopt;  // the title shows in its own place
  // The next day's title pushes it up as it arrives.
  int y = 0;
  // Only rows starting within the title's height can push it. With a title 32 high and the next
  // one at 20, y is 20 - 32 = -12, so the old title slides out as the new one comes in.
  for (int next = top.row() + 1; next < list.size(); ++next) {
    const QRect r = visualRect(model_->index(next, 0));
    if (r.top() >= own.height()) break;
    if (list[next].isDay()) {
      y = std::min(0, r.top() - own.height());
      break;
    }
  }
  return Pinned{day, QRect(0, y, viewport()->width(), own.height())};
}

void HistoryListView::paintEvent(QPaintEvent* event) {
  // A pass over the whole list forgets what the last drew (rows scrolled out of sight); a pass
  // over some rows replaces theirs (paintRow).
  if (event->rect().contains(viewport()->rect())) painted_.clear();
  QListView::paintEvent(event);
  // Drawn after the rows so that it covers them, with a painter opened only once the base class
  // has finished with its own on the viewport.
  if (const std::optional<Pinned> pinned = pinnedDay()) {
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintDay(painter, pinned->rect, rows()[pinned->row].day, pinned->row);
  }
}

void HistoryListView::scrollContentsBy(int dx, int dy) {
  QListView::scrollContentsBy(dx, dy);
  // The pinned title does not move with the rows: the visible rows are drawn anew.
  viewport()->update();
}

HistoryListView::Hit HistoryListView::hitAt(const QPoint& point) const {
  // Tested before the rows, since the pinned title hides what lies beneath: a click on it must not
  // reach the covered word's buttons.
  if (const std::optional<Pinned> pinned = pinnedDay(); pinned && pinned->rect.contains(point)) {
    return {pinned->row, Part::Day, pinned->rect};
  }
  const QModelIndex index = indexAt(point);
  if (!index.isValid()) return {};
  const int row = index.row();
  const QRect rect = visualRect(index);
  const QList<HistoryRow>& list = rows();
  // The empty message has no entry in rows_, so its hit carries -1, which mouseReleaseEvent turns
  // away.
  if (row >= list.size()) return {-1, Part::Empty, rect};
  if (list[row].isDay()) return {row, Part::Day, rect};
  const ItemGeometry g = itemGeometry(list[row].item, rect);
  // The buttons lie inside the row, so they are tested before falling back to the row itself.
  if (g.folderButton.contains(point)) return {row, Part::FolderButton, g.folderButton};
  if (g.deleteButton.contains(point)) return {row, Part::DeleteButton, g.deleteButton};
  return {row, Part::Row, rect};
}

QRect HistoryListView::partRect(int row, Part part) const {
  const QRect rect = visualRect(model_->index(row, 0));
  // Day titles and the empty message have no parts: they give their whole rectangle, except when
  // asked for Part::Row, which only a word has. The range test comes before rows() is indexed.
  if (row < 0 || row >= rows().size() || rows()[row].isDay()) return part == Part::Row ? QRect() : rect;
  const ItemGeometry g = itemGeometry(rows()[row].item, rect);
  switch (part) {
    case Part::FolderButton:
      return g.folderButton;
    case Part::DeleteButton:
      return g.deleteButton;
    default:
      return rect;
  }
}

void HistoryListView::mouseReleaseEvent(QMouseEvent* event) {
  QListView::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const Hit hit = hitAt(event->position().toPoint());
  if (hit.row < 0 || hit.row >= rows().size()) return;
  // A copy, not a reference: a callback may replace the list through setContents, which would
  // destroy the item while it is still in use.
  const QJsonObject item = rows()[hit.row].item;
  switch (hit.part) {
    case Part::FolderButton:
      // The button's rectangle goes out in screen coordinates, so the receiver can place something
      // beside it without knowing this view.
      if (onFolderButton) onFolderButton(item, QRect(viewport()->mapToGlobal(hit.rect.topLeft()), hit.rect.size()));
      break;
    case Part::DeleteButton:
      if (onDeleteButton) onDeleteButton(item);
      break;
    case Part::Row:
      if (onRowClicked) onRowClicked(hit.row);
      break;
    default:
      break;
  }
}

void HistoryListView::mouseMoveEvent(QMouseEvent* event) {
  // No selection and no dragging: the buttons show the pointing hand.
  const Hit hit = hitAt(event->position().toPoint());
  const bool button = hit.part == Part::FolderButton || hit.part == Part::DeleteButton;
  viewport()->setCursor(button ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

bool HistoryListView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const Hit hit = hitAt(help->pos());
    QString text;
    if (hit.part == Part::FolderButton) {
      text = folderButtonToolTip(rows()[hit.row].item, look_.folders);
    } else if (hit.part == Part::Row || hit.part == Part::DeleteButton) {
      text = rowToolTip(rows()[hit.row].item);
    }
    if (text.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      // Passing hit.rect makes Qt hide the tip once the pointer leaves that button or row, so the
      // next part gets its own text.
      QToolTip::showText(help->globalPos(), text, viewport(), hit.rect);
    }
    // Handled here in either case, so the base class does not go on to ask the delegate for a tip
    // of its own.
    return true;
  }
  return QListView::viewportEvent(event);
}

void HistoryListView::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  // Rows take the new width; the empty list's message wraps anew.
  scheduleDelayedItemsLayout();
}

}  // namespace kivomar::words
