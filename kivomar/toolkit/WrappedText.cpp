#include "toolkit/WrappedText.h"

#include <QFontMetricsF>
#include <QMap>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "toolkit/Chars.h"

namespace kivomar {
namespace {

// The lines `width` wide, but for the narrower ones of `narrowed` (line index to width), which
// keep the place their alignment gives them in the full width.
qreal placeLines(QTextLayout& layout, qreal width, const QMap<int, qreal>& narrowed, qreal leading) {
  const Qt::Alignment alignment = layout.textOption().alignment();
  qreal y = 0;
  int index = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine(), ++index) {
    const qreal lineWidth = narrowed.value(index, width);
    line.setLineWidth(lineWidth);
    qreal x = 0;
    if (alignment & Qt::AlignRight) x = width - lineWidth;
    if (alignment & Qt::AlignHCenter) x = (width - lineWidth) / 2;
    line.setPosition(QPointF(x, y));
    y += line.height() + leading;
  }
  layout.endLayout();
  return layout.lineCount() > 0 ? y - leading : 0;
}

QString lineText(const QTextLayout& layout, int index) {
  const QTextLine line = layout.lineAt(index);
  QString text = layout.text().mid(line.textStart(), line.textLength());
  text.remove(QChar(kWordJoiner));
  while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
  return text;
}

// The letters of words that no space sets apart, which Qt's line breaking breaks anywhere.
bool isChineseOrJapanese(char32_t c) {
  switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
      return true;
    default:
      return false;
  }
}

// The most characters between 「 and 」 of a term that a line break never splits.
constexpr int kShortTerm = 6;

// Where the short 「…」 term that a break at `position` would split opens (the index of its 「), or
// -1 when the break splits none: the term's 「 stands before `position` and its 」 at or after it,
// within one paragraph, with at most `kShortTerm` characters between them.
qsizetype splitTermAt(const QString& text, qsizetype position) {
  if (position <= 0 || position >= text.size()) return -1;
  qsizetype open = position - 1;
  while (open >= 0 && text[open] != u'「') {
    if (text[open] == u'」' || text[open] == QChar::LineSeparator) return -1;
    --open;
  }
  if (open < 0) return -1;
  qsizetype close = position;
  while (close < text.size() && text[close] != u'」') {
    if (text[close] == u'「' || text[close] == QChar::LineSeparator) return -1;
    ++close;
  }
  if (close >= text.size()) return -1;
  const QList<uint> term = QStringView(text).mid(open + 1, close - open - 1).toUcs4();
  const qsizetype inside = term.size() - term.count(kWordJoiner);
  return inside <= kShortTerm ? open : -1;
}

// Whether line `index` is the last of its paragraph: the text's last line, or one its own line
// break ends.
bool endsParagraph(const QTextLayout& layout, int index) {
  if (index == layout.lineCount() - 1) return true;
  const QTextLine line = layout.lineAt(index);
  const qsizetype end = line.textStart() + line.textLength();
  return end > 0 && layout.text().at(end - 1) == QChar::LineSeparator;
}

}  // namespace

QString joinedWithinWords(const QString& text) {
  bool any = false;
  for (const char32_t c : QStringView(text).toUcs4()) any = any || isChineseOrJapanese(c);
  if (!any) return text;
  UErrorCode status = U_ZERO_ERROR;
  // One iterator for the thread: making one loads the dictionaries' rules.
  thread_local std::unique_ptr<icu::BreakIterator> words(
      icu::BreakIterator::createWordInstance(icu::Locale("zh", "TW"), status));
  if (U_FAILURE(status) || !words) return text;
  const icu::UnicodeString units(reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
  words->setText(units);
  QString out;
  out.reserve(text.size() * 2);
  int32_t start = words->first();
  for (int32_t end = words->next(); end != icu::BreakIterator::DONE; start = end, end = words->next()) {
    const QStringView word = QStringView(text).mid(start, end - start);
    char32_t before = 0;
    for (qsizetype i = 0; i < word.size();) {
      const char32_t c = QChar::isHighSurrogate(word[i].unicode()) && i + 1 < word.size()
                             ? QChar::surrogateToUcs4(word[i], word[i + 1])
                             : word[i].unicode();
      if (before && isChineseOrJapanese(before) && isChineseOrJapanese(c)) out += QChar(kWordJoiner);
      const qsizetype units16 = QChar::requiresSurrogates(c) ? 2 : 1;
      out += word.mid(i, units16);
      before = c;
      i += units16;
    }
  }
  return out;
}

bool isLoneLine(QStringView line) {
  int characters = 0;
  for (const char32_t c : line.toUcs4()) {
    if (QChar::isPunct(c) || QChar::isSpace(c)) continue;
    if (++characters > 1) return false;
  }
  return true;
}

qreal layOutWrapped(QTextLayout& layout, const QString& text, const QFont& font, Qt::Alignment alignment, qreal width,
                    ChineseBreaks chineseBreaks) {
  QString shown = chineseBreaks == ChineseBreaks::BetweenWords ? joinedWithinWords(text) : text;
  shown.replace(u'\n', QChar::LineSeparator);
  QTextOption option(alignment & Qt::AlignHorizontal_Mask);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setText(shown);
  layout.setFont(font);
  layout.setTextOption(option);
  const qreal leading = QFontMetricsF(font).leading();
  width = std::max(width, qreal(1));

  QMap<int, qreal> narrowed;
  qreal height = placeLines(layout, width, narrowed, leading);
  // A short 「…」 term that a line ends inside goes whole to the next line (narrowed to end before
  // its 「), where it then fits; the lines after flow on from there.
  for (int i = 0; i + 1 < layout.lineCount(); ++i) {
    const QTextLine line = layout.lineAt(i);
    const qsizetype open = splitTermAt(shown, line.textStart() + line.textLength());
    if (open <= line.textStart()) continue;  // none, or it opens the line and cannot move
    QMap<int, qreal> tried = narrowed;
    tried[i] = line.cursorToX(open) - line.cursorToX(line.textStart()) + 1.0 / 64;
    const qreal triedHeight = placeLines(layout, width, tried, leading);
    const QTextLine shortened = layout.lineAt(i);
    const QTextLine next = layout.lineAt(i + 1);
    const bool kept = shortened.textStart() + shortened.textLength() == open &&
                      splitTermAt(shown, next.textStart() + next.textLength()) != open;
    if (kept) {
      narrowed = tried;
      height = triedHeight;
    } else {
      placeLines(layout, width, narrowed, leading);
    }
  }
  QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, shown);
  for (int i = 1; i < layout.lineCount(); ++i) {
    if (!endsParagraph(layout, i) || endsParagraph(layout, i - 1) || !isLoneLine(lineText(layout, i))) continue;
    // The line before, a hair narrower than its text: it breaks at its last break but one.
    const int lines = layout.lineCount();
    QMap<int, qreal> tried = narrowed;
    tried[i - 1] = layout.lineAt(i - 1).naturalTextWidth() - 1.0 / 64;
    const qreal triedHeight = placeLines(layout, width, tried, leading);
    const QTextLine before = layout.lineAt(i - 1);
    const qsizetype moved = before.textStart() + before.textLength();
    breaks.setPosition(moved);
    const bool kept = layout.lineCount() == lines && before.textLength() > 0 && breaks.isAtBoundary() &&
                      splitTermAt(shown, moved) < 0 && endsParagraph(layout, i) && !isLoneLine(lineText(layout, i)) &&
                      layout.lineAt(i).naturalTextWidth() <= width;
    if (kept) {
      narrowed = tried;
      height = triedHeight;
    } else {
      placeLines(layout, width, narrowed, leading);
    }
  }
  return height;
}

QStringList wrappedLines(const QTextLayout& layout) {
  QStringList lines;
  for (int i = 0; i < layout.lineCount(); ++i) lines << lineText(layout, i);
  return lines;
}

void drawWrapped(QPainter& painter, const QRectF& area, const QString& text, const QFont& font, Qt::Alignment alignment,
                 ChineseBreaks breaks) {
  if (text.isEmpty()) return;
  QTextLayout layout;
  const qreal height = layOutWrapped(layout, text, font, alignment, area.width(), breaks);
  qreal top = area.top();
  if (alignment & Qt::AlignVCenter) top += std::max<qreal>(0, (area.height() - height) / 2);
  layout.draw(&painter, QPointF(area.left(), top));
}

}  // namespace kivomar
