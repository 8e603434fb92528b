#include "words/WordsPalette.h"

#include <QPainter>

#include "bridge/EngineCall.h"
#include "toolkit/ThemePalette.h"

namespace kivomar::words {

Theme themeFromSettings() {
  const CallResult settings = engineCall(QStringLiteral("get_settings"));
  QString name = QStringLiteral("dark");
  if (settings && settings->isObject()) {
    const QJsonValue value = settings->toObject().value(QLatin1String("theme"));
    if (value.isString()) name = value.toString();
  }
  return themeNamed(name);
}

void applyThemePalette(QWidget* widget, const Theme& theme) {
  if (widget) applyWindowTheme(widget, theme);
}

void setTextColor(QWidget* widget, const QColor& color) {
  QPalette p = widget->palette();
  p.setColor(QPalette::WindowText, color);
  p.setColor(QPalette::Text, color);
  widget->setPalette(p);
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(foregroundRole()));
  painter.setFont(font());
  const QRect area = contentsRect();
  const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
  painter.drawText(area, static_cast<int>(alignment() | Qt::TextSingleLine), shown);
}

}  // namespace kivomar::words
