#include "words/map/MapView.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "entry/Style.h"
#include "toolkit/Fonts.h"
#include "words/map/MapAccessible.h"
#include "words/map/MapPlacement.h"

namespace kivomar::words::idea {
namespace {

// `color` with its own alpha scaled by `alpha`.
QColor fadedBy(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(std::clamp(alpha * color.alphaF(), 0.0, 1.0)));
  return color;
}

QPainterPath capsulePath(const QRectF& rect, qreal radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

// A soft shadow under a capsule: black at 0.25 spread over about 10 points, 3 points lower.
void drawCapsuleShadow(QPainter& painter, const QRectF& capsule, qreal radius) {
  constexpr int kLayers = 5;
  for (int i = kLayers; i >= 1; --i) {
    const qreal spread = 2.0 * i;
    const QRectF r = capsule.adjusted(-spread, -spread, spread, spread).translated(0, 3);
    painter.fillPath(capsulePath(r, radius + spread), QColor(0, 0, 0, static_cast<int>(std::lround(255 * 0.25 / (kLayers + 1)))));
  }
}


}  // namespace

double mediaClock() {
  static QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

MapView::MapView(QWidget* parent) : QWidget(parent), theme_(themeNamed(QStringLiteral("dark"))) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  layout_ = idea::layoutMap(nullptr, logicalSize(), lang, theme_);
  useAccessible<MapView, MapAccessible>();
}

MapView::~MapView() = default;

void MapView::setTheme(const Theme& theme) {
  theme_ = theme;
  dropCaches();
  update();
}

QSizeF MapView::logicalSize() const { return QSizeF(size()) / zoom(); }

QPointF MapView::toLogical(const QPointF& point) const { return point / zoom(); }

std::optional<IdeaWord> MapView::center() const {
  if (!layout_.hasCenter) return std::nullopt;
  return layout_.center;
}

void MapView::setMap(const QJsonObject& map) {
  map_ = map;
  ++mapSerial_;
  message_.reset();
  hover_.reset();
  layoutMap();
  startAnimation();
}

void MapView::showMessage(const QString& text) {
  map_.reset();
  layout_.nodes.clear();
  layout_.hasCenter = false;
  layout_.center = {};
  layout_.centerParts.clear();
  layout_.toolTipRects.clear();
  layout_.leftOut = 0;
  windowTooSmall_ = false;
  hover_.reset();
  message_ = text;
  update();
}

void MapView::layoutMap() {
  if (!map_) {
    layout_.builtFor = logicalSize();
    layout_.stage = stageFor(layout_.builtFor);
    return;
  }
  const QSizeF size = logicalSize();
  // Made for the room the map needs (`roomFor`), the view shows every word that room holds.
  if (room_.serial == mapSerial_) {
    layout_ = layoutInView(*map_, size, room_.room, lang, theme_);
  } else {
    layout_ = idea::layoutMap(&*map_, size, lang, theme_);
  }
  // Words left out: whether a larger view would hold them.
  if (layout_.leftOut > 0 && room_.serial != mapSerial_) {
    room_ = {mapSerial_, size, mapRoom(*map_, size, lang, theme_, zoom())};
  }
  windowTooSmall_ = layout_.leftOut > 0 && room_.serial == mapSerial_ && room_.room.layout.leftOut < layout_.leftOut;
  dropCaches();
  update();
  if (onLaidOut) onLaidOut();
}

QSizeF MapView::roomFor(const QSizeF& visible) {
  if (!map_) return visible;
  if (room_.serial != mapSerial_ || room_.visible != visible) room_ = {mapSerial_, visible, mapRoom(*map_, visible, lang, theme_, zoom())};
  return room_.room.size;
}

bool MapView::isFilteredOut(const IdeaWord& word) const { return idea::isFilteredOut(word, filter, seen, lang); }

std::optional<int> MapView::nodeAt(const QPointF& point) const {
  for (qsizetype i = layout_.nodes.size() - 1; i >= 0; --i) {
    const MapNode& node = layout_.nodes[i];
    if (isFilteredOut(node.word)) continue;
    if (!node.frame.adjusted(-2, -2, 2, 2).contains(point)) continue;
    if (insideRounded(node.frame, node.radius, point)) return static_cast<int>(i);
  }
  return std::nullopt;
}

bool MapView::inCenterDisc(const QPointF& point) const {
  const MapStage& stage = layout_.stage;
  const QPointF d = point - stage.center();
  return std::hypot(d.x(), d.y()) <= layout_.disc / 2;
}

bool MapView::inSpeaker(const QPointF& point) const {
  return !speakRect_.isNull() && speakRect_.adjusted(-3, -3, 3, 3).contains(point);
}

QString MapView::toolTipText(const QPointF& point) const {
  if (inSpeaker(point)) return QStringLiteral("發音");
  if (const auto i = nodeAt(point)) {
    const IdeaWord& word = layout_.nodes[*i].word;
    QString text = tipFor ? tipFor(word) : QString();
    text += QStringLiteral(" · ") + posLabel(wordText(word, QStringLiteral("pos"))).longLabel;
    if (const auto level = levelOf(word, lang)) {
      text += QStringLiteral(" · ") + (lang == QLatin1String("ja") ? QStringLiteral("JLPT") : QStringLiteral("CEFR")) +
              QLatin1Char(' ') + *level;
    }
    if (seen.contains(wordText(word, QStringLiteral("id")))) text += QStringLiteral(" · 點過");
    text += QStringLiteral("\n點一下念出來並看釋義，再點一次以它為中心");
    return text;
  }
  if (inCenterDisc(point)) return QStringLiteral("看這個字的釋義");
  return {};
}

double MapView::elapsed() const { return clock() - animStart_; }

void MapView::startAnimation() {
  // The layer of bands and labels is drawn before the clock starts, so that the opening's first
  // frames do not wait for it.
  prepareBackdrop(zoom() * devicePixelRatioF());
  animStart_ = clock();
  ticks_ = 0;
  tick_.stop();
  tick_.start(tickDelay(0), [this] { tick(); });
  update();
}

int MapView::tickDelay(int tick) {
  // Whole milliseconds that keep the ticks on a 1/60-second grid: 17, 16, 17, 17, 16, 17, …
  auto at = [](int k) { return static_cast<int>(std::lround(k * 1000.0 / 60.0)); };
  return at(tick + 1) - at(tick);
}

void MapView::tick() {
  update();
  ++ticks_;
  if (elapsed() > kMapAnimationSeconds) return;  // this redraw is the last
  tick_.start(tickDelay(ticks_), [this] { tick(); });
}

void MapView::drawBackdrop(QPainter& painter) const {
  const MapStage& stage = layout_.stage;
  const double unit = stage.unit;
  const auto& rings = ringConstants();
  for (const MapBand& band : layout_.bands) {
    const int steps = std::max(8, static_cast<int>((band.to - band.from) / 0.05));
    QPainterPath path;
    const double radius = rings[static_cast<size_t>(band.ring)].radius;
    for (int j = 0; j <= steps; ++j) {
      const QPointF p = stage.at(radius, band.from + (band.to - band.from) * j / steps);
      if (j == 0) {
        path.moveTo(p);
      } else {
        path.lineTo(p);
      }
    }
    QPen pen(fadedBy(kindColor(band.kind, theme_), 0.09), unit * 11.5);
    pen.setCapStyle(Qt::FlatCap);
    painter.strokePath(path, pen);
  }

  // Kind labels where the layout found room; on the left and right sides one character under the
  // other.
  const QFont labelFont = sectorLabelFont(unit);
  const QFontMetricsF labelMetrics(labelFont);
  const double labelSize = entry::fontSize(labelFont);
  painter.setFont(labelFont);
  for (const MapLabel& label : layout_.labels) {
    painter.setPen(kindTextColor(label.kind, theme_));
    if (label.vertical) {
      qreal top = label.rect.top();
      for (const uint scalar : label.text.toUcs4()) {
        const QString ch = QString::fromUcs4(reinterpret_cast<const char32_t*>(&scalar), 1);
        const qreal w = labelMetrics.horizontalAdvance(ch);
        painter.drawText(QPointF(label.rect.center().x() - w / 2, top + labelMetrics.ascent()), ch);
        top += 1.25 * labelSize;
      }
    } else {
      painter.drawText(QPointF(label.rect.left(), label.rect.top() + labelMetrics.ascent()), label.text);
    }
  }
}

void MapView::drawWord(QPainter& painter, const MapNode& node, bool hovered, bool isSeen, bool isSelected) const {
  const QSizeF full = node.frame.size();
  const QRectF capsule(QPointF(0, 0), full);
  const QPainterPath path = capsulePath(capsule, node.radius);
  const QColor kind = kindColor(kindOf(node.word), theme_);
  if (hovered || isSelected) {
    drawCapsuleShadow(painter, capsule, node.radius);
    painter.fillPath(path, theme_.bg2);
  }
  QColor fill;
  if (isSelected) {
    const qreal r = node.radius + 2.5;
    QPainterPath ring;
    ring.addRoundedRect(capsule.adjusted(-2.5, -2.5, 2.5, 2.5), r, r);
    painter.strokePath(ring, QPen(fadedBy(kind, 0.45), 3));
    fill = mixColor(kind, theme_.bg2, 0.26);
  } else if (hovered) {
    fill = mixColor(kind, theme_.bg2, 0.22);
  } else if (isSeen) {
    fill = theme_.bg;
  } else {
    fill = mixColor(kind, theme_.bg2, 0.12);
  }
  painter.fillPath(path, fill);
  painter.strokePath(path, QPen(fadedBy(kind, isSeen && !isSelected ? 0.3 : 0.6), 1.5));

  const double f = node.font;
  const qreal x0 = node.textLeft();
  const qreal available = node.textWidth();
  qreal y = 0.3 * f;
  for (const MapLine& line : node.lines) {
    line.draw(painter, x0, available, y);
    y += line.height();
  }
  if (const auto chip = node.posChipIn(theme_)) entry::drawChip(painter, *chip, node.posChipRect());
  if (const auto chip = node.levelChipIn(theme_)) entry::drawChip(painter, *chip, node.levelChipRect());
}

const MapView::Sprite& MapView::spriteFor(int index, int state, double scale) {
  if (sprites_.size() != layout_.nodes.size()) sprites_ = QList<Sprite>(layout_.nodes.size());
  Sprite& sprite = sprites_[index];
  if (sprite.state == state && sprite.scale == scale && !sprite.image.isNull()) return sprite;
  const MapNode& node = layout_.nodes[index];
  // Room around the capsule for the corner chips, the selection ring and the shadow.
  constexpr double kMargin = 18;
  const QRectF box = node.frame.adjusted(-kMargin, -kMargin, kMargin, kMargin);
  const QPoint origin(static_cast<int>(std::floor(box.left() * scale)), static_cast<int>(std::floor(box.top() * scale)));
  const QPoint end(static_cast<int>(std::ceil(box.right() * scale)), static_cast<int>(std::ceil(box.bottom() * scale)));
  sprite.image = QImage(QSize(end.x() - origin.x(), end.y() - origin.y()), QImage::Format_ARGB32_Premultiplied);
  sprite.image.fill(Qt::transparent);
  {
    QPainter painter(&sprite.image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // Device pixels of the view, moved to the sprite's corner: the word lands on the same pixels as
    // it would drawn straight into the view.
    painter.translate(-origin);
    painter.scale(scale, scale);
    painter.translate(node.frame.topLeft());
    drawWord(painter, node, state & 1, state & 2, state & 4);
  }
  sprite.image.setDevicePixelRatio(scale / zoom());
  sprite.state = state;
  sprite.scale = scale;
  sprite.origin = origin;
  return sprite;
}

void MapView::prepareBackdrop(double scale) {
  const QSize pixels = (logicalSize() * scale).toSize();
  if (!backdrop_.isNull() && backdropScale_ == scale && backdrop_.size() == pixels) return;
  backdrop_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
  backdrop_.fill(Qt::transparent);
  QPainter layer(&backdrop_);
  layer.setRenderHint(QPainter::Antialiasing, true);
  layer.setRenderHint(QPainter::TextAntialiasing, true);
  layer.scale(scale, scale);
  drawBackdrop(layer);
  backdropScale_ = scale;
}

void MapView::dropCaches() {
  sprites_.clear();
  backdrop_ = QImage();
}

void MapView::drawMap(QPainter& painter) {
  painter.save();
  painter.scale(zoom(), zoom());
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  const QSizeF size = logicalSize();
  painter.fillRect(QRectF(QPointF(0, 0), size), theme_.bg);

  if (message_) {
    const QFont font = fonts::system(14);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(theme_.fgDim);
    const qreal w = metrics.horizontalAdvance(*message_);
    painter.drawText(QPointF((size.width() - w) / 2, (size.height() - metrics.height()) / 2 + metrics.ascent()),
                     *message_);
    painter.restore();
    return;
  }
  if (!map_) {
    painter.restore();
    return;
  }

  const MapStage& stage = layout_.stage;
  const double unit = stage.unit;
  const QPointF m = stage.center();
  const double t = elapsed();
  const auto& rings = ringConstants();
  // Device pixels per point of the map: the zoom and the screen's pixel ratio.
  const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const double scale = zoom() * dpr;

  // Bands behind each group and the kind labels, fading in together: drawn once into an image of
  // the view and laid over the background at the fade's opacity.
  const double fade = bandFade(t);
  prepareBackdrop(scale);
  if (fade > 0) {
    painter.save();
    painter.setOpacity(fade);
    painter.drawImage(QRectF(QPointF(0, 0), size), backdrop_);
    painter.restore();
  }

  // Dashed guides of the rings that have words.
  QSet<int> ringsUsed;
  for (const MapNode& node : layout_.nodes) ringsUsed.insert(node.ring);
  QPen guide(theme_.border, 1);
  guide.setDashPattern({3, 4});
  guide.setDashOffset(0);
  painter.setPen(guide);
  painter.setBrush(Qt::NoBrush);
  for (int i = 0; i < std::min<int>(static_cast<int>(ringsUsed.size()), kMapRings); ++i) {
    const double radius = rings[static_cast<size_t>(i)].radius;
    painter.drawEllipse(m, radius * stage.ux, radius * stage.uy);
  }

  // Links from the centre to the inner ring.
  const double links = linkFade(t);
  for (const MapNode& node : layout_.nodes) {
    if (node.ring != 0 || isFilteredOut(node.word)) continue;
    const QString why = wordText(node.word, QStringLiteral("why"));
    const QColor base = why == QLatin1String("kanji") || why == QLatin1String("zh")
                            ? theme_.border
                            : fadedBy(kindColor(kindOf(node.word), theme_), 0.55);
    painter.setPen(QPen(fadedBy(base, links), 1.2));
    painter.drawLine(m, node.target);
  }

  // The words, ring 0 first. Each is drawn once into an image at its full size (again when its
  // hover, seen or selected state changes) and that image is moved and scaled as the word flies
  // out; at rest it lands on exactly the pixels of a direct drawing. The hovered word, grown by
  // 8 per cent, is drawn directly.
  for (qsizetype i = 0; i < layout_.nodes.size(); ++i) {
    const MapNode& node = layout_.nodes[i];
    if (isFilteredOut(node.word)) continue;
    const QString id = wordText(node.word, QStringLiteral("id"));
    const bool hovered = hover_ && *hover_ == i;
    const bool isSeen = seen.contains(id);
    const bool isSelected = selected && *selected == id;
    const WordMotion motion = wordMotion(node.ring, node.index, t, m, node.target, hovered);
    if (!motion.visible) continue;
    const QSizeF full = node.frame.size();
    painter.save();
    painter.setOpacity(motion.alpha);
    if (hovered) {
      painter.translate(motion.center);
      painter.scale(motion.scale, motion.scale);
      painter.translate(-full.width() / 2, -full.height() / 2);
      drawWord(painter, node, hovered, isSeen, isSelected);
    } else {
      const Sprite& sprite =
          spriteFor(static_cast<int>(i), (isSeen ? 2 : 0) | (isSelected ? 4 : 0), scale);
      if (motion.a == 1) {
        painter.setWorldTransform(QTransform());
        painter.drawImage(QPointF(sprite.origin) / dpr, sprite.image, QRectF(QPointF(0, 0), sprite.image.size()));
      } else {
        painter.translate(motion.center);
        painter.scale(motion.scale, motion.scale);
        painter.translate(-full.width() / 2, -full.height() / 2);
        const QRectF box(QPointF(sprite.origin) / scale - node.frame.topLeft(), QSizeF(sprite.image.size()) / scale);
        painter.drawImage(box, sprite.image);
      }
    }
    painter.restore();
  }

  // The centre disc with the centre word and its speaker.
  const CenterMotion centre = centerMotion(t, layout_.disc);
  const double d = centre.diameter;
  const QRectF disc(m.x() - d / 2, m.y() - d / 2, d, d);
  painter.save();
  painter.setOpacity(centre.alpha);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fadedBy(theme_.accent, 0.18));
  painter.drawEllipse(disc.adjusted(-6, -6, 6, 6));
  painter.setBrush(Qt::NoBrush);
  if (selected && *selected == wordText(layout_.center, QStringLiteral("id"))) {
    painter.setPen(QPen(fadedBy(theme_.accent, 0.4), 3));
    painter.drawEllipse(disc.adjusted(-9, -9, 9, 9));
  }
  painter.setPen(QPen(theme_.accent, 2));
  painter.setBrush(theme_.bg2);
  painter.drawEllipse(disc);
  painter.setBrush(Qt::NoBrush);

  const QList<MapLine>& parts = layout_.centerParts;
  const CenterPlaces places = placeCenter(parts, m, d, unit);
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const QRectF& at = places.lines[i];
    parts[i].draw(painter, at.x(), at.width(), at.y());
  }
  if (!parts.isEmpty()) {
    painter.setFont(speakerFont(unit));
    painter.setPen(theme_.fgDim);
    painter.drawText(QPointF(places.speaker.x(), places.speaker.y() + QFontMetricsF(speakerFont(unit)).ascent()), kSpeakerGlyph);
    speakRect_ = places.speaker;
  }
  painter.restore();
  painter.restore();
}

void MapView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawMap(painter);
}

void MapView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (map_ && logicalSize() != layout_.builtFor) layoutMap();
}

void MapView::zoomChanged() {
  if (map_ && logicalSize() != layout_.builtFor) layoutMap();
  update();
}

void MapView::pointerMoved(const QPointF& point) {
  if (const auto i = nodeAt(point)) {
    if (hover_ != i) {
      hover_ = i;
      update();
    }
    setCursor(Qt::PointingHandCursor);
    return;
  }
  if (hover_) {
    hover_.reset();
    update();
  }
  setCursor(inCenterDisc(point) && layout_.hasCenter ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void MapView::pointerLeft() {
  if (hover_) {
    hover_.reset();
    update();
  }
  setCursor(Qt::ArrowCursor);
}

void MapView::clickAt(const QPointF& point) {
  if (inSpeaker(point)) {
    if (onSpeakCenter) onSpeakCenter();
    return;
  }
  if (const auto i = nodeAt(point)) {
    if (onTap) onTap(layout_.nodes[*i].word, false);
    return;
  }
  if (inCenterDisc(point) && layout_.hasCenter && onTap) onTap(layout_.center, true);
}

void MapView::mouseMoveEvent(QMouseEvent* event) {
  if (pressedAt_ && (event->buttons() & Qt::LeftButton)) {
    // Measured on the screen: the view itself moves as the map is scrolled.
    const QPointF at = event->globalPosition();
    if (!dragging_ && QLineF(*pressedAt_, at).length() >= 5 * zoom()) {
      dragging_ = true;
      if (hover_) {
        hover_.reset();
        update();
      }
      setCursor(Qt::ClosedHandCursor);
    }
    if (dragging_) {
      const QPointF moved = at - draggedTo_;
      draggedTo_ = at;
      if (onDrag) onDrag(moved);
    }
    return;
  }
  pointerMoved(toLogical(event->position()));
}

void MapView::mousePressEvent(QMouseEvent* event) {
  // The click acts on release; the press takes the focus and may start a drag.
  event->accept();
  setFocus(Qt::MouseFocusReason);
  if (event->button() == Qt::LeftButton) {
    pressedAt_ = event->globalPosition();
    draggedTo_ = *pressedAt_;
    dragging_ = false;
  }
}

void MapView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const bool dragged = dragging_;
    pressedAt_.reset();
    dragging_ = false;
    if (dragged) {
      pointerMoved(toLogical(event->position()));
    } else {
      clickAt(toLogical(event->position()));
    }
  }
  event->accept();
}

void MapView::leaveEvent(QEvent*) { pointerLeft(); }

void MapView::keyPressEvent(QKeyEvent* event) {
  if (onKey && onKey(event)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool MapView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QPointF point = toLogical(help->pos());
    QString text;
    QRectF area;
    for (const QRectF& rect : layout_.toolTipRects) {
      if (rect.contains(point)) {
        text = toolTipText(point);
        area = rect;
        break;
      }
    }
    if (text.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      const QRectF shown(area.topLeft() * zoom(), area.size() * zoom());
      QToolTip::showText(help->globalPos(), text, this, shown.toAlignedRect());
    }
    return true;
  }
  return QWidget::event(event);
}

}  // namespace kivomar::words::idea
