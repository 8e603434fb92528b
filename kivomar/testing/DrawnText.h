// Contrast as a person measures it in a picture of small text: the thin strokes of Chinese
// characters at 9 to 11 points seldom cover a whole pixel, so a stroke's pixels are its colour
// blended with the background, and a colour that reads on paper may not where it is drawn. These
// helpers draw text at sixteen places a quarter pixel apart (text lands anywhere between pixels)
// and measure what its strokes reach there.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "toolkit/Contrast.h"

namespace kivomar::testing {

// Pixels that show ink stand at least this far from the background.
inline constexpr qreal kInkContrast = 1.1;

// The boxes of the Han characters of `text` in `font`, drawn from the baseline point `origin`,
// each as high as the font's ascent and descent.
inline QList<QRectF> hanCharacterBoxes(const QString& text, const QFont& font, QPointF origin) {
  const QFontMetricsF metrics(font);
  QList<QRectF> boxes;
  qreal x = origin.x();
  for (const uint scalar : text.toUcs4()) {
    const qreal advance = metrics.horizontalAdvance(QString::fromUcs4(reinterpret_cast<const char32_t*>(&scalar), 1));
    if (QChar::script(scalar) == QChar::Script_Han) {
      boxes.push_back(QRectF(x, origin.y() - metrics.ascent(), advance, metrics.ascent() + metrics.descent()));
    }
    x += advance;
  }
  return boxes;
}

// What the strokes in `areas` of `image` reach against `background`: of the pixels that show ink,
// the darkest tenth (the cores of the strokes, not a lucky pixel a stem happens to cover whole)
// must read, so the answer is the contrast the pixel a tenth of the way down reaches. None
// without ink.
inline std::optional<qreal> strokeContrast(const QImage& image, const QList<QRectF>& areas, const QColor& background) {
  std::vector<qreal> ink;
  for (const QRectF& area : areas) {
    const QRect pixels = QRect(QPoint(static_cast<int>(std::floor(area.left())), static_cast<int>(std::floor(area.top()))),
                               QPoint(static_cast<int>(std::ceil(area.right())) - 1, static_cast<int>(std::ceil(area.bottom())) - 1)) &
                         image.rect();
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
      for (int x = pixels.left(); x <= pixels.right(); ++x) {
        const qreal ratio = contrastRatio(image.pixelColor(x, y), background);
        if (ratio >= kInkContrast) ink.push_back(ratio);
      }
    }
  }
  if (ink.empty()) return std::nullopt;
  std::sort(ink.begin(), ink.end(), std::greater<>());
  return ink[ink.size() / 10];
}

// The least `strokeContrast` of text drawn at sixteen places: `paint` draws it with its top-left
// corner at the point it is given into an image of `size` filled with `under`, `areas` gives the
// rectangles to measure for that point, and `background` is what the text stands on there.
inline qreal drawnContrast(const std::function<void(QPainter&, QPointF)>& paint,
                           const std::function<QList<QRectF>(QPointF)>& areas, QSize size, const QColor& under,
                           const QColor& background) {
  qreal least = 21;
  for (int place = 0; place < 16; ++place) {
    const QPointF at(4 + 0.25 * (place % 4), 4 + 0.25 * (place / 4));
    QImage image(size + QSize(8, 8), QImage::Format_ARGB32_Premultiplied);
    image.fill(under);
    {
      QPainter painter(&image);
      paint(painter, at);
    }
    if (const auto reached = strokeContrast(image, areas(at), background)) least = std::min(least, *reached);
  }
  return least;
}

// The same for the Chinese text of a chip of the entry cells (drawn with its `draw`, its text where
// its `textLine` says), against its fill over `under`; the rows next to its outline are left out.
template <class Chip>
qreal drawnChipContrast(const Chip& chip, const QColor& under) {
  const QColor background = chip.fill ? compositeOver(*chip.fill, under) : under;
  const QSize size(static_cast<int>(std::ceil(chip.size.width())), static_cast<int>(std::ceil(chip.size.height())));
  return drawnContrast([&](QPainter& painter, QPointF at) { chip.draw(painter, QRectF(at, chip.size)); },
                       [&](QPointF at) {
                         const QRectF frame(at, chip.size);
                         const QRectF inside = frame.adjusted(1.5, 1.5, -1.5, -1.5);
                         QList<QRectF> boxes;
                         for (const QRectF& box : hanCharacterBoxes(chip.text.text, chip.text.font, chip.textLine(frame)->origin)) {
                           boxes.push_back(box & inside);
                         }
                         return boxes;
                       },
                       size, under, background);
}

}  // namespace kivomar::testing
