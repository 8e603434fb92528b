#include "settings/SettingsLabel.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "toolkit/WrappedText.h"

namespace kivomar::settings {

int SettingsLabel::heightForWidth(int width) const {
  if (text().isEmpty()) return 0;
  if (!wordWrap()) return QLabel::heightForWidth(std::min(width, maximumWidth()));
  const QMargins m = contentsMargins();
  QTextLayout layout;
  const qreal height = layOutWrapped(layout, text(), font(), alignment(), std::min(width, maximumWidth()) - m.left() - m.right());
  return static_cast<int>(std::ceil(height)) + m.top() + m.bottom();
}

QSize SettingsLabel::sizeHint() const { return text().isEmpty() ? QSize(0, 0) : QLabel::sizeHint(); }

QSize SettingsLabel::minimumSizeHint() const { return text().isEmpty() ? QSize(0, 0) : QLabel::minimumSizeHint(); }

QStringList SettingsLabel::shownLines() const {
  if (text().isEmpty()) return {};
  if (!wordWrap()) return text().split(u'\n');
  QTextLayout layout;
  layOutWrapped(layout, text(), font(), alignment(), contentsRect().width());
  return wrappedLines(layout);
}

void SettingsLabel::paintEvent(QPaintEvent* event) {
  if (!wordWrap()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  drawWrapped(painter, contentsRect(), text(), font(), alignment());
}

}  // namespace kivomar::settings
