#include "toolkit/MessageLine.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "toolkit/WrappedText.h"

namespace kivomar {

namespace {

// The least width the line gives way to: a few characters of its font.
constexpr qreal kLeastEms = 4;

}  // namespace

MessageLine::MessageLine(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  // Tells the layouts that the height follows the width.
  setWordWrap(true);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void MessageLine::setPreferredWidth(int width) {
  preferredWidth_ = width;
  updateGeometry();
}

qreal MessageLine::layOut(QTextLayout& layout, qreal width) const {
  return layOutWrapped(layout, text(), font(), alignment(), width, ChineseBreaks::BetweenWords);
}

int MessageLine::heightForWidth(int width) const {
  if (text().isEmpty()) return 0;
  const QMargins m = contentsMargins();
  const int inner = std::min(width, maximumWidth()) - m.left() - m.right();
  QTextLayout layout;
  return static_cast<int>(std::ceil(layOut(layout, inner))) + m.top() + m.bottom();
}

int MessageLine::lineCountAt(int width) const {
  if (text().isEmpty()) return 0;
  const QMargins m = contentsMargins();
  QTextLayout layout;
  layOut(layout, std::min(width, maximumWidth()) - m.left() - m.right());
  return layout.lineCount();
}

QStringList MessageLine::linesAt(int width) const {
  if (text().isEmpty()) return {};
  const QMargins m = contentsMargins();
  QTextLayout layout;
  layOut(layout, std::min(width, maximumWidth()) - m.left() - m.right());
  return wrappedLines(layout);
}

QSize MessageLine::sizeHint() const {
  if (text().isEmpty()) return QSize(0, 0);
  const QMargins m = contentsMargins();
  // The widest line the text has (line breaks of its own included), plus a pixel of rounding.
  qreal natural = 0;
  for (const QString& part : text().split(u'\n')) natural = std::max(natural, QFontMetricsF(font()).horizontalAdvance(part));
  int width = static_cast<int>(std::ceil(natural)) + 1 + m.left() + m.right();
  if (preferredWidth_ > 0) width = std::min(width, preferredWidth_);
  width = std::min(width, maximumWidth());
  return QSize(width, heightForWidth(width));
}

QSize MessageLine::minimumSizeHint() const {
  if (text().isEmpty()) return QSize(0, 0);
  const QSize hint = sizeHint();
  const int least = static_cast<int>(std::ceil(kLeastEms * QFontMetricsF(font()).height()));
  return QSize(std::min(hint.width(), least), hint.height());
}

void MessageLine::paintEvent(QPaintEvent*) {
  if (text().isEmpty()) return;
  QPainter painter(this);
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  // Centred vertically when the line is given more height than it needs (beside taller buttons).
  drawWrapped(painter, contentsRect(), text(), font(), alignment(), ChineseBreaks::BetweenWords);
}

}  // namespace kivomar
