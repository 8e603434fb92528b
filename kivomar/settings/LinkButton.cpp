/*
 * A flat text button that opens a web address. The make function stores the address and title, a
 * click runs open(), and open() checks the address with isWebLink before handing it to the
 * settings dialogs' seam. Size and painting both use linkFont(), so the hint matches what is drawn
 * at the current zoom.
 */
#include "settings/LinkButton.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QUrl>

#include <cmath>

#include "settings/SettingsSeams.h"
#include "toolkit/Fonts.h"
#include "toolkit/ThemedControls.h"

namespace kivomar::settings {

bool isWebLink(const QString& url) {
  const QUrl parsed(url, QUrl::StrictMode);
  if (!parsed.isValid()) return false;
  return parsed.scheme() == QLatin1String("http") || parsed.scheme() == QLatin1String("https");
}

LinkButton::LinkButton(QWidget* parent) : QAbstractButton(parent) {
  // Tab reaches the link, but a mouse click does not move the focus to it.
  setFocusPolicy(Qt::TabFocus);
  addPointingHandCursorRect(this);
  connect(this, &QAbstractButton::clicked, this, &LinkButton::open);
}

LinkButton* LinkButton::make(const QString& title, const QString& url, QWidget* parent) {
  auto* button = new LinkButton(parent);
  button->url_ = url;
  button->setText(title);
  button->setToolTip(url);
  return button;
}

void LinkButton::setLinkColor(const QColor& color) {
  color_ = color;
  update();
}

void LinkButton::open() {
  if (isWebLink(url_)) settingsDialogs().openUrl(QUrl(url_, QUrl::StrictMode));
}

QFont LinkButton::linkFont() const {
  QFont font = fonts::system(z(12));
  font.setUnderline(true);
  return font;
}

QSize LinkButton::sizeHint() const {
  const QSizeF size = QFontMetricsF(linkFont()).size(Qt::TextSingleLine, text());
  // Rounded up, plus the one pixel that paintEvent leaves free on each side: a title 50.2 wide
  // asks for 53 and gets 51 to draw in, so it is not cut.
  return {static_cast<int>(std::ceil(size.width())) + 2, static_cast<int>(std::ceil(size.height())) + 2};
}

void LinkButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(linkFont());
  painter.setPen(color_);
  // Narrower than its title (a long address in a narrow window), it cuts the title with "…"; the
  // tool tip has the whole address.
  const QRect room = rect().adjusted(1, 1, -1, -1);
  painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter, painter.fontMetrics().elidedText(text(), Qt::ElideRight, room.width()));
}

void LinkButton::zoomChanged() {
  // The size hint depends on the zoom, so the layout has to ask for it again; a repaint alone
  // would keep the old size.
  updateGeometry();
  update();
}

}  // namespace kivomar::settings
