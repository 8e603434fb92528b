/*
 * Draws a flat button whose face is a text glyph, with a rounded fill under the pointer and a mark
 * for keyboard focus. Mouse clicks and the Return key both end in the clicked signal, which runs
 * the callback given at construction. Painting reads the colour fields afresh each time, so a
 * change to them shows at the next repaint.
 */
#include "popup/GlyphButton.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "popup/PopupPaint.h"
#include "toolkit/Fonts.h"

namespace kivomar::popup {

QFont glyphFont(qreal size) {
  QFont font = fonts::system(size);
  // Qt tries the families in this order for each character, so a symbol missing from the first is
  // taken from a later one.
  font.setFamilies({QString::fromLatin1(fonts::kChineseFamily), QStringLiteral("DejaVu Sans"),
                    QString::fromLatin1(fonts::kJapaneseFamily), QString::fromLatin1(fonts::kEmojiFamily)});
  return font;
}

GlyphButton::GlyphButton(const QString& title, const QString& tooltip, qreal fontSize, std::function<void()> onClick,
                         QWidget* parent)
    : QAbstractButton(parent),
      color(128, 128, 128),
      hoverFill(128, 128, 128, 46),
      focusColor(128, 128, 128),
      onClick_(std::move(onClick)) {
  setText(title);
  setToolTip(tooltip);
  setFont(glyphFont(fontSize));
  // Reached with Tab only; a mouse click does not take the focus from the widget that has it.
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::ArrowCursor);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (onClick_) onClick_();
  });
}

void GlyphButton::setHover(bool on) {
  if (hover_ == on) return;
  hover_ = on;
  update();
}

void GlyphButton::applyColor() {
  updateGeometry();
  update();
}

QSize GlyphButton::sizeHint() const {
  // The title's width with a little margin on each side, at least 24 wide; 22 high.
  const qreal title = QFontMetricsF(font()).horizontalAdvance(text());
  // A title 13.2 wide gives ceil(17.2) + 8 = 26; one 10 wide gives 22 and is raised to 24.
  return {std::max(static_cast<int>(std::ceil(title + 4)) + 8, 24), 22};
}

void GlyphButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  // isDown() keeps the fill while the button is pressed without the pointer over it, as with the
  // keyboard.
  if (hover_ || isDown()) {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    painter.fillPath(path, hoverFill);
  }
  if (hasFocus()) drawFocusMark(painter, QRectF(rect()), focusColor);
  painter.setFont(font());
  painter.setPen(color);
  painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
}

void GlyphButton::keyPressEvent(QKeyEvent* event) {
  // Return with a modifier held, and other keys such as Space, keep the base class's handling.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
    click();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void GlyphButton::enterEvent(QEnterEvent* event) {
  setHover(true);
  QAbstractButton::enterEvent(event);
}

void GlyphButton::leaveEvent(QEvent* event) {
  setHover(false);
  QAbstractButton::leaveEvent(event);
}

}  // namespace kivomar::popup
