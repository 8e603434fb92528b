#include "words/WordsPalette.h"

#include <QPainter>

#include "bridge/EngineCall.h"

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
  if (!widget) return;
  QPalette p = widget->palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(group, QPalette::Window, theme.bg);
    p.setColor(group, QPalette::WindowText, theme.fg);
    p.setColor(group, QPalette::Base, theme.bg);
    p.setColor(group, QPalette::AlternateBase, theme.bg2);
    p.setColor(group, QPalette::Text, theme.fg);
    p.setColor(group, QPalette::Button, theme.bg2);
    p.setColor(group, QPalette::ButtonText, theme.fg);
    p.setColor(group, QPalette::Highlight, theme.accent);
    p.setColor(group, QPalette::HighlightedText, Qt::white);
    p.setColor(group, QPalette::PlaceholderText, theme.fgDim);
    p.setColor(group, QPalette::ToolTipBase, theme.bg2);
    p.setColor(group, QPalette::ToolTipText, theme.fg);
    p.setColor(group, QPalette::Light, theme.border);
    p.setColor(group, QPalette::Midlight, theme.border);
    p.setColor(group, QPalette::Mid, theme.border);
    p.setColor(group, QPalette::Dark, theme.border);
    p.setColor(group, QPalette::Shadow, theme.border);
  }
  p.setColor(QPalette::Disabled, QPalette::WindowText, theme.fgDim);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, theme.fgDim);
  p.setColor(QPalette::Disabled, QPalette::Text, theme.fgDim);
  widget->setPalette(p);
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
