/*
 * Draws the popup's single text lines and its focus outline with a painter the caller supplies.
 * Both drawing functions save and restore the painter, so a caller's font, pen and brush survive
 * the call.
 */
#include "popup/PopupPaint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

namespace kivomar::popup {
namespace {

// Qt reports a pixel size of -1 for a font set in points, hence the fallback.
qreal fontSize(const QFont& font) { return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF(); }

}  // namespace

qreal drawTextLine(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
                   LineAlign align, PaintedText* painted, int item) {
  if (text.isEmpty() || rect.width() <= 0) return 0;
  const QFontMetricsF metrics(font);
  const QString shown = metrics.elidedText(text, Qt::ElideRight, rect.width());
  if (shown.isEmpty()) return 0;
  const qreal size = fontSize(font);
  // Centring uses 0.88 - 0.5 = 0.38 of the size: at size 20 in a rectangle from 0 to 30 the
  // baseline is 22.6.
  const qreal baseline = align == LineAlign::Top ? rect.top() + 0.88 * size : rect.center().y() + 0.38 * size;
  painter.save();
  painter.setFont(font);
  painter.setPen(color);
  painter.drawText(QPointF(rect.left(), baseline), shown);
  painter.restore();
  if (painted) painted->add(painter, item, shown, font, QPointF(rect.left(), baseline));
  // Measures the elided string, not the full text.
  return metrics.horizontalAdvance(shown);
}

qreal textWidth(const QString& text, const QFont& font) { return QFontMetricsF(font).horizontalAdvance(text); }

void drawFocusMark(QPainter& painter, const QRectF& rect, const QColor& color) {
  constexpr qreal kLine = 1.5;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(color, kLine));
  painter.setBrush(Qt::NoBrush);
  // The inset equals the pen width, so the outer half of the stroke stays inside `rect`.
  painter.drawRoundedRect(rect.adjusted(kLine, kLine, -kLine, -kLine), 4, 4);
  painter.restore();
}

}  // namespace kivomar::popup
