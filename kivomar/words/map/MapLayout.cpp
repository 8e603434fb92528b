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
#include "toolkit/Chars.h"
#include "toolkit/Contrast.h"
#include "toolkit/Fonts.h"
#include "words/map/MapPlacement.h"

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

// A ring word at base font `font`, its capsule at the origin: the lines, the capsule's size and
// corner radius, and the corner chips.
MapNode layoutWord(const IdeaWord& word, int ring, int index, const OrderedRing& ordered, const MapStage& stage,
                   double font, const QString& lang, const Theme& theme) {
  const bool japanese = lang == QLatin1String("ja");
  const QString ja = wordText(word, QStringLiteral("ja"));
  const QString reading = wordText(word, QStringLiteral("reading"));
  const QString en = wordText(word, QStringLiteral("en"));
  const QString zh = wordText(word, QStringLiteral("zh"));
  const int n = ordered.count();
  const double budget = wordWidthBudget(ring, n);

  MapNode node;
  node.word = word;
  node.ring = ring;
  node.index = index;
  node.count = n;
  node.start = ordered.start;
  node.font = font;
  const QColor dim = capsuleSecondaryText(kindOf(word), theme);
  if (japanese) {
    node.lines.push_back(MapLine(furiganaLine(ja, reading, entry::hiraginoFont(true, font), theme.fg, dim)));
  } else {
    node.lines.push_back(MapLine(en, fonts::system(font, QFont::DemiBold), theme.fg));
  }
  if (ring < 2) {
    if (japanese) {
      node.lines.push_back(MapLine(en, fonts::system(font * 0.78), dim));
    } else {
      node.lines.push_back(MapLine(furiganaLine(ja, reading, entry::hiraginoFont(false, font * 0.78), dim, dim)));
    }
  }
  if (!zh.isEmpty()) node.lines.push_back(MapLine(zh, fonts::chinese(font * 0.76), dim));

  qreal widest = 0;
  qreal heights = 0;
  for (const MapLine& line : node.lines) {
    widest = std::max(widest, line.width());
    heights += line.height();
  }
  // The word itself is never cut: the capsule is at least as wide as its own line. The other lines
  // share the width budget and end in "…" beyond it, but a meaning keeps at least its first five
  // characters (a word that then finds no room is left off, and counted).
  qreal least = node.lines.first().width();
  for (qsizetype i = 1; i < node.lines.size(); ++i) {
    const MapLine& line = node.lines[i];
    if (line.isRuby() || scalarCount(line.text()) <= 5) {
      least = std::max(least, line.width());
    } else {
      const QString cut = scalarPrefix(line.text(), 5) + QStringLiteral("…");
      least = std::max(least, std::min(line.width(), std::ceil(QFontMetricsF(line.font()).horizontalAdvance(cut)) + 1));
    }
  }
  const qreal content = std::max(least, std::min(widest, budget * stage.ux - 1.5 * font));
  node.frame = QRectF(0, 0, 1.5 * font + content, 0.6 * font + heights);

  const QFont chipFont = fonts::system(std::max(9.0, font * 0.5), QFont::DemiBold);
  node.posChip = cornerChip(posLabel(wordText(word, QStringLiteral("pos"))).shortLabel, chipFont, 3);
  if (const auto level = levelOf(word, lang)) node.levelChip = cornerChip(*level, chipFont, 4);
  node.radius = capsuleRadius(node.frame.size(), node.lineRects());
  return node;
}

// The centre word's lines; `headFont` sets the word's size in place of the one its unit gives.
QList<MapLine> layoutCenter(const IdeaWord& center, const QString& lang, const Theme& theme, double unit,
                            std::optional<double> headFont = std::nullopt) {
  const bool japanese = lang == QLatin1String("ja");
  const QString ja = wordText(center, QStringLiteral("ja"));
  const QString reading = wordText(center, QStringLiteral("reading"));
  const QString en = wordText(center, QStringLiteral("en"));
  const QString zh = wordText(center, QStringLiteral("zh"));
  const double font = headFont.value_or(centerFontSize(center, lang, unit));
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
                                                  entry::levelChipFill(*level), std::nullopt, 9, 5, 0,
                                                  fonts::system(small));
    parts.push_back(MapLine(longLabel + QStringLiteral("  "), posFont, theme.fgDim, chip));
  } else {
    parts.push_back(MapLine(longLabel, posFont, theme.fgDim));
  }
  if (!zh.isEmpty()) parts.push_back(MapLine(zh, fonts::chinese(std::clamp(unit * 2.4, 11.0, 16.0)), theme.fg));
  return parts;
}

// Whether the centre's lines `parts` (the word with the speaker glyph after it) stand inside the
// ring of a disc of `diameter`, with a point to spare.
bool centerFitsDisc(const QList<MapLine>& parts, double diameter, double unit) {
  const CenterPlaces places = placeCenter(parts, QPointF(), diameter, unit);
  QList<QRectF> rects{places.speaker};
  for (qsizetype i = 0; i < parts.size(); ++i) {
    rects << parts[i].drawnRect(places.lines[i].x(), places.lines[i].width(), places.lines[i].y());
  }
  const double radius = diameter / 2 - 1;
  for (const QRectF& r : rects) {
    if (r.isEmpty()) continue;
    const double x = std::max(std::abs(r.left()), std::abs(r.right()));
    const double y = std::max(std::abs(r.top()), std::abs(r.bottom()));
    if (std::hypot(x, y) > radius) return false;
  }
  return true;
}

// The centre's lines and the disc that holds them: unit × 28, or as large as they need up to the
// stage's (and the view's) smaller side. Lines that still do not fit are left out, the part of
// speech first, then the Chinese, then the second language's line; a word alone that does not fit
// is set smaller, down to 11 points.
double fitCenter(QList<MapLine>& parts, const IdeaWord& center, const QString& lang, const Theme& theme,
                 const MapStage& stage, const QSizeF& bounds) {
  const double unit = stage.unit;
  const double least = unit * 28;
  const double most = std::max(least, std::min({stage.rect.width(), stage.rect.height(), bounds.width() - 4,
                                                bounds.height() - 4}));
  double headFont = centerFontSize(center, lang, unit);
  for (;;) {
    if (centerFitsDisc(parts, most, unit)) {
      if (centerFitsDisc(parts, least, unit)) return least;
      double low = least;
      double high = most;
      for (int i = 0; i < 30; ++i) {
        const double mid = (low + high) / 2;
        (centerFitsDisc(parts, mid, unit) ? high : low) = mid;
      }
      return high;
    }
    if (parts.size() > 1) {
      parts.removeAt(parts.size() >= 3 ? 2 : 1);
    } else if (headFont > 11) {
      headFont = std::max(11.0, headFont * 0.9);
      parts = layoutCenter(center, lang, theme, unit, headFont).mid(0, 1);
    } else {
      // Still too wide: the word, without its reading, cut at the tail to the disc's width there.
      const MapLine& head = parts.first();
      const QFont font = head.isRuby() ? head.ruby()->font() : head.font();
      const QString word = head.isRuby() ? head.ruby()->string : head.text();
      const QFontMetricsF metrics(font);
      const CenterPlaces places = placeCenter(parts, QPointF(), most, unit);
      const double half = std::ceil(metrics.height()) / 2;
      const double room = 2 * std::sqrt(std::max(0.0, std::pow(most / 2 - 1, 2) - half * half)) -
                          (places.speaker.width() + 4) - 3;
      parts = {MapLine(metrics.elidedText(word, Qt::ElideRight, std::max(0.0, room)), font, head.isRuby() ? theme.fg : head.color())};
      return most;
    }
  }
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

QRectF MapLine::drawnRect(qreal x0, qreal available, qreal y) const {
  const qreal x = x0 + std::max<qreal>(0, (available - width_) / 2);
  if (ruby_) return QRectF(x, y, std::min(available, width_), height_);
  if (width_ <= 0) return {};
  const qreal h = std::ceil(drawnHeight_);
  return QRectF(x, y - (h - height_) / 2, std::min(available, width_), h);
}

void MapLine::draw(QPainter& painter, qreal x0, qreal available, qreal y) const {
  if (ruby_) {
    const qreal w = width_;
    const qreal x = x0 + std::max<qreal>(0, (available - w) / 2);
    // Cut at the text's width only: readings that reach past the word's own ends stay whole.
    painter.save();
    painter.setClipRect(QRectF(x0, y - 4, available, height_ + 8), Qt::IntersectClip);
    ruby_->drawLine(painter, QRectF(x, y, w, height_));
    painter.restore();
    return;
  }
  if (width_ <= 0) return;
  const PaintedLine text = painted(x0, available, y);
  painter.save();
  painter.setFont(font_);
  painter.setPen(color_);
  painter.drawText(text.origin, text.text);
  if (chip_) {
    const QRectF rect = drawnRect(x0, available, y);
    const qreal left = rect.left() + std::min(textWidth_, roomForText(rect));
    const qreal baseline = text.origin.y();
    const QRectF frame(left, baseline + chip_->descent - chip_->size.height(), chip_->size.width(), chip_->size.height());
    entry::drawChip(painter, *chip_, frame);
  }
  painter.restore();
}

qreal MapLine::roomForText(const QRectF& rect) const {
  return chip_ ? std::max<qreal>(0, rect.width() - chip_->size.width()) : rect.width();
}

PaintedLine MapLine::painted(qreal x0, qreal available, qreal y) const {
  const QRectF rect = drawnRect(x0, available, y);
  if (ruby_) return ruby_->textLine(rect).value_or(PaintedLine{});
  if (width_ <= 0) return {};
  // The text's own height centred in the rectangle, which may be the chip's.
  const QFontMetricsF metrics(font_);
  const qreal baseline = rect.top() + (rect.height() - metrics.height()) / 2 + metrics.ascent();
  const qreal room = roomForText(rect);
  const QString shown = textWidth_ <= room + 0.5 ? text_ : metrics.elidedText(text_, Qt::ElideRight, room);
  return {-1, shown, font_, QPointF(rect.left(), baseline)};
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

QList<QRectF> MapNode::lineRects() const {
  QList<QRectF> rects;
  qreal y = 0.3 * font;
  for (const MapLine& line : lines) {
    const QRectF rect = line.drawnRect(textLeft(), textWidth(), y);
    if (!rect.isEmpty()) rects.push_back(rect);
    y += line.height();
  }
  return rects;
}

// A corner chip's top: 0.45 of it above the capsule's top edge, or higher where that would reach
// down to the first line (the word's reading): a chip marks the corner, never covers the word.
double MapNode::chipTop(double chipHeight) const {
  const double firstLine = lines.isEmpty() ? 0.3 * font : lines.first().drawnRect(textLeft(), textWidth(), 0.3 * font).top();
  return std::min(-0.45 * chipHeight, firstLine - chipHeight - 0.5);
}

QRectF MapNode::posChipRect() const {
  if (!posChip) return {};
  const QSizeF s = posChip->size;
  return QRectF(-0.35 * s.width(), chipTop(s.height()), s.width(), s.height());
}

QRectF MapNode::levelChipRect() const {
  if (!levelChip) return {};
  const QSizeF s = levelChip->size;
  return QRectF(frame.width() - 0.65 * s.width(), chipTop(s.height()), s.width(), s.height());
}

std::optional<entry::ChipCell> MapNode::posChipIn(const Theme& theme) const {
  if (!posChip) return std::nullopt;
  entry::ChipCell chip = *posChip;
  chip.fill = theme.bg2;
  chip.text.color = smallTextOn(theme.fgDim, theme.bg2);
  chip.stroke = controlOutline(theme);
  return chip;
}

std::optional<entry::ChipCell> MapNode::levelChipIn(const Theme&) const {
  if (!levelChip) return std::nullopt;
  entry::ChipCell chip = *levelChip;
  chip.text.color = Qt::white;
  chip.fill = entry::levelChipFill(chip.text.text);
  chip.stroke.reset();
  return chip;
}

QRectF MapNode::footprint() const {
  QRectF box(QPointF(0, 0), frame.size());
  if (posChip) box |= posChipRect();
  if (levelChip) box |= levelChipRect();
  return box.translated(-frame.width() / 2, -frame.height() / 2);
}

QFont speakerFont(double unit) { return fonts::system(std::clamp(unit * 2.4, 11.0, 16.0)); }

CenterPlaces placeCenter(const QList<MapLine>& parts, QPointF m, double diameter, double unit) {
  CenterPlaces places;
  const qreal gap = unit * 0.4;
  qreal heights = 0;
  for (const MapLine& line : parts) heights += line.height();
  qreal y = m.y() - (gap * static_cast<double>(std::max<qsizetype>(parts.size() - 1, 0)) + heights) / 2;
  const qreal available = 0.9 * diameter;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const MapLine& line = parts[i];
    if (i == 0) {
      const QFontMetricsF glyph(speakerFont(unit));
      const QSizeF speaker(std::ceil(glyph.horizontalAdvance(kSpeakerGlyph)), std::ceil(glyph.height()));
      const qreal x1 = m.x() - (line.width() + 4 + speaker.width()) / 2;
      places.lines.push_back(QRectF(x1, y, line.width(), line.height()));
      places.speaker = QRectF(QPointF(x1 + line.width() + 4, y + (line.height() - speaker.height()) / 2), speaker);
    } else {
      places.lines.push_back(QRectF(m.x() - available / 2, y, available, line.height()));
    }
    y += gap + line.height();
  }
  return places;
}

QFont sectorLabelFont(double unit) {
  const double size = std::clamp(unit * 2.1, 11.0, 15.0);
  QFont font = fonts::system(size, QFont::Bold);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.25 * size);
  return font;
}

QSizeF sectorLabelSize(const QString& text, bool vertical, double unit) {
  const QFont font = sectorLabelFont(unit);
  const QFontMetricsF metrics(font);
  const double size = entry::fontSize(font);
  if (!vertical) return {std::ceil(metrics.horizontalAdvance(text)), std::ceil(metrics.height())};
  qreal widest = 0;
  const QList<uint> scalars = text.toUcs4();
  for (const uint scalar : scalars) {
    widest = std::max(widest, metrics.horizontalAdvance(QString::fromUcs4(reinterpret_cast<const char32_t*>(&scalar), 1)));
  }
  return {std::ceil(widest), std::ceil(1.25 * size * static_cast<double>(scalars.size()))};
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

  const QJsonValue center = map->value(QStringLiteral("center"));
  layout.hasCenter = true;
  layout.center = center.isObject() ? center.toObject() : IdeaWord();
  layout.centerParts = layoutCenter(layout.center, lang, theme, stage.unit);
  layout.disc = fitCenter(layout.centerParts, layout.center, lang, theme, stage, bounds);

  // The disc, its halo and the ring drawn round it when the centre is selected stay clear.
  MapPlacer placer(stage, area, layout.disc / 2 + 10);
  for (int r = 0; r < rings.size(); ++r) {
    const OrderedRing& ring = rings[r];
    const RingConstants& constants = ringConstants()[static_cast<size_t>(r)];
    const double budget = wordWidthBudget(r, ring.count());
    for (int k = 0; k < ring.count(); ++k) {
      const IdeaWord& word = ring.words[k];
      const double font = wordFontSize(r, budget, wordEstimates(word, r, lang), stage.ux, stage.uy);
      MapNode node = layoutWord(word, r, k, ring, stage, font, lang, theme);
      const QRectF natural = node.footprint();
      const double angle = ring.angleAt(k);
      bool placed = false;
      // Where the room is tight the word tries smaller fonts, down to its ring's smallest: a spot is
      // looked for with its footprint scaled, and the word is laid out again only for a spot found
      // (and used when its real footprint is free there).
      for (double f = font;; f = std::max(constants.fontMin, f * 0.85)) {
        const double scale = f / font;
        const QRectF scaled(natural.topLeft() * scale, natural.bottomRight() * scale);
        if (const auto at = placer.place(scaled, constants.radius, angle, ring.slot())) {
          if (f != font) node = layoutWord(word, r, k, ring, stage, f, lang, theme);
          const QRectF real = node.footprint();
          if (placer.isFree(real.translated(*at))) {
            node.target = *at;
            node.frame.moveCenter(*at);
            placer.take(real.translated(*at));
            layout.nodes.push_back(std::move(node));
            placed = true;
            break;
          }
        }
        if (f <= constants.fontMin + 1e-9) break;
      }
      if (!placed) ++layout.leftOut;
    }
  }

  // The kind labels, in the room the words left.
  for (const MapSector& sector : layout.sectors) {
    const RelationKind* row = relationKind(sector.kind);
    if (!row || row->kind != sector.kind) continue;
    MapLabel label{sector.kind, row->label, std::abs(std::cos(sector.angle)) > 0.7, {}};
    const QSizeF size = sectorLabelSize(label.text, label.vertical, stage.unit);
    const auto at = placer.placeLabel(size, sector.angle);
    if (!at) continue;
    label.rect = QRectF(at->x() - size.width() / 2, at->y() - size.height() / 2, size.width(), size.height());
    placer.take(label.rect);
    layout.labels.push_back(label);
  }

  for (const MapNode& node : layout.nodes) layout.toolTipRects.push_back(node.frame);
  const qreal side = layout.disc;
  layout.toolTipRects.push_back(QRectF(stage.center().x() - side / 2, stage.center().y() - side / 2, side, side));
  return layout;
}

MapRoom mapRoom(const QJsonObject& map, const QSizeF& visible, const QString& lang, const Theme& theme, double zoom) {
  MapRoom room{visible, layoutMap(&map, visible, lang, theme)};
  if (room.layout.leftOut == 0) return room;
  // Larger alike in both directions from the shape of what is in sight, that shape kept between
  // square and 1.9 times as wide as tall (the stage's own limit), so that a short, wide area grows
  // taller first; in steps of 10 %, up to four times the size.
  const double aspect = std::clamp(visible.width() / std::max(visible.height(), 1.0), 1.0, 1.9);
  const double start = std::min(visible.width() / aspect, visible.height());
  auto sizeAt = [&](int step) {
    const double side = start * std::pow(kRoomStep, step);
    const QSizeF size(std::max(visible.width(), aspect * side), std::max(visible.height(), side));
    return QSizeF(std::ceil(size.width() * zoom - 1e-6) / zoom, std::ceil(size.height() * zoom - 1e-6) / zoom);
  };
  const int most = static_cast<int>(std::ceil(std::log(kRoomMost) / std::log(kRoomStep)));
  // The least step that holds every word, found by halving: more room holds more words.
  room = {sizeAt(most), layoutMap(&map, sizeAt(most), lang, theme)};
  if (room.layout.leftOut > 0) return room;  // the words still left out are counted
  int fails = 0;
  int holds = most;
  while (holds - fails > 1) {
    const int step = (fails + holds) / 2;
    MapLayout layout = layoutMap(&map, sizeAt(step), lang, theme);
    if (layout.leftOut > 0) {
      fails = step;
    } else {
      holds = step;
      room = {sizeAt(step), std::move(layout)};
    }
  }
  return room;
}

MapLayout centredIn(MapLayout layout, const QSizeF& bounds) {
  const QPointF by((bounds.width() - layout.builtFor.width()) / 2, (bounds.height() - layout.builtFor.height()) / 2);
  layout.builtFor = bounds;
  layout.stage.rect.translate(by);
  for (MapNode& node : layout.nodes) {
    node.frame.translate(by);
    node.target += by;
  }
  for (MapLabel& label : layout.labels) label.rect.translate(by);
  for (QRectF& rect : layout.toolTipRects) rect.translate(by);
  return layout;
}

MapLayout layoutInView(const QJsonObject& map, const QSizeF& bounds, const MapRoom& room, const QString& lang,
                       const Theme& theme) {
  if (room.size == bounds) return room.layout;
  MapLayout layout = layoutMap(&map, bounds, lang, theme);
  const bool roomFits = room.size.width() <= bounds.width() && room.size.height() <= bounds.height();
  if (layout.leftOut > room.layout.leftOut && roomFits) return centredIn(room.layout, bounds);
  return layout;
}

}  // namespace kivomar::words::idea
