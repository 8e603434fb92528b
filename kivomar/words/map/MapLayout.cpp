#include "words/map/MapLayout.h"

#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonValue>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "entry/Colors.h"
#include "entry/Style.h"
#include "entry/TextRoutines.h"
#include "toolkit/Fonts.h"

namespace kivomar::words::idea {
namespace {

constexpr qreal kRubySize = 0.46;

// The drawn size of a font in points.
qreal pointSize(const QFont& font) { return entry::fontSize(font); }

QList<QList<IdeaWord>> ringsOf(const QJsonObject& map) {
  QList<QList<IdeaWord>> rings;
  const QJsonValue value = map.value(QStringLiteral("rings"));
  if (!value.isArray()) return rings;
  for (const QJsonValue& ring : value.toArray()) {
    if (rings.size() == kMapRings) break;
    QList<IdeaWord> words;
    for (const QJsonValue& w : ring.toArray()) {
      if (w.isObject()) words.push_back(w.toObject());
    }
    rings.push_back(words);
  }
  return rings;
}

std::shared_ptr<entry::ChipCell> cornerChip(const QString& text, const QFont& font, qreal padX) {
  return std::make_shared<entry::ChipCell>(entry::ChipText{text, font, QColor()}, std::nullopt, std::nullopt, 99, padX, 1,
                                           font);
}

MapNode layoutWord(const IdeaWord& word, int ring, int index, const OrderedRing& ordered, const MapStage& stage,
                   const QRectF& bounds, const QString& lang, const Theme& theme) {
  const bool japanese = lang == QLatin1String("ja");
  const QString ja = wordText(word, QStringLiteral("ja"));
  const QString reading = wordText(word, QStringLiteral("reading"));
  const QString en = wordText(word, QStringLiteral("en"));
  const QString zh = wordText(word, QStringLiteral("zh"));
  const int n = ordered.count();

  const double budget = wordWidthBudget(ring, n);
  const double font = wordFontSize(ring, budget, wordEstimates(word, ring, lang), stage.ux, stage.uy);

  MapNode node;
  node.word = word;
  node.ring = ring;
  node.index = index;
  node.count = n;
  node.start = ordered.start;
  node.font = font;
  if (japanese) {
    node.lines.push_back(MapLine(furiganaLine(ja, reading, entry::hiraginoFont(true, font), theme.fg, theme.fgDim)));
  } else {
    node.lines.push_back(MapLine(en, fonts::system(font, QFont::DemiBold), theme.fg));
  }
  if (ring < 2) {
    if (japanese) {
      node.lines.push_back(MapLine(en, fonts::system(font * 0.78), theme.fgDim));
    } else {
      node.lines.push_back(
          MapLine(furiganaLine(ja, reading, entry::hiraginoFont(false, font * 0.78), theme.fgDim, theme.fgDim)));
    }
  }
  if (!zh.isEmpty()) node.lines.push_back(MapLine(zh, fonts::chinese(font * 0.76), theme.fgDim));

  qreal widest = 0;
  qreal heights = 0;
  for (const MapLine& line : node.lines) {
    widest = std::max(widest, line.width());
    heights += line.height();
  }
  const qreal content = std::min(widest, budget * stage.ux - 1.5 * font);
  const QSizeF capsule(1.5 * font + content, 0.6 * font + heights);
  const QPointF center = clampCapsule(stage.at(ringConstants()[static_cast<size_t>(ring)].radius,
                                               ordered.start + 2 * std::numbers::pi * index / n),
                                      capsule, bounds);
  node.target = center;
  node.frame = QRectF(center.x() - capsule.width() / 2, center.y() - capsule.height() / 2, capsule.width(),
                      capsule.height());

  const QFont chipFont = fonts::system(std::max(9.0, font * 0.5), QFont::DemiBold);
  node.posChip = cornerChip(posLabel(wordText(word, QStringLiteral("pos"))).shortLabel, chipFont, 3);
  if (const auto level = levelOf(word, lang)) node.levelChip = cornerChip(*level, chipFont, 4);
  return node;
}

QList<MapLine> layoutCenter(const IdeaWord& center, const QString& lang, const Theme& theme, double unit) {
  const bool japanese = lang == QLatin1String("ja");
  const QString ja = wordText(center, QStringLiteral("ja"));
  const QString reading = wordText(center, QStringLiteral("reading"));
  const QString en = wordText(center, QStringLiteral("en"));
  const QString zh = wordText(center, QStringLiteral("zh"));
  const double font = centerFontSize(center, lang, unit);
  QList<MapLine> parts;
  if (japanese) {
    parts.push_back(MapLine(furiganaLine(ja, reading, entry::hiraginoFont(true, font), theme.fg, theme.fgDim)));
    parts.push_back(MapLine(en, fonts::system(std::clamp(unit * 2.4, 11.0, 16.0)), theme.fgDim));
  } else {
    parts.push_back(MapLine(en, fonts::system(font, QFont::Bold), theme.fg));
    parts.push_back(MapLine(furiganaLine(ja, reading, entry::hiraginoFont(false, std::clamp(unit * 2.8, 12.0, 18.0)), theme.fgDim,
                                         theme.fgDim)));
  }
  const qreal small = std::clamp(unit * 1.7, 9.0, 12.0);
  const QFont posFont = fonts::system(small, QFont::DemiBold);
  const QString longLabel = posLabel(wordText(center, QStringLiteral("pos"))).longLabel;
  if (const auto level = levelOf(center, lang)) {
    // The level as an inline chip two spaces after the label, centred on the line's lower-case
    // letters; its height is the text's alone (no vertical padding).
    const QFont chipFont = fonts::system(small, QFont::DemiBold);
    auto chip = std::make_shared<entry::ChipCell>(entry::ChipText{*level, chipFont, QColor(Qt::white)},
                                                  entry::levelColor(*level), std::nullopt, 9, 5, 0,
                                                  fonts::system(small));
    parts.push_back(MapLine(longLabel + QStringLiteral("  "), posFont, theme.fgDim, chip));
  } else {
    parts.push_back(MapLine(longLabel, posFont, theme.fgDim));
  }
  if (!zh.isEmpty()) parts.push_back(MapLine(zh, fonts::chinese(std::clamp(unit * 2.4, 11.0, 16.0)), theme.fg));
  return parts;
}

}  // namespace

MapLine::MapLine(std::shared_ptr<const entry::RubyLineCell> ruby) : ruby_(std::move(ruby)) {
  width_ = ruby_->size.width();
  height_ = ruby_->size.height();
}

MapLine::MapLine(const QString& text, const QFont& font, const QColor& color,
                 std::shared_ptr<const entry::ChipCell> chip)
    : text_(text), font_(font), color_(color), chip_(std::move(chip)) {
  if (text_.isEmpty() && !chip_) return;
  const QFontMetricsF metrics(font_);
  textWidth_ = metrics.horizontalAdvance(text_);
  drawnHeight_ = metrics.height();
  qreal width = textWidth_;
  if (chip_) {
    width += chip_->size.width();
    drawnHeight_ = std::max(drawnHeight_, chip_->size.height());
  }
  width_ = std::ceil(width);
  height_ = std::ceil(std::min(1.2 * pointSize(font_), drawnHeight_));
}

void MapLine::draw(QPainter& painter, qreal x0, qreal available, qreal y) const {
  if (ruby_) {
    const qreal w = width_;
    const qreal x = x0 + std::max<qreal>(0, (available - w) / 2);
    painter.save();
    painter.setClipRect(QRectF(x, y - 4, std::min(available, w), height_ + 8), Qt::IntersectClip);
    ruby_->drawLine(painter, QRectF(x, y, w, height_));
    painter.restore();
    return;
  }
  if (width_ <= 0) return;
  const qreal h = std::ceil(drawnHeight_);
  const QRectF rect(x0 + std::max<qreal>(0, (available - width_) / 2), y - (h - height_) / 2,
                    std::min(available, width_), h);
  const QFontMetricsF metrics(font_);
  const qreal baseline = rect.top() + (h - metrics.height()) / 2 + metrics.ascent();
  painter.save();
  painter.setFont(font_);
  painter.setPen(color_);
  const qreal roomForText = chip_ ? std::max<qreal>(0, rect.width() - chip_->size.width()) : rect.width();
  const QString shown = textWidth_ <= roomForText + 0.5 ? text_ : metrics.elidedText(text_, Qt::ElideRight, roomForText);
  painter.drawText(QPointF(rect.left(), baseline), shown);
  if (chip_) {
    const qreal left = rect.left() + std::min(textWidth_, roomForText);
    const QRectF frame(left, baseline + chip_->descent - chip_->size.height(), chip_->size.width(), chip_->size.height());
    entry::drawChip(painter, *chip_, frame);
  }
  painter.restore();
}

std::shared_ptr<entry::RubyLineCell> furiganaLine(const QString& word, const QString& reading, const QFont& font,
                                                  const QColor& color, const QColor& rubyColor) {
  QList<entry::RubySegment> segments;
  if (reading.isEmpty() || reading == word) {
    segments = {{word, std::nullopt}};
  } else if (auto split = entry::splitRuby(word, reading); split && !split->isEmpty()) {
    segments = *split;
  } else {
    segments = {{word, reading}};
  }
  return std::make_shared<entry::RubyLineCell>(segments, font, color, rubyColor, kRubySize);
}

MapLayout layoutMap(const QJsonObject* map, const QSizeF& bounds, const QString& lang, const Theme& theme) {
  MapLayout layout;
  layout.builtFor = bounds;
  layout.stage = stageFor(bounds);
  if (!map) return layout;
  const MapStage& stage = layout.stage;
  const QRectF area(QPointF(0, 0), bounds);

  QList<OrderedRing> rings;
  for (const QList<IdeaWord>& ring : ringsOf(*map)) rings.push_back(orderRing(ring));
  for (int r = 0; r < rings.size(); ++r) layout.bands += ringBands(r, rings[r]);
  layout.sectors = sectorLabels(rings);
  for (int r = 0; r < rings.size(); ++r) {
    const OrderedRing& ring = rings[r];
    for (int k = 0; k < ring.count(); ++k) {
      layout.nodes.push_back(layoutWord(ring.words[k], r, k, ring, stage, area, lang, theme));
    }
  }

  const QJsonValue center = map->value(QStringLiteral("center"));
  layout.hasCenter = true;
  layout.center = center.isObject() ? center.toObject() : IdeaWord();
  layout.centerParts = layoutCenter(layout.center, lang, theme, stage.unit);

  for (const MapNode& node : layout.nodes) layout.toolTipRects.push_back(node.frame);
  const qreal side = stage.unit * 28;
  layout.toolTipRects.push_back(QRectF(stage.center().x() - side / 2, stage.center().y() - side / 2, side, side));
  return layout;
}

}  // namespace kivomar::words::idea
