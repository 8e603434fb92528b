#include "settings/NavButton.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "toolkit/ControlRules.h"
#include "toolkit/Fonts.h"

namespace kivomar::settings {

NavColors navColors(const Theme& theme, bool on, bool hover) {
  if (on) {
    const TintColors tint = accentTint(theme, theme.bg2, kNavOnTint);
    return {tint.fill, tint.accent};
  }
  return {hover ? theme.chip : QColor(Qt::transparent), theme.fg};
}

NavButton::NavButton(const QString& title, QWidget* parent) : QWidget(parent), label_(new QLabel(title, this)) {
  auto* row = new QHBoxLayout(this);
  row->setSpacing(0);
  row->addWidget(label_, 1, Qt::AlignVCenter);
  setAttribute(Qt::WA_Hover);
  restyle();
}

void NavButton::setOn(bool on, const Theme& theme) {
  on_ = on;
  theme_ = theme;
  restyle();
}

void NavButton::setHover(bool on) {
  if (hover_ == on) return;
  hover_ = on;
  update();
}

void NavButton::restyle() {
  const int inset = static_cast<int>(std::lround(z(12)));
  layout()->setContentsMargins(inset, 0, inset, 0);
  setFixedSize(static_cast<int>(std::lround(z(144))), static_cast<int>(std::lround(z(30))));
  label_->setFont(fonts::system(z(13), on_ ? QFont::DemiBold : QFont::Normal));
  QPalette p = label_->palette();
  p.setColor(QPalette::WindowText, navColors(theme_, on_, hover_).label);
  label_->setPalette(p);
  update();
}

void NavButton::zoomChanged() { restyle(); }

void NavButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds = rect();
  QPainterPath path;
  path.addRoundedRect(bounds, z(7), z(7));
  painter.fillPath(path, navColors(theme_, on_, hover_).fill);
  if (on_) {
    QPainterPath bar;
    bar.addRoundedRect(QRectF(0, z(7), z(3), bounds.height() - z(14)), z(1.5), z(1.5));
    painter.fillPath(bar, theme_.accent);
  }
}

void NavButton::enterEvent(QEnterEvent*) { setHover(true); }
void NavButton::leaveEvent(QEvent*) { setHover(false); }

// The press only claims the click; the release picks.
void NavButton::mousePressEvent(QMouseEvent* event) { event->accept(); }

void NavButton::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton && pick) pick();
}

}  // namespace kivomar::settings
