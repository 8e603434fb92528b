#include "toolkit/MessageLine.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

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
  QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  QString shown = text();
  shown.replace(u'\n', QChar::LineSeparator);  // its own line breaks
  layout.setText(shown);
  layout.setFont(font());
  layout.setTextOption(option);
  const qreal leading = QFontMetricsF(font()).leading();
  qreal y = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::max(width, qreal(1)));
    line.setPosition(QPointF(0, y));
    y += line.height() + leading;
  }
  layout.endLayout();
  return y - (layout.lineCount() > 0 ? leading : 0);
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
  const QRect area = contentsRect();
  QTextLayout layout;
  const qreal height = layOut(layout, area.width());
  // Centred vertically when the line is given more height than it needs (beside taller buttons).
  qreal top = area.top();
  if (alignment() & Qt::AlignVCenter) top += std::max<qreal>(0, (area.height() - height) / 2);
  layout.draw(&painter, QPointF(area.left(), top));
}

}  // namespace kivomar
