#include "onboarding/OnboardingWidgets.h"

#include <QCloseEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "toolkit/ThemePalette.h"
#include "toolkit/Contrast.h"

namespace kivomar::onboarding {

void setTextColor(QWidget* widget, const QColor& color) {
  QPalette p = widget->palette();
  p.setColor(QPalette::WindowText, color);
  p.setColor(QPalette::Text, color);
  widget->setPalette(p);
}

QLabel* makeLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  label->setTextFormat(Qt::PlainText);
  setTextColor(label, color);
  return label;
}

WrappingLabel::WrappingLabel(const QString& text, int preferredMaxWidth, QWidget* parent)
    : QLabel(text, parent), preferredMaxWidth_(preferredMaxWidth) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setMaximumWidth(preferredMaxWidth);
}

QSize WrappingLabel::sizeHint() const {
  if (text().isEmpty()) return QSize(0, 0);
  const QMargins m = contentsMargins();
  const int natural = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 1 + m.left() + m.right();
  const int width = std::min(natural, preferredMaxWidth_);
  return QSize(width, heightForWidth(width));
}

// Narrower than its wish when its row is short of room; the layout asks the height for the width
// it gives (the height here is the one at the wished width, so that a scrolling page is not made
// as tall as the narrowest wrapping would be).
QSize WrappingLabel::minimumSizeHint() const {
  const QSize hint = sizeHint();
  return QSize(std::min(hint.width(), 80), hint.height());
}

QLabel* makeWrappingLabel(const QString& text, const QFont& font, const QColor& color, int maxWidth, QWidget* parent) {
  QLabel* label = maxWidth > 0 ? new WrappingLabel(text, maxWidth, parent) : new QLabel(text, parent);
  label->setFont(font);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  setTextColor(label, color);
  return label;
}

ElidedLabel::ElidedLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : QWidget(parent), text_(text), color_(color) {
  setFont(font);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString ElidedLabel::shownText() const { return fontMetrics().elidedText(text_, Qt::ElideRight, width()); }

QSize ElidedLabel::sizeHint() const {
  const QFontMetrics fm = fontMetrics();
  return QSize(fm.horizontalAdvance(text_) + 1, fm.height());
}

QSize ElidedLabel::minimumSizeHint() const { return QSize(0, fontMetrics().height()); }

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(color_);
  painter.setFont(font());
  painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shownText());
}

void setWindowAppearance(QWidget* window, const Theme& theme) { applyWindowTheme(window, theme); }

ControllerWindow::ControllerWindow(Qt::WindowFlags flags) : QWidget(nullptr, flags) {}

void ControllerWindow::closeEvent(QCloseEvent* event) {
  if (onClose) onClose();
  QWidget::closeEvent(event);
}

void styleThinScrollBar(QScrollBar* bar, const QColor& color) {
  bar->setStyleSheet(QStringLiteral("QScrollBar:vertical{width:8px;background:transparent;margin:2px 1px 2px 0;}"
                                    "QScrollBar::handle:vertical{background:%1;border-radius:3px;min-height:24px;}"
                                    "QScrollBar::add-line,QScrollBar::sub-line{height:0;}"
                                    "QScrollBar::add-page,QScrollBar::sub-page{background:transparent;}")
                         .arg(color.name(QColor::HexArgb)));
}

namespace {

// Moves the window of the watched view when a press reaches the view itself (directly, or passed
// up from a child that ignored it).
class BackgroundMover : public QObject {
 public:
  explicit BackgroundMover(QWidget* view) : QObject(view) { view->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress) return false;
    auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() != Qt::LeftButton) return false;
    QWindow* handle = static_cast<QWidget*>(watched)->window()->windowHandle();
    // A platform without system moves (offscreen) leaves the window where it is.
    return handle && handle->startSystemMove();
  }
};

}  // namespace

void moveWindowByBackground(QWidget* view) { new BackgroundMover(view); }

}  // namespace kivomar::onboarding
