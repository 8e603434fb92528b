// The rings view's word boxes (RingsView.h): the lines of a ring word and of the centre, its chips,
// the size each word takes so that it keeps clear of its neighbours and of the centre disc, and
// how many rings the view can draw with every text at the base size.
#include <QFontMetricsF>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

#include "entry/Cells.h"
#include "entry/Colors.h"
#include "entry/Style.h"
#include "entry/TextRoutines.h"
#include "toolkit/Chars.h"
#include "toolkit/Contrast.h"
#include "toolkit/Fonts.h"
#include "words/HistoryRules.h"
#include "words/RingsView.h"
#include "words/map/MapPlacement.h"

namespace kivomar::words {

namespace {

// Whether every non-empty rectangle lies inside the circle of `radius` around the origin.
bool rectsInsideCircle(const QList<QRectF>& rects, qreal radius) {
  return std::all_of(rects.begin(), rects.end(), [radius](const QRectF& r) {
    if (r.isEmpty()) return true;
    const qreal x = std::max(std::abs(r.left()), std::abs(r.right()));
    const qreal y = std::max(std::abs(r.top()), std::abs(r.bottom()));
    return std::hypot(x, y) <= radius + 0.01;
  });
}

// The ratio between two neighbouring scales a ring word may be drawn at.
constexpr qreal kScaleStep = 0.97;

// The whole pixels a font of `size` is set in (fonts::setSize).
int wholePixels(qreal size) { return std::max(1, static_cast<int>(std::lround(size))); }

}  // namespace

// ---- Lines, chips and boxes

const RingsView::MeasuredFont& RingsView::face(Face kind, qreal size) const {
  const int pixels = wholePixels(size);
  const qint64 key = static_cast<qint64>(kind) * 1000000 + pixels;
  auto found = faces_.constFind(key);
  if (found == faces_.constEnd()) {
    QFont font;
    switch (kind) {
      case Face::JapaneseBold:
        font = entry::hiraginoFont(true, pixels);
        break;
      case Face::SystemBold:
        font = fonts::system(pixels, QFont::Bold);
        break;
      case Face::SystemSemibold:
        font = fonts::system(pixels, QFont::DemiBold);
        break;
      case Face::System:
        font = fonts::system(pixels);
        break;
      case Face::Chinese:
        font = fonts::chinese(pixels);
        break;
    }
    found = faces_.insert(key, std::make_shared<const MeasuredFont>(MeasuredFont{font, QFontMetricsF(font)}));
  }
  return **found;
}

RingsView::Line RingsView::textLine(const QString& text, Face kind, qreal size, const QColor& color) const {
  const MeasuredFont& font = face(kind, size);
  Line line;
  line.text = text;
  line.font = font.font;
  line.face = kind;
  line.color = color;
  line.width = std::ceil(font.metrics.horizontalAdvance(text));
  line.textHeight = font.metrics.height();
  line.ascent = font.metrics.ascent();
  line.measure = text.isEmpty() ? 0 : std::ceil(std::min(1.2 * entry::fontSize(font.font), line.textHeight));
  line.height = line.measure;
  return line;
}

RingsView::Line RingsView::wordLine(const QJsonObject& item, bool bold, bool ruby, qreal size, qreal rubyFactor) const {
  const QString word = itemText(item, "word");
  const QString reading = itemText(item, "reading");
  if (itemText(item, "lang") == QLatin1String("en")) {
    return textLine(word, bold ? Face::SystemBold : Face::SystemSemibold, size, theme_.fg);
  }
  if (!ruby) return textLine(word, Face::JapaneseBold, size, theme_.fg);
  const QFont& font = face(Face::JapaneseBold, size).font;
  QList<entry::RubySegment> segments;
  if (reading.isEmpty() || reading == word) {
    segments = {{word, std::nullopt}};
  } else if (auto split = entry::splitRuby(word, reading)) {
    segments = *split;
  } else {
    segments = {{word, reading}};
  }
  Line line;
  line.ruby = std::make_shared<entry::RubyLineCell>(segments, font, theme_.fg, langColors(itemText(item, "lang")).secondary,
                                                    rubyFactor);
  line.width = line.ruby->size.width();
  line.height = line.ruby->size.height();
  line.measure = line.height;
  return line;
}

std::shared_ptr<entry::ChipCell> RingsView::makeChip(const QString& text, const QColor& color, std::optional<QColor> fill,
                                                     std::optional<QColor> stroke, qreal size) const {
  return std::make_shared<entry::ChipCell>(entry::ChipText{text, face(Face::SystemSemibold, size).font, color},
                                           std::move(fill), std::move(stroke), 99, 0.45 * size, 0.25 * size,
                                           face(Face::System, size).font);
}

std::shared_ptr<entry::ChipCell> RingsView::countChip(qint64 count, qreal size) const {
  return makeChip(QStringLiteral("×") + QString::number(count), theme_.accent, theme_.bg2, theme_.border, size);
}

std::shared_ptr<entry::ChipCell> RingsView::levelChip(const QString& level, qreal size) const {
  return makeChip(level, Qt::white, entry::levelChipFill(level), std::nullopt, size);
}

QColor RingsView::secondaryText(const QString& lang, const Theme& theme) {
  const QColor tint = langColor(lang, theme);
  return readableOn(theme.fgDim, {mixColor(tint, theme.bg2, 0.12), mixColor(tint, theme.bg2, 0.26)});
}

RingsView::LangColors RingsView::langColors(const QString& lang) const {
  auto found = langColors_.constFind(lang);
  if (found == langColors_.constEnd()) {
    found = langColors_.insert(lang, LangColors{langColor(lang, theme_), secondaryText(lang, theme_)});
  }
  return *found;
}

namespace {

// The smallest size a reading of `ruby` is drawn at (a reading squeezed between its neighbours is
// set smaller); none when the line has no reading.
std::optional<qreal> smallestReading(const entry::RubyLineCell& ruby) {
  std::optional<qreal> least;
  for (const entry::RubyLineCell::Placement& p : ruby.placements()) {
    if (p.rubyWidth > 0) least = std::min(least.value_or(p.rubyScale), p.rubyScale);
  }
  if (!least) return std::nullopt;
  return *least * entry::fontSize(ruby.rubyFont());
}

}  // namespace

std::optional<RingsView::Line> RingsView::readableRubyLine(const QJsonObject& item, bool bold, qreal size,
                                                           qreal rubyFactor) const {
  const qreal base = baseText();
  Line line = wordLine(item, bold, true, size, rubyFactor);
  if (!line.ruby) return line;
  std::optional<qreal> reading = smallestReading(*line.ruby);
  if (!reading || *reading >= base - 0.01) return line;
  // A reading squeezed between its neighbours: set larger, as long as it stays smaller than the
  // word.
  const qreal word = entry::fontSize(line.ruby->font());
  const qreal larger = rubyFactor * base / *reading;
  if (larger * entry::fontSize(face(Face::JapaneseBold, size).font) > kMostRuby * word + 0.01) return std::nullopt;
  line = wordLine(item, bold, true, size, larger);
  reading = smallestReading(*line.ruby);
  if (reading && *reading < base - 0.01) return std::nullopt;
  return line;
}

RingsView::Node RingsView::layoutRingWord(int index) {
  const QJsonObject& item = items_[index];
  const RingSlot& slot = places_[index - 1];
  const qreal u = ringsStage(layoutSize_, layoutZoom_).unit;
  const qreal g = gap();
  const qreal base = baseText();
  const qreal box = slotBoxWidth(slot, g);
  const QString word = itemText(item, "word");
  const QString reading = itemText(item, "reading");
  const bool details = ringShowsDetails(g) && lessDetail_ < 2;
  const QString gloss = ringShowsGloss(g) && lessDetail_ < 1 ? firstSense(itemText(item, "gloss")) : QString();
  const bool furigana = details && itemText(item, "lang") == QLatin1String("ja");
  const bool wide = ringShowsGloss(g);
  qreal em = emWidth(word);
  if (furigana && !reading.isEmpty() && reading != word) em = std::max(em, 0.5 * emWidth(reading));
  RingWordMetrics m = ringWordMetrics(u, g, box, furigana, em, !gloss.isEmpty(), emWidth(gloss), base);
  // The box may be as wide as 90 % of the way to a neighbour's place beside it on its ring as it
  // stands in this view (at most 26 units, or 8 base sizes where those are less), rather than on
  // rings of 47 units; a neighbour well above or below leaves the width alone. The innermost ring
  // moves out for its words instead.
  m.maxWidth = std::max(26 * u, 8 * base);
  if (roomRadii_[slot.ring].isValid()) {
    // About as high as the word's box will be: its lines and padding at its size.
    const qreal high = m.font * (furigana ? 1.9 : 1.3) + (gloss.isEmpty() ? 0 : 1.3 * m.glossFont) + 2 * m.padY;
    const QPointF here = slotOffset(slot, roomRadii_[slot.ring]);
    for (const int step : {1, slot.capacity - 1}) {
      const RingSlot other{slot.ring, (slot.index + step) % slot.capacity, slot.capacity};
      const QPointF apart = slotOffset(other, roomRadii_[slot.ring]) - here;
      if (std::abs(apart.y()) < high) m.maxWidth = std::min(m.maxWidth, 0.9 * std::abs(apart.x()));
    }
  }

  // Where the estimate was short (proportional Latin letters) the word is set smaller, down to its
  // least size; furigana that keep it too wide, or cannot stay at the base size, are left off (the
  // tool tip has the reading); what still does not fit is cut at the tail.
  const qreal padding = 2 * (wide ? 0.75 : 0.5);  // both sides' padding, per pixel of the font
  bool ruby = furigana;
  qreal font = m.font;
  auto lineAt = [&](qreal size) -> Line {
    if (ruby) {
      if (std::optional<Line> line = readableRubyLine(item, false, size, ringRubyFactor(size, base))) return *line;
      ruby = false;
    }
    return wordLine(item, false, false, size, 0.5);
  };
  Line word0 = lineAt(font);
  for (int pass = 0; pass < 6; ++pass) {
    const qreal room = m.maxWidth - padding * font;
    if (word0.width <= room + 0.5) break;
    const qreal least = ruby ? m.least : base;
    if (font <= least + 1e-9) {
      if (!ruby) break;
      ruby = false;
      word0 = lineAt(font);
      continue;
    }
    // At least one whole pixel smaller each time: text is set in whole pixels.
    font = std::max(least, std::min(font * std::max(room, 0.0) / word0.width * 0.98, wholePixels(font) - 0.5 - 1e-6));
    word0 = lineAt(font);
  }
  const qreal chipFont = std::max(0.5 * font, base);

  Node node;
  node.font = font;
  node.padY = (wide ? 0.3 : 0.15) * font;
  node.border = m.border;
  node.textInset = font * (wide ? 1.5 : 1);
  node.lines << word0;
  if (!gloss.isEmpty()) {
    node.lines << textLine(gloss, Face::Chinese, std::max(0.76 * font, base), langColors(itemText(item, "lang")).secondary);
    node.lines.last().kind = DrawnText::Kind::Sense;
  }
  qreal widest = 0;
  qreal height = 2 * node.padY;
  for (const Line& line : node.lines) {
    widest = std::max(widest, line.width);
    height += line.height;
  }
  const qreal padX = (wide ? 0.75 : 0.5) * font;
  node.size = QSizeF(std::min(2 * padX + widest, std::max(m.maxWidth, node.textInset + 2 * base)), height);
  // Lines that do not fit the text width are cut once here, not on every paint.
  const qreal textWidth = node.size.width() - node.textInset;
  for (Line& line : node.lines) {
    if (line.ruby || !line.chips.isEmpty()) continue;
    const qreal room = std::min(textWidth, std::ceil(line.width)) + 0.5;
    // Most words fit: only those that do not are measured again for the cut.
    line.shown = line.width <= room ? line.text : QFontMetricsF(line.font).elidedText(line.text, Qt::ElideRight, room);
  }
  // A word cut to less than its first three characters says too little: such a layout does not
  // count as holding the word.
  const QString& shownWord = node.lines.first().shown;
  node.cramped = !node.lines.first().ruby && shownWord != node.lines.first().text &&
                 scalarCount(shownWord) - 1 < std::min<qsizetype>(3, scalarCount(word));
  node.color = langColors(itemText(item, "lang")).tint;
  if (details) {
    if (itemCount(item) > 1) node.count = countChip(itemCount(item), chipFont);
    const QString level = itemText(item, "level");
    if (!level.isEmpty()) node.level = levelChip(level, chipFont);
  }
  node.radius = boxRadius(node);
  node.own = footprintOf(node);
  node.footprint = node.own;
  node.leastScale = leastScaleOf(node);
  node.laidOut = true;
  return node;
}

qreal RingsView::leastScaleOf(const Node& node) const {
  const qreal base = baseText();
  qreal least = 0;
  auto keep = [&](qreal size) { least = std::max(least, base / size); };
  for (const Line& line : node.lines) {
    if (line.ruby) {
      keep(entry::fontSize(line.ruby->font()));
      if (const std::optional<qreal> reading = smallestReading(*line.ruby)) keep(*reading);
    } else {
      keep(line.font.pixelSize());
    }
  }
  for (const auto* chip : {node.count.get(), node.level.get()}) {
    if (chip) keep(entry::fontSize(chip->text.font));
  }
  return least;
}

RingsView::ChipFrames RingsView::chipFrames(const Node& node) {
  // Three quarters above the box's top edge and a tenth past its ends: a chip marks the corner
  // without covering the word (the box's padding is under its lower quarter), and keeps close to
  // its own box rather than its neighbour's. The chips' halos (1.5 each) keep them apart.
  const QSizeF count = node.count ? node.count->size : QSizeF();
  const QSizeF level = node.level ? node.level->size : QSizeF();
  const CornerChips at = cornerChips(node.size.width(), count.width(), level.width(), node.count && node.level ? 3 : 0);
  // Higher where the box's top padding is less than that: a chip and its halo never reach down to
  // the first line (a reading under a chip of a short word stays whole in sight).
  const QList<QRectF> lines = lineRects(node);
  const qreal firstLine = (lines.isEmpty() ? node.padY : lines.first().top()) - 1.5 - 0.5;
  ChipFrames frames;
  if (node.count) frames.count = QRectF(QPointF(at.left, std::min(-0.75 * count.height(), firstLine - count.height())), count);
  if (node.level) frames.level = QRectF(QPointF(at.right, std::min(-0.75 * level.height(), firstLine - level.height())), level);
  return frames;
}

QList<QRectF> RingsView::lineRects(const Node& node) {
  const qreal textWidth = node.size.width() - node.textInset;
  const qreal x0 = (node.size.width() - textWidth) / 2;
  QList<QRectF> lines;
  qreal y = node.padY;
  for (const Line& line : node.lines) {
    if (line.ruby) {
      const QSizeF cell = line.ruby->size;
      lines << QRectF(x0 + std::max((textWidth - cell.width()) / 2, 0.0), y, std::min(textWidth, cell.width()), cell.height());
    } else {
      lines << textRect(line, x0, y, textWidth);
    }
    y += line.height;
  }
  return lines;
}

qreal RingsView::boxRadius(const Node& node) { return idea::capsuleRadius(node.size, lineRects(node)); }

QRectF RingsView::footprintOf(const Node& node) {
  const qreal w = node.size.width();
  const qreal h = node.size.height();
  QRectF foot(-w / 2, -h / 2, w, h);
  // The chips on the box's top edge, each on its halo of 1.5.
  const ChipFrames chips = chipFrames(node);
  for (const QRectF& chip : {chips.count, chips.level}) {
    if (!chip.isEmpty()) foot |= chip.translated(-w / 2, -h / 2).adjusted(-1.5, -1.5, 1.5, 1.5);
  }
  return foot.adjusted(-1, -1, 1, 1);
}

RingsView::Node& RingsView::laidOutNode(int index) {
  Node& node = nodes_[index - 1];
  if (!node.laidOut) {
    const QPointF at = node.at;
    node = fitBoxes_ ? fitBox(index) : layoutRingWord(index);
    node.at = at;
  }
  return node;
}

RingsView::Node RingsView::fitBox(int index) {
  // What a box depends on besides its word, the view's size and its theme, which stay while the
  // count is chosen.
  const QSizeF room = roomRadii_[places_[index - 1].ring];
  const BoxInputs inputs{index, ringsStage(layoutSize_, layoutZoom_).unit, gap(), lessDetail_, room.width(), room.height()};
  auto [box, fresh] = fitBoxes_->try_emplace(inputs);
  if (fresh) box->second = layoutRingWord(index);
  return box->second;
}

const RingsView::Node& RingsView::ringNode(int index) {
  ensureLayout();
  return placedNode(index);
}

const RingsView::Node& RingsView::placedNode(int index) {
  Node& node = nodes_[index - 1];
  if (node.placed) return node;
  // Each word keeps clear of the words near it and of the centre disc: it is drawn at the largest
  // scale at which its box and chips, and theirs, stand apart (each pair apart at the smaller of
  // its two scales), the whole word shrunk alike about its place. Each word is laid out once, at
  // its own size, in its place in the one vector (which never grows here, so references hold).
  const QRectF foot = laidOutNode(index).own;
  qreal scale = 1;
  nearbyPlaces(places_, index - 1, nearby_);
  for (const int near : nearby_) {
    const QRectF& other = laidOutNode(near + 1).own;
    scale = std::min(scale, separatingScale(node.at, foot, nodes_[near].at, other));
  }
  scale = std::min(scale, scaleOutsideCircle(node.at, foot, QPointF(), disc_ / 2 + kDiscHalo));
  // A hair smaller than touching, against rounding, and taken down to one of a few fixed steps,
  // so that the boxes of a ring come in a few sizes.
  node.scale = scale < 1 ? std::pow(kScaleStep, std::ceil(std::log(scale * 0.995) / std::log(kScaleStep))) : 1;
  node.footprint = QRectF(foot.topLeft() * node.scale, foot.bottomRight() * node.scale);
  node.placed = true;
  return node;
}

// ---- The rings as a whole

bool RingsView::layOut(int rings, qreal zoom, bool stopEarly) {
  ringCount_ = rings;
  layoutSize_ = QSizeF(size());
  layoutZoom_ = zoom;
  nodes_.clear();
  nodes_.resize(places_.size());
  const RingsStage stage = ringsStage(layoutSize_, zoom);
  const QSizeF half = stage.size / 2;
  disc_ = items_.isEmpty() ? 0 : centreDiscFor(stage.unit, gap(), compactDisc_);
  const qreal clear = disc_ / 2 + kDiscHalo;
  inner_ = outer_ = QSizeF();
  roomRadii_.clear();
  if (rings == 0) return true;  // the centre alone
  // Where the rings stand decides how wide their words may be and the other way round. The
  // outermost ring's words take their widths from a first guess (boxes of typical words at the
  // stage's edges) and set how far out it stands; the innermost ring's words keep their own widths
  // and set how far out it must stand; the rings between take their widths from where they stand.
  const qreal base = baseText();
  roomRadii_ = QList<QSizeF>(rings, QSizeF());
  roomRadii_[rings - 1] = QSizeF(std::max(half.width() - 2.5 * base, 0.0), std::max(half.height() - 2 * base, 0.0));
  QSizeF innerReach;
  QSizeF outerReach;
  for (int i = 1; i <= places_.size(); ++i) {
    const int ring = places_[i - 1].ring;
    if (ring != 0 && ring != rings - 1) continue;
    const QRectF& foot = laidOutNode(i).own;
    const QSizeF reach(std::max(-foot.left(), foot.right()), std::max(-foot.top(), foot.bottom()));
    if (ring == 0) innerReach = innerReach.expandedTo(reach);
    if (ring == rings - 1) outerReach = outerReach.expandedTo(reach);
  }
  inner_ = QSizeF(clear, clear) + innerReach;
  // The innermost ring moves out as far as its words need to stand apart and clear of the disc.
  QList<RingSlot> innerPlaces;
  QList<QRectF> innerFeet;
  for (int i = 1; i <= places_.size() && places_[i - 1].ring == 0; ++i) {
    innerPlaces << places_[i - 1];
    innerFeet << nodes_[i - 1].own;
  }
  inner_ = spreadRadii(innerPlaces, innerFeet, inner_, clear);
  outer_ = (half - outerReach).expandedTo(QSizeF(0, 0));
  for (int ring = 1; ring < rings - 1; ++ring) roomRadii_[ring] = ringRadii(ring, rings, inner_, outer_);
  for (int i = 1; i <= places_.size(); ++i) {
    nodes_[i - 1].at = slotOffset(places_[i - 1], ringRadii(places_[i - 1].ring, rings, inner_, outer_));
  }
  // Every word at the base size or more, inside the view and off the note's corner.
  const QRectF view = QRectF(QPointF(), layoutSize_).translated(-layoutSize_.width() / 2, -layoutSize_.height() / 2);
  const QRectF note = noteRect_.translated(view.topLeft());
  const bool roomy = zoom > 1 || (outer_.width() >= inner_.width() && outer_.height() >= inner_.height());
  bool fits = roomy || rings <= 1;
  for (int i = 1; i <= places_.size() && (fits || !stopEarly); ++i) {
    const Node& node = placedNode(i);
    const QRectF foot = node.footprint.translated(node.at);
    if (node.scale < node.leastScale - 1e-9 || node.cramped ||
        (zoom == 1 && (!view.contains(foot) || foot.intersects(note)))) {
      fits = false;
    }
  }
  return fits;
}

void RingsView::ensureLayout() {
  // Words given while the view was hidden are placed once it is drawn or asked about.
  if (fitSize_ != QSizeF(size())) fit();
  if (layoutSize_ == QSizeF(size()) && layoutZoom_ == zoom_ && nodes_.size() == static_cast<size_t>(places_.size())) return;
  layOut(ringCount_, zoom_, false);
}

int RingsView::searchRings(const QList<RingSlot>& all, int most, int least) {
  // The most rings whose every text keeps the base size; more rings make every word smaller
  // (fewer may not: a ring count that drops the senses or the furigana makes the words shorter).
  // Where the rings' disc leaves them too little room, the disc holds just the centre word and
  // its sense; where not even one ring holds, its words leave out their senses, then their
  // readings and chips.
  //
  // A try whose centre disc comes out as large as one already tried at its count lays everything
  // out alike and is left out (the compact discs often come out alike).
  const qreal unit = ringsStage(QSizeF(size()), 1).unit;
  for (int less = 0; less <= (least <= 1 ? 2 : 0); ++less) {
    lessDetail_ = less;
    for (int rings = less > 0 ? 1 : most; rings >= least; --rings) {
      places_ = all.mid(0, std::min<qsizetype>(all.size(), 2 * rings * rings + 4 * rings));
      QVarLengthArray<qreal, 3> discs;
      for (const int compact : {0, 1, 2}) {
        const qreal disc = items_.isEmpty() ? 0 : centreDiscFor(unit, ringGap(rings), compact);
        if (discs.contains(disc)) continue;
        discs.append(disc);
        compactDisc_ = compact;
        if (layOut(rings, 1, true)) return rings;
      }
    }
  }
  compactDisc_ = 0;
  lessDetail_ = 0;
  places_.clear();
  return 0;
}

void RingsView::fit() {
  fitSize_ = QSizeF(size());
  // The tries share the boxes they lay out alike, for this choice only.
  fitBoxes_.emplace();
  const QList<RingSlot> all = ringSlots(items_.size());
  const int allRings = ringCountOf(all);
  // Every word where they all fit; else as many as fit beside the note that says so (its text
  // with the most digits it may take). More rings than the stage's height could hold are not
  // laid out at all: a long list (thousands of words) would only take time there.
  noteRect_ = QRectF();
  places_.clear();
  const int most = std::min(allRings, mostRings(ringsStage(QSizeF(size()), 1).size.height(), baseText()));
  int chosen = allRings > 0 && allRings <= std::max(most, 1) ? searchRings(all, allRings, allRings) : 0;
  if (chosen == 0 && allRings > 0) {
    noteRect_ = noteRectFor(noteText(items_.size()));
    chosen = searchRings(all, most, 1);
  }
  fitBoxes_.reset();
  ringCount_ = chosen;
  // The count chosen was the last laid out, whole and at zoom 1: that layout serves at zoom 1;
  // another zoom lays the rings out anew at the next use.
  layoutZoom_ = chosen > 0 ? 1 : 0;
  zoom_ = std::min(zoom_, maxRingsZoom(ringCount_));
  clampPan();
}

QString RingsView::noteText(qsizetype shown) { return QStringLiteral("只畫出前 %1 個字").arg(shown); }

QString RingsView::leftOutNote() const { return shownCount() >= items_.size() ? QString() : noteText(shownCount()); }

QRectF RingsView::noteRectFor(const QString& note) const {
  const QFontMetricsF& metrics = face(Face::System, baseText()).metrics;
  const QSizeF size(std::ceil(metrics.horizontalAdvance(note)), std::ceil(metrics.height()));
  return QRectF(QPointF(10, height() - 6 - size.height()), size);
}

// ---- The centre

qreal RingsView::centreDiscFor(qreal unit, qreal gap, int compact) {
  const QJsonObject& item = items_[0];
  const qreal disc = unit * centreDisc(gap);
  if (compact > 0) {
    // Just the word at its least size, over its sense at the base size (at least its first five
    // characters) unless the disc must be smaller still, within the rings' disc.
    const Line head = centreHead(item, unit, 0);
    const QString sense = compact == 1 ? firstSense(itemText(item, "gloss")) : QString();
    qreal senseWidth = 0;
    qreal senseHeight = 0;
    if (!sense.isEmpty()) {
      const Line line = textLine(sense, Face::Chinese, baseText(), theme_.fg);
      const qreal cut = QFontMetricsF(line.font).horizontalAdvance(scalarPrefix(sense, 5) + QStringLiteral("…"));
      senseWidth = std::min(line.width, std::ceil(cut));
      senseHeight = 0.4 * unit + line.height;
    }
    return std::min(disc, std::max(std::max(head.width, senseWidth) / 0.9, (head.height + senseHeight) / 0.8));
  }
  const Line head = centreHead(item, unit, disc);
  // The word at its least size: the disc grows to hold it, up to half the stage's smaller side.
  const qreal most = 50 * unit;
  return std::max(disc, std::min(head.width / 0.9, most));
}

RingsView::Line RingsView::centreHead(const QJsonObject& item, qreal unit, qreal disc, std::optional<qreal> width) const {
  const qreal base = baseText();
  const QString word = itemText(item, "word");
  const QString reading = itemText(item, "reading");
  bool furigana = itemText(item, "lang") == QLatin1String("ja");
  qreal em = emWidth(word);
  if (furigana && !reading.isEmpty() && reading != word) em = std::max(em, 0.42 * emWidth(reading));
  // No disc: the least size.
  qreal k = disc > 0 ? centreFont(unit, disc / unit, em, base) : base / kMostRuby;
  auto headAt = [&](qreal size) -> Line {
    if (furigana) {
      if (std::optional<Line> line = readableRubyLine(item, true, size, std::max(0.42, base / size))) return *line;
      furigana = false;
    }
    return wordLine(item, true, false, size, 0.42);
  };
  // The word whole where it can be: a smaller font where the estimate was short, down to the
  // least size (readings left off where they keep it too wide).
  Line head = headAt(k);
  const qreal room = width.value_or(0.9 * disc);
  if (head.width > room && head.width > 0 && disc > 0) {
    const qreal least = furigana ? base / kMostRuby : base;
    k = std::max(least, k * room / head.width * 0.98);
    head = headAt(k);
    if (furigana && head.width > room) {
      furigana = false;
      head = headAt(std::max(base, k * room / head.width * 0.98));
    }
  }
  return head;
}

QList<RingsView::Line> RingsView::centreLines() {
  ensureLayout();
  const QJsonObject& item = items_[0];
  const qreal u = unit();
  const qreal base = baseText();
  const qreal disc = disc_;
  const qreal room = 0.9 * disc;
  Line head = centreHead(item, u, disc);
  if (!head.ruby && head.width > room + 0.5) {
    head.shown = QFontMetricsF(head.font).elidedText(head.text, Qt::ElideRight, room);
    head.width = std::ceil(QFontMetricsF(head.font).horizontalAdvance(head.shown));
  }
  const qreal k = head.ruby ? entry::fontSize(head.ruby->font()) : entry::fontSize(head.font);
  QList<Line> lines;
  lines << head;
  // The smaller lines stay at the base size: a disc too small for one of them leaves it out (the
  // time first; the tool tip has it), never draws it too small to read.
  const QString sense = firstSense(itemText(item, "gloss"));
  if (!sense.isEmpty()) {
    lines << textLine(sense, Face::Chinese, std::max(0.42 * k, base), theme_.fg);
    lines.last().kind = DrawnText::Kind::Sense;
  }

  // The chips line: the level (when known) and a space, then always the count.
  const qreal p = std::max(0.28 * k, base);
  Line chips;
  chips.kind = DrawnText::Kind::Chip;
  chips.font = fonts::system(p);
  const QString level = itemText(item, "level");
  qreal width = 0;
  qreal tallest = QFontMetricsF(chips.font).height();
  if (!level.isEmpty()) {
    chips.chips << levelChip(level, p);
    width += chips.chips.last()->size.width() + QFontMetricsF(chips.font).horizontalAdvance(u' ');
  }
  chips.chips << countChip(itemCount(item), p);
  for (const auto& chip : chips.chips) tallest = std::max(tallest, chip->size.height());
  width += chips.chips.last()->size.width();
  chips.width = std::ceil(width);
  chips.textHeight = tallest;
  chips.measure = 0;
  chips.height = std::ceil(tallest);  // a line whose measure is 0 counts with its text height
  lines << chips;

  lines << textLine(lastAtText(item), Face::System, std::max(0.3 * k, base), theme_.fgDim);
  lines.last().kind = DrawnText::Kind::Time;
  for (Line& line : lines) {
    if (line.height == 0 && line.chips.isEmpty() && !line.ruby) line.height = std::ceil(line.textHeight);
  }
  // What the disc cannot hold goes, the time first, then the chips, then the sense: a line wider
  // than the disc's text width, or lines taller together than 0.8 of the disc.
  auto stackHeight = [&] {
    qreal h = 0.4 * u * static_cast<qreal>(lines.size() - 1);
    for (const Line& line : lines) h += line.height;
    return h;
  };
  for (int drop = static_cast<int>(lines.size()) - 1; drop >= 1; --drop) {
    // The sense is cut at the tail rather than left out for its width.
    const bool wider = lines[drop].width > room + 0.5 && !(drop == 1 && !sense.isEmpty());
    if (wider || stackHeight() > 0.8 * disc) lines.removeAt(drop);
  }
  // Every line stands inside the disc's ring, which is narrower above and below its middle than
  // across it: what reaches over it goes too (the lowest line first), and a word alone that still
  // does not fit (its reading at its ends) is set smaller, as far as its least size allows, then
  // loses its reading, then is cut.
  const qreal inside = disc / 2 - 2;
  auto fits = [&](const QList<Line>& stack) { return rectsInsideCircle(centreLineRects(stack, disc), inside); };
  while (lines.size() > 1 && !fits(lines)) lines.removeLast();
  // The width a line of `height` has across the disc's middle.
  auto chordAt = [inside](qreal height) { return 2 * std::sqrt(std::max(inside * inside - height * height / 4, 0.0)) - 1; };
  qreal headRoom = room;
  for (int pass = 0; pass < 8 && !fits(lines); ++pass) {
    headRoom = std::min(headRoom - 1, chordAt(lines[0].height));
    lines[0] = centreHead(item, u, disc, headRoom);
  }
  Line& word = lines[0];
  if (!fits(lines) && !word.ruby) {
    word.shown = QFontMetricsF(word.font).elidedText(word.text, Qt::ElideRight, std::max(chordAt(word.height), 0.0));
    word.width = std::ceil(QFontMetricsF(word.font).horizontalAdvance(word.shown));
  }
  return lines;
}

QList<QRectF> RingsView::centreLineRects(const QList<Line>& lines, qreal disc) const {
  const qreal gap = 0.4 * unit();
  qreal y = -gap * static_cast<qreal>(lines.size() - 1) / 2;
  for (const Line& line : lines) y -= line.height / 2;
  const qreal width = 0.9 * disc;
  const qreal left = -0.45 * disc;
  QList<QRectF> rects;
  for (const Line& line : lines) {
    if (line.ruby) {
      const QSizeF cell = line.ruby->size;
      rects << QRectF(left + std::max((width - cell.width()) / 2, 0.0), y, std::min(width, cell.width()), cell.height());
    } else if (!line.chips.isEmpty()) {
      rects << QRectF(left + std::max((width - line.width) / 2, 0.0), y, std::min(width, line.width), line.height);
    } else {
      rects << textRect(line, left, y, width);
    }
    y += line.height + gap;
  }
  return rects;
}

qreal RingsView::discDiameter() {
  ensureLayout();
  return disc_;
}

}  // namespace kivomar::words
