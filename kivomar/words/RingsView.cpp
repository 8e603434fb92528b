/*
 * Paints the rings of looked-up words and turns mouse, wheel and pinch input into hovering,
 * picking, panning and zooming. New items, sizes and zooms change the state and ask for a repaint;
 * the painting pass then has the layout made if it is missing and draws from it. Each pass also
 * records what it drew and where. Hovering, clicks and tool tips are answered from those records,
 * so they describe the last painted picture rather than the state set since. The owner hears of
 * picks and zoom changes through the two callbacks.
 */
#include "words/RingsView.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "entry/Cells.h"
#include "entry/Colors.h"
#include "entry/Style.h"
#include "entry/TextRoutines.h"
#include "toolkit/Fonts.h"
#include "words/HistoryRules.h"
#include "words/RingsAccessible.h"
#include "toolkit/Contrast.h"

namespace kivomar::words {

namespace {


// A soft shadow under `path`: layers of the shadow colour, each a little wider and fainter, moved
// down by `drop`, standing in for a blurred shadow.
void paintShadow(QPainter& painter, const QPainterPath& path, qreal alpha, qreal blur, qreal drop) {
  painter.save();
  painter.translate(0, drop);
  const int layers = 6;
  // Widest layer first. Each has the same faint alpha, so the shade deepens towards the path,
  // where more layers overlap. With alpha 0.25 and blur 14 the pens run from 14 down to about 2.3,
  // each layer at about 0.04, and the widest reaches 7 outside the path.
  for (int i = layers; i >= 1; --i) {
    QColor shade(0, 0, 0);
    shade.setAlphaF(alpha / layers);
    painter.setPen(QPen(shade, blur * i / layers, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(shade);
    painter.drawPath(path);
  }
  painter.restore();
}

}  // namespace

RingsView::RingsView(QWidget* parent) : QWidget(parent), theme_(themeNamed(QStringLiteral("dark"))) {
  // Hovering needs move events while no button is down.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  // Qt no longer clears the background before a paint, so each pass has to fill the whole
  // rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_AcceptTouchEvents);
  useAccessible<RingsView, RingsAccessible>();
}

RingsView::~RingsView() = default;

void RingsView::setTheme(const Theme& theme) {
  theme_ = theme;
  // The cached tints belong to the old theme; kept, they would colour the boxes made for the new
  // one.
  langColors_.clear();
  layoutZoom_ = 0;  // the lines are made again in the theme's colours
  update();
}

void RingsView::setWindowZoom(qreal zoom) {
  if (windowZoom_ == zoom) return;
  windowZoom_ = zoom;
  // The base text size follows the window's zoom, so the number of rings that stay readable has to
  // be chosen again even though the view's size is the same.
  fit();
  update();
}

// Only a repaint is needed: keys are compared while painting, and the selection ring takes no room
// in the layout.
void RingsView::setSelected(const std::optional<QString>& key) {
  selected_ = key;
  update();
}

QColor RingsView::langColor(const QString& lang, const Theme& theme) {
  if (lang == QLatin1String("en")) return visibleOn(QColor(154, 111, 216), theme);
  if (lang == QLatin1String("kanji")) return theme.fgDim;
  return theme.accent;
}

QColor RingsView::mixColor(const QColor& a, const QColor& b, qreal t) {
  const QColor x = a.toRgb();
  const QColor y = b.toRgb();
  return QColor::fromRgbF(static_cast<float>(t * x.redF() + (1 - t) * y.redF()),
                          static_cast<float>(t * x.greenF() + (1 - t) * y.greenF()),
                          static_cast<float>(t * x.blueF() + (1 - t) * y.blueF()), 1.0f);
}

QString RingsView::lastAtText(const QJsonObject& item) {
  return dateTimeText(integerOf(item.value(QLatin1String("lastAt"))));
}

// ---- Items, zoom and pan

void RingsView::setItems(QList<QJsonObject> items, KeyFunction keyOf, QString emptyText) {
  items_ = std::move(items);
  keyOf_ = std::move(keyOf);
  emptyText_ = std::move(emptyText);
  // Only an empty list resets the zoom and pan here.
  if (items_.isEmpty()) {
    zoom_ = 1;
    pan_ = {};
  }
  if (isVisible()) {
    fit();
  } else {
    // A hidden view (the list is shown) chooses its rings when it shows: laying a long history out
    // at every reload of the list would hold the window up for nothing.
    fitSize_ = QSizeF();
    // The places and boxes belong to the old items. With no places `shownCount` is at most 1, so
    // no old index is used on the new list. The size reset above is invalid (−1 × −1) and matches
    // no real size, which makes `showEvent` choose the rings.
    places_.clear();
    nodes_.clear();
    ringCount_ = 0;
  }
  // The hovered index pointed into the old list and could now name another word.
  hover_.reset();
  update();
  if (onZoom) onZoom();
}

QPointF RingsView::centre() const { return QRectF(rect()).center() + pan_; }

void RingsView::clampPan() { pan_ = clampRingsPan(pan_, QSizeF(size()), zoom_); }

void RingsView::zoomBy(qreal factor, std::optional<QPointF> anchor) {
  // `zoomRings` takes the anchor from the view's middle: in a view of 400 × 300 the point (300,
  // 150) becomes (100, 0). Without an anchor the offset is zero. The boxes are not laid out here
  // but in the next paint.
  const QPointF offset = anchor ? *anchor - QRectF(rect()).center() : QPointF();
  const RingsZoom next = zoomRings(zoom_, pan_, factor, offset, ringCount_, QSizeF(size()));
  zoom_ = next.zoom;
  pan_ = next.pan;
  clampPan();
  update();
  if (onZoom) onZoom();
}

void RingsView::resetZoom() {
  zoom_ = 1;
  pan_ = {};
  update();
  if (onZoom) onZoom();
}

void RingsView::panTo(QPointF pan) {
  pan_ = pan;
  clampPan();
  update();
}

// ---- Drawing

void RingsView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  drawRings(painter);
}

void RingsView::drawRings(QPainter& painter) {
  painter.fillRect(rect(), theme_.bg);
  // These records describe a single pass. They are emptied before the check for an empty list, so
  // that a view without words has nothing left to hit.
  hits_.clear();
  drawnTexts_.clear();
  painted_.clear();
  if (items_.isEmpty()) {
    const QFont font = fonts::system(14);
    // The text keeps 34 pixels free on each side, so a view 300 wide wraps it at 232.
    const QRectF box = QRectF(rect()).adjusted(34, 0, -34, 0);
    const QRectF fit = QFontMetricsF(font).boundingRect(QRectF(0, 0, box.width(), 1000), Qt::TextWordWrap | Qt::AlignHCenter,
                                                         emptyText_);
    const qreal h = std::min(fit.height(), 1000.0);
    painter.setFont(font);
    painter.setPen(theme_.fgDim);
    // Top alignment with a start half the measured height above the middle centres the wrapped
    // block vertically.
    painter.drawText(QRectF(box.left(), QRectF(rect()).center().y() - h / 2, box.width(), h + 2),
                     Qt::TextWordWrap | Qt::AlignHCenter | Qt::AlignTop, emptyText_);
    return;
  }
  // This has to come before the ring radii, the disc or a node is read, since all of them belong
  // to the current size and zoom.
  ensureLayout();
  const QPointF c = centre();
  QPen dashed(theme_.border, 1);
  // Dash lengths count in pen widths; at width 1 that is 3 pixels drawn and 4 left out.
  dashed.setDashPattern({3, 4});
  painter.setPen(dashed);
  painter.setBrush(Qt::NoBrush);
  for (int r = 0; r < ringCount_; ++r) {
    const QSizeF radii = ringRadii(r, ringCount_, inner_, outer_);
    painter.drawEllipse(c, radii.width(), radii.height());
  }
  // The margin also lets words just past the edge be painted, because a selection ring may reach
  // beyond the footprint tested below.
  const QRectF visible = QRectF(rect()).adjusted(-20, -20, 20, 20);
  // Item 0 is the centre disc, which `paintCentre` draws after the ring words: it then lies on
  // top, and its hit, being the last, is the first that `wordAt` tests.
  for (int i = 1; i < shownCount(); ++i) {
    const Node& node = placedNode(i);
    const QPointF at = c + node.at;
    // A word entirely outside the view is skipped.
    if (!node.footprint.translated(at).intersects(visible)) continue;
    paintRingWord(painter, i, at);
  }
  paintCentre(painter);
  // The note on the words left out, in the corner the rings keep free for it.
  if (const QString note = leftOutNote(); !note.isEmpty()) {
    const MeasuredFont& font = face(Face::System, baseText());
    noteDrawn(DrawnText::Kind::Note, note, font.font.pixelSize(), 0);
    painter.setFont(font.font);
    painter.setPen(theme_.fgDim);
    const QRectF box = noteRectFor(note);
    painter.drawText(QPointF(box.left(), box.top() + font.metrics.ascent()), note);
  }
}

void RingsView::noteDrawn(DrawnText::Kind kind, const QString& text, qreal size, int index) {
  drawnTexts_.append({kind, text, size, index});
}

// `scale` enters only the sizes noted as drawn. For a ring word the caller has already scaled the
// painter; the centre passes 1. Ring words bring only their furigana lines here, the centre brings
// all of its lines.
void RingsView::paintLine(QPainter& painter, const Line& line, qreal x, qreal y, qreal width, int index, qreal scale) {
  if (line.ruby) {
    noteDrawn(DrawnText::Kind::Word, line.ruby->string, scale * entry::fontSize(line.ruby->font()), index);
    // Each reading is noted with the whole word as its text; only the size is the reading's own.
    for (const entry::RubyLineCell::Placement& p : line.ruby->placements()) {
      if (p.rubyWidth > 0) {
        noteDrawn(DrawnText::Kind::Reading, line.ruby->string, scale * p.rubyScale * entry::fontSize(line.ruby->rubyFont()),
                  index);
      }
    }
    const QSizeF cell = line.ruby->size;
    // A narrower word is centred; a wider one starts at the left edge so that the clip cuts its
    // tail. In a width of 100, a cell of 80 starts 10 in, while a cell of 120 starts at 0 and
    // loses its last 20.
    const qreal left = x + std::max((width - cell.width()) / 2, 0.0);
    painter.save();
    // Cut at the text's width only: readings that reach past the word's own ends stay whole.
    painter.setClipRect(QRectF(x, y - 4, width, cell.height() + 8), Qt::IntersectClip);
    const QRectF frame(QPointF(left, y), cell);
    line.ruby->drawLine(painter, frame);
    if (const auto bases = line.ruby->textLine(frame)) painted_.add(painter, index, bases->text, bases->font, bases->origin);
    painter.restore();
    return;
  }
  const qreal tw = std::ceil(line.width);
  const qreal left = x + std::max((width - tw) / 2, 0.0);
  if (!line.chips.isEmpty()) {
    // Chips are drawn at the top of their place, centred on the line's middle.
    qreal cx = left;
    const qreal gapWidth = QFontMetricsF(line.font).horizontalAdvance(u' ');
    for (const auto& chip : line.chips) {
      noteDrawn(DrawnText::Kind::Chip, chip->text.text, scale * entry::fontSize(chip->text.font), index);
      const QRectF frame(cx, y + (line.height - chip->size.height()) / 2, chip->size.width(), chip->size.height());
      painter.save();
      painter.setClipRect(QRectF(x, y - 4, width, line.height + 8), Qt::IntersectClip);
      entry::drawChip(painter, *chip, frame);
      painter.restore();
      cx += chip->size.width() + gapWidth;
    }
    return;
  }
  noteDrawn(line.kind, line.shown.isNull() ? line.text : line.shown, scale * line.font.pixelSize(), index);
  const QRectF rect = textRect(line, x, y, width);
  painter.setFont(line.font);
  painter.setPen(line.color);
  const QString drawn = drawText(painter, line, rect.topLeft(), line.ascent, rect.width());
  painted_.add(painter, index, drawn, line.font, QPointF(rect.left(), rect.top() + line.ascent));
}

QRectF RingsView::textRect(const Line& line, qreal x, qreal y, qreal width) {
  const qreal tw = std::ceil(line.width);
  const qreal th = std::ceil(line.textHeight);
  return QRectF(x + std::max((width - tw) / 2, 0.0), y - (th - line.measure) / 2, std::min(width, tw), th);
}

QString RingsView::drawText(QPainter& painter, const Line& line, QPointF topLeft, qreal ascent, qreal width) {
  if (line.laidOut) {
    // Static text is placed by its top-left corner, unlike the baseline call below, and it already
    // holds the cut text, so `width` is not needed.
    painter.drawStaticText(topLeft, *line.laidOut);
    return line.laidOut->text();
  }
  // A null `shown` means the line has not been cut to its box yet. The extra half pixel keeps
  // rounding from cutting a text that just fits.
  const QString shown =
      line.shown.isNull() ? QFontMetricsF(line.font).elidedText(line.text, Qt::ElideRight, width + 0.5) : line.shown;
  // One line from the top of its rectangle: drawn at its baseline, with no layout pass.
  painter.drawText(QPointF(topLeft.x(), topLeft.y() + ascent), shown);
  return shown;
}

int RingsView::drawnTextSize(int pixels, qreal scale) {
  // Rounds down, so 17 pixels at 0.8 (13.6) are set in 13. The tiny addition keeps a product that
  // should be whole from dropping a pixel through floating-point error, and the least value of 1
  // is there because a font needs a positive pixel size.
  return std::max(1, static_cast<int>(std::floor(pixels * scale + 1e-6)));
}

void RingsView::paintRingText(QPainter& painter, const Line& line, const QRectF& rect, QPointF origin, qreal scale,
                              int index) {
  // Drawn unscaled (drawnTextSize), its middle and baseline where the scaled text's would be.
  const int pixels = drawnTextSize(line.font.pixelSize(), scale);
  noteDrawn(line.kind, line.shown.isNull() ? line.text : line.shown, pixels, index);
  const MeasuredFont& font = face(line.face, pixels);
  const qreal ascent = font.metrics.ascent();
  const qreal width = rect.width() * pixels / line.font.pixelSize();  // as the smaller font sets it
  const QPointF base = origin + scale * QPointF(rect.center().x(), rect.top() + line.ascent);
  // The font must be set before drawing: static text is laid out in the painter's font, not in one
  // of its own.
  painter.setFont(font.font);
  painter.setPen(line.color);
  const QString drawn = drawText(painter, line, QPointF(base.x() - width / 2, base.y() - ascent), ascent, width);
  painted_.add(painter, index, drawn, font.font, QPointF(base.x() - width / 2, base.y()));
}

void RingsView::paintRingWord(QPainter& painter, int index, QPointF at) {
  // The caller must have had this word placed through `placedNode` first; item i is stored at i −
  // 1 because the centre has no node.
  Node& node = nodes_[index - 1];
  // A word drawn again (hovering, panning) keeps its lines laid out; the first paint does without,
  // so that opening thousands of words lays out nothing twice.
  if (node.painted) {
    for (Line& line : node.lines) {
      if (line.laidOut || line.ruby || !line.chips.isEmpty()) continue;
      line.laidOut = std::make_shared<QStaticText>(line.shown);
      // Otherwise Qt guesses the format and could take a text with angle brackets for markup.
      line.laidOut->setTextFormat(Qt::PlainText);
    }
  }
  node.painted = true;
  const QColor& c = node.color;
  // Keys are made only once a word is selected, and then once per word.
  if (selected_ && node.key.isNull()) node.key = keyOf_(items_[index]);
  const bool isSelected = selected_ && *selected_ == node.key;
  const bool hovered = hover_ == index;
  const qreal w = node.size.width();
  const qreal h = node.size.height();
  const qreal k = node.scale;
  // The hit box uses the resting scale, not the lifted one, so a hovered word does not hold on to
  // the pointer beyond its usual edge.
  hits_.append({QRectF(at.x() - k * w / 2, at.y() - k * h / 2, k * w, k * h), index});

  // The box is drawn at its scale (lifted when hovered) in the view's own coordinates: no scaled
  // painter for the thousands of plain words.
  const qreal s = k * (hovered ? 1.08 : 1);
  // The box grows evenly about its place. With w 100, h 40 and k 0.9, a hovered word has s 0.972
  // and is drawn 97.2 × 38.9, while its hit box stays 90 × 36.
  const QPointF origin = at - QPointF(s * w / 2, s * h / 2);
  const QRectF box(origin, QSizeF(s * w, s * h));
  const qreal round = s * node.radius;
  if (hovered) {
    QPainterPath path;
    path.addRoundedRect(box, round, round);
    paintShadow(painter, path, 0.25, 14 * s, 4 * s);
    painter.fillPath(path, theme_.bg2);
  }
  if (isSelected) {
    // The pen of 3 × s runs 1.5 × s outside the box, so the ring covers the band from the box's
    // edge to 3 × s beyond it. The radius grows by the same 1.5 × s to keep the corners parallel.
    painter.setPen(QPen(withAlpha(c, 0.45), 3 * s));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(-1.5 * s, -1.5 * s, 1.5 * s, 1.5 * s), round + 1.5 * s, round + 1.5 * s);
  }
  painter.setPen(Qt::NoPen);
  // Selected wins over hovered. The mix is opaque: a component of 200 over a background of 50
  // gives 68 at rest (0.12) and 89 when selected (0.26).
  painter.setBrush(mixColor(c, theme_.bg2, isSelected ? 0.26 : hovered ? 0.22 : 0.12));
  if (s == 1) {
    painter.drawRoundedRect(box, round, round);
  } else {
    // A small box fills faster through a painter scaled to it (its ends flatten to fewer lines),
    // and the fill has no glyphs to keep per scale; its border is faster drawn unscaled.
    const QTransform kept = painter.worldTransform();
    // Combined with the painter's present transform, this maps (0, 0) to the box's corner and (w,
    // h) to its opposite corner, so the fill below can use unscaled sizes.
    painter.setWorldTransform(QTransform(s, 0, 0, s, origin.x(), origin.y()), true);
    painter.drawRoundedRect(QRectF(0, 0, w, h), node.radius, node.radius);
    painter.setWorldTransform(kept);
  }
  const qreal b = s * node.border;
  painter.setPen(QPen(withAlpha(c, 0.6), b));
  painter.setBrush(Qt::NoBrush);
  // The border is stroked inside the box: inset by half its width, its outer edge meets the box's
  // edge, and the corner radius shrinks by the same half, never below 0.
  const qreal inner = std::max(round - b / 2, 0.0);
  painter.drawRoundedRect(box.adjusted(b / 2, b / 2, -b / 2, -b / 2), inner, inner);

  // Furigana and chips are drawn through a painter scaled about the box's corner.
  auto boxPainter = [&] {
    // This saves the painter's state without restoring it, so every call of `boxPainter` needs its
    // own `painter.restore()` afterwards.
    painter.save();
    painter.translate(origin);
    painter.scale(s, s);
  };
  const qreal textWidth = w - node.textInset;
  // The inset is shared by both sides: a box 100 wide with an inset of 24 leaves 76 for text,
  // starting at 12.
  const qreal x0 = (w - textWidth) / 2;
  qreal y = node.padY;
  for (const Line& line : node.lines) {
    if (line.ruby) {
      boxPainter();
      paintLine(painter, line, x0, y, textWidth, index, s);
      painter.restore();
    } else {
      // The rectangle is in the box's unscaled coordinates; `paintRingText` applies the origin and
      // scale itself, so the painter must not be scaled here.
      paintRingText(painter, line, textRect(line, x0, y, textWidth), origin, s, index);
    }
    y += line.height;
  }
  // Leaving here, before the painter is saved again, keeps its saves and restores paired.
  if (!node.count && !node.level) return;
  // Chips sit on the box's top edge at its two ends, each on a halo of the background.
  boxPainter();
  auto chipAt = [&](const entry::ChipCell& chip, QPointF corner) {
    noteDrawn(DrawnText::Kind::Chip, chip.text.text, s * entry::fontSize(chip.text.font), index);
    const QRectF frame(corner, chip.size);
    const QRectF halo = frame.adjusted(-1.5, -1.5, 1.5, 1.5);
    QPainterPath path;
    // Half the chip's height plus the halo's 1.5 keeps the halo a capsule: a chip 14 high gets a
    // halo 17 high with a radius of 8.5.
    path.addRoundedRect(halo, chip.size.height() / 2 + 1.5, chip.size.height() / 2 + 1.5);
    painter.fillPath(path, theme_.bg);
    entry::drawChip(painter, chip, frame);
  };
  const ChipFrames chips = chipFrames(node);
  if (node.count) chipAt(*node.count, chips.count.topLeft());
  if (node.level) chipAt(*node.level, chips.level.topLeft());
  painter.restore();
}

void RingsView::paintCentre(QPainter& painter) {
  const qreal disc = disc_;
  const QPointF c = centre();
  const QRectF square(c.x() - disc / 2, c.y() - disc / 2, disc, disc);
  // The hit holds the disc's square; `wordAt` narrows it to the circle. Item 0 must exist here,
  // which the early return for an empty list in `drawRings` ensures.
  hits_.append({square, 0});
  painter.setPen(Qt::NoPen);
  painter.setBrush(withAlpha(theme_.accent, 0.18));
  painter.drawEllipse(square.adjusted(-6, -6, 6, 6));
  if (selected_ && *selected_ == keyOf_(items_[0])) {
    painter.setPen(QPen(withAlpha(theme_.accent, 0.4), 3));
    painter.setBrush(Qt::NoBrush);
    // The stroke of 3 centred 7.5 outside the disc covers 6 to 9 pixels from its edge, starting
    // just where the glow ends.
    painter.drawEllipse(square.adjusted(-7.5, -7.5, 7.5, 7.5));
  }
  painter.setPen(QPen(theme_.accent, 2));
  painter.setBrush(theme_.bg2);
  // Inset by half the stroke of 2, so that the outline stays within the disc's diameter.
  painter.drawEllipse(square.adjusted(1, 1, -1, -1));

  const QList<Line> lines = centreLines();
  const qreal lineGap = 0.4 * unit();
  // There is one gap fewer than there are lines. At unit 20 the gap is 8, so lines of 30, 12 and
  // 12 make 70 in all, and the first starts 35 above the centre.
  qreal total = lineGap * (lines.size() - 1);
  for (const Line& line : lines) total += line.height;
  const qreal width = 0.9 * disc;
  const qreal left = c.x() - 0.45 * disc;
  qreal y = c.y() - total / 2;
  for (const Line& line : lines) {
    paintLine(painter, line, left, y, width, 0, 1);
    y += line.height + lineGap;
  }
}

// ---- Hits and tool tips

std::optional<int> RingsView::wordAt(QPointF point) const {
  // Hits are stored in drawing order, so going backwards finds the topmost word first. A point in
  // a corner of the centre's square but outside its circle goes on to the ring words.
  for (auto it = hits_.crbegin(); it != hits_.crend(); ++it) {
    if (it->index == 0) {
      const QPointF d = point - it->rect.center();
      if (std::hypot(d.x(), d.y()) <= it->rect.width() / 2) return 0;
    } else if (it->rect.contains(point)) {
      return it->index;
    }
  }
  return std::nullopt;
}

QString RingsView::tooltipAt(QPointF point) const {
  const std::optional<int> index = wordAt(point);
  // Until the next paint the hits may still come from an earlier, longer list, so the index is
  // checked against the present one.
  if (!index || *index >= items_.size()) return {};
  const QJsonObject& item = items_[*index];
  const QString count = QString::number(itemCount(item));
  const QString time = lastAtText(item);
  if (*index == 0) return QStringLiteral("最近查的字\n") + time + QStringLiteral(" · 查過 ") + count + QStringLiteral(" 次");
  const QString word = itemText(item, "word");
  const QString reading = itemText(item, "reading");
  QString text = word;
  if (!reading.isEmpty() && reading != word) text += QStringLiteral("（") + reading + QStringLiteral("）");
  const QString sense = firstSense(itemText(item, "gloss"));
  if (!sense.isEmpty()) text += QStringLiteral("\u3000") + sense;
  text += QStringLiteral("\n最近查詢 ") + time + QStringLiteral(" · 查過 ") + count + QStringLiteral(" 次");
  const QString level = itemText(item, "level");
  if (!level.isEmpty()) text += QStringLiteral(" · ") + level;
  return text + QStringLiteral("\n點一下看完整釋義");
}

// ---- Interaction

void RingsView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (fitSize_ != QSizeF(size())) fit();
  // The pan's limits depend on the view's size, so a pan that was allowed before may reach too far
  // now.
  clampPan();
}

void RingsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (fitSize_ == QSizeF(size())) return;
  fit();
  if (onZoom) onZoom();  // the fit may have taken the zoom down
}

// A press only prepares a drag; it counts as a click until the pointer has moved far enough.
void RingsView::pressed(QPointF point) { drag_ = Drag{point, pan_, false}; }

void RingsView::moved(QPointF point) {
  if (drag_ && !items_.isEmpty()) {
    if (!drag_->moved) {
      const QPointF d = point - drag_->start;
      // Small jitters still count as a click: a move of (3, 3) is about 4.2 pixels and is ignored,
      // while (3, 4) is 5 and starts the drag.
      if (std::hypot(d.x(), d.y()) < 5) return;
      drag_->moved = true;
      hover_.reset();
      setCursor(Qt::ClosedHandCursor);
    }
    // The pan is worked out from the start of the drag, not from the last move. After being held
    // at the limit, the rings therefore follow the pointer again at the same point under it.
    panTo(drag_->startPan + (point - drag_->start));
    return;
  }
  if (drag_) return;
  const std::optional<int> h = wordAt(point);
  // The centre is never lifted, but `h` still gives it the pointing hand below.
  const std::optional<int> next = h && *h != 0 ? h : std::nullopt;
  if (next != hover_) {
    hover_ = next;
    update();
  }
  if (items_.isEmpty()) {
    setCursor(Qt::ArrowCursor);
  } else {
    setCursor(h ? Qt::PointingHandCursor : Qt::OpenHandCursor);
  }
}

void RingsView::released(QPointF point, bool doubleClick) {
  // A release that ends a drag picks nothing, even over a word; otherwise a word is picked, and
  // only a double click on empty space resets the zoom.
  if (drag_ && drag_->moved) {
    setCursor(Qt::OpenHandCursor);
  } else if (const std::optional<int> index = wordAt(point)) {
    if (onPick && *index < items_.size()) onPick(items_[*index]);
  } else if (doubleClick) {
    resetZoom();
  }
  // Cleared in every case, or later moves without a button would go on panning.
  drag_.reset();
}

void RingsView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed(event->position());
}

void RingsView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Qt sends the second press of a double click as this event instead of a press, so the drag is
  // started here and the flag waits for the release. A double click on a word thus picks it at
  // both releases.
  doubleClicked_ = true;
  pressed(event->position());
}

void RingsView::mouseMoveEvent(QMouseEvent* event) { moved(event->position()); }

void RingsView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const bool doubleClick = doubleClicked_;
  doubleClicked_ = false;
  released(event->position(), doubleClick);
}

void RingsView::leaveEvent(QEvent*) {
  if (hover_) {
    hover_.reset();
    update();
  }
  setCursor(Qt::ArrowCursor);
}

void RingsView::wheelEvent(QWheelEvent* event) {
  // With Ctrl (or Meta) the wheel zooms the whole window instead.
  if (items_.isEmpty() || (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
    event->ignore();
    return;
  }
  // Turning the wheel (or swiping) away from the user zooms in.
  const bool precise = !event->pixelDelta().isNull();
  qreal dy = precise ? event->pixelDelta().y() : event->angleDelta().y();
  // `dy` becomes negative for a turn away from the user. One notch reports 120 and is negated to
  // −120; a device with inverted scrolling reports −120 already and is left alone.
  if (!event->inverted()) dy = -dy;
  // Accepted even without a vertical part, so that a sideways swipe over the rings does not pass
  // on to the parent.
  event->accept();
  if (dy == 0) return;
  zoomBy(wheelZoomFactor(dy, precise), event->position());
}

bool RingsView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = tooltipAt(help->pos());
    if (text.isEmpty()) {
      QToolTip::hideText();
    } else {
      const std::optional<int> index = wordAt(help->pos());
      QRect area;
      for (const Hit& hit : hits_) {
        // Qt hides the tip once the pointer leaves this area, so moving to another word asks for a
        // new one. The box is widened to whole pixels and kept within the view.
        if (index && hit.index == *index) area = hit.rect.toAlignedRect().intersected(rect());
      }
      QToolTip::showText(help->globalPos(), text, this, area);
    }
    return true;
  }
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture && !items_.isEmpty()) {
      // The gesture reports a change of scale: 0.05 zooms by 1.05 and −0.05 by 0.95.
      zoomBy(1 + gesture->value(), gesture->position());
    }
    return true;
  }
  return QWidget::event(event);
}

}  // namespace kivomar::words
