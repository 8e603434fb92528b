#include "entry/ViewRoutines.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace kivomar::entry {
namespace {

bool isAsciiLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool isJoiner(QChar c) { return c == u'\'' || c == QChar(0x2019) || c == u'-'; }

const QSet<QString>& posAbbreviations() {
  static const QSet<QString> set{
      QStringLiteral("n"),   QStringLiteral("v"),    QStringLiteral("vt"),   QStringLiteral("vi"),  QStringLiteral("a"),
      QStringLiteral("adj"), QStringLiteral("adv"),  QStringLiteral("ad"),   QStringLiteral("prep"), QStringLiteral("conj"),
      QStringLiteral("pron"), QStringLiteral("int"), QStringLiteral("num"),  QStringLiteral("art"), QStringLiteral("abbr"),
      QStringLiteral("aux"), QStringLiteral("pl"),
  };
  return set;
}

bool isSpaceOrTab(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

}  // namespace

std::optional<TextRange> englishWordRange(const QString& text, qsizetype index) {
  if (index < 0 || index >= text.size() || !isAsciiLetter(text[index])) return std::nullopt;
  qsizetype start = index;
  while (start > 0) {
    if (isAsciiLetter(text[start - 1])) {
      --start;
    } else if (start > 1 && isJoiner(text[start - 1]) && isAsciiLetter(text[start - 2])) {
      --start;
    } else {
      break;
    }
  }
  qsizetype end = index + 1;
  while (end < text.size()) {
    if (isAsciiLetter(text[end])) {
      ++end;
    } else if (end + 1 < text.size() && isJoiner(text[end]) && isAsciiLetter(text[end + 1])) {
      ++end;
    } else {
      break;
    }
  }
  if (end - start < 2) return std::nullopt;
  if (end < text.size() && text[end] == u'.' && posAbbreviations().contains(text.mid(start, end - start))) {
    return std::nullopt;
  }
  return TextRange{start, end - start};
}

QString trimSpacesAndTabs(const QString& text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && isSpaceOrTab(text[start])) ++start;
  while (end > start && isSpaceOrTab(text[end - 1])) --end;
  return text.mid(start, end - start);
}

qreal tipMaxWidth(qreal visibleWidth) { return std::min<qreal>(std::max<qreal>(visibleWidth - 30, 120), 340); }

QPointF tipPosition(const QSizeF& size, const QPointF& pointer, const QRectF& visible) {
  const qreal x = std::max(std::min(visible.right() - size.width() - 6, pointer.x() - 18), visible.left() + 4);
  qreal y = pointer.y() - 16 - size.height();
  if (y < visible.top() + 2) y = pointer.y() + 24;
  return QPointF(std::round(x), std::round(y));
}

}  // namespace kivomar::entry
