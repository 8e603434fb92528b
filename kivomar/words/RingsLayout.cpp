// The rings view's word boxes (RingsView.h): the lines of a ring word and of the centre, its chips,
// and the size each word takes so that it keeps clear of its neighbours and of the centre disc.
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

#include "entry/Cells.h"
#include "entry/Colors.h"
#include "entry/Style.h"
#include "entry/TextRoutines.h"
#include "toolkit/Fonts.h"
#include "words/HistoryRules.h"
#include "words/RingsView.h"

namespace kivomar::words {

namespace {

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
  line.ruby = std::make_shared<entry::RubyLineCell>(segments, font, theme_.fg, theme_.fgDim, rubyFactor);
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
  return makeChip(level, Qt::white, entry::levelColor(level), std::nullopt, size);
}

RingsView::Node RingsView::layoutRingWord(int index) {
  const QJsonObject& item = items_[index];
  const RingSlot& slot = places_[index - 1];
  const qreal u = unit();
  const qreal g = gap();
  const qreal box = slotBoxWidth(slot, g);
  const QString word = itemText(item, "word");
  const QString reading = itemText(item, "reading");
  const QString gloss = ringShowsGloss(g) ? firstSense(itemText(item, "gloss")) : QString();
  const bool furigana = ringShowsDetails(g) && itemText(item, "lang") == QLatin1String("ja");
  const bool wide = ringShowsGloss(g);
  qreal em = emWidth(word);
  if (furigana && !reading.isEmpty() && reading != word) em = std::max(em, 0.5 * emWidth(reading));
  const RingWordMetrics m = ringWordMetrics(u, g, box, furigana, em, !gloss.isEmpty(), emWidth(gloss));

  // The word itself is never cut: where the estimate was short (proportional Latin letters), the
  // font is made smaller until the whole word fits the box.
  // A reading that cannot shrink (furigana keep 8.5 points) and does not fit is left off.
  // Text is set in whole pixels, so a smaller font of the same pixels only narrows the padding:
  // the word is measured again only at a new pixel size (each new size loads its glyphs).
  bool ruby = furigana;
  qreal font = m.font;
  const qreal padding = 2 * (wide ? 0.75 : 0.5);  // both sides' padding, per point of the font
  Line word0 = wordLine(item, false, ruby, font, std::max(8.5 / font, 0.5));
  for (int pass = 0; pass < 8; ++pass) {
    const qreal room = m.maxWidth - padding * font;
    if (word0.width <= room + 0.5) break;
    // Furigana left after three smaller fonts, or at the smallest, are left off.
    if (ruby && (pass == 3 || font <= 0.25)) {
      ruby = false;
      font = m.font;
      word0 = wordLine(item, false, ruby, font, std::max(8.5 / font, 0.5));
      continue;
    }
    if (font <= 0.25) break;
    qreal next = std::max(0.25, font * std::max(room, 0.0) / word0.width * 0.98);
    if (!ruby && wholePixels(next) == wholePixels(font)) {
      // The same text width: the padding that leaves it room, else the next smaller pixel size.
      const qreal padded = (m.maxWidth + 0.5 - word0.width) / padding;
      if (wholePixels(font) == 1 || wholePixels(padded) == wholePixels(font)) {
        font = std::max(0.25, padded);
        break;
      }
      next = wholePixels(font) - 0.5 - 1e-6;
    }
    font = next;
    word0 = wordLine(item, false, ruby, font, std::max(8.5 / font, 0.5));
  }
  const qreal chipFont = std::max(0.5 * font, 9.0);

  Node node;
  node.font = font;
  node.padY = (wide ? 0.3 : 0.15) * font;
  node.border = m.border;
  node.textInset = font * (wide ? 1.5 : 1);
  node.lines << word0;
  if (!gloss.isEmpty()) node.lines << textLine(gloss, Face::Chinese, 0.76 * font, theme_.fgDim);
  qreal widest = 0;
  qreal height = 2 * node.padY;
  for (const Line& line : node.lines) {
    widest = std::max(widest, line.width);
    height += line.height;
  }
  const qreal padX = (wide ? 0.75 : 0.5) * font;
  node.size = QSizeF(std::min(2 * padX + widest, m.maxWidth), height);
  // Lines that do not fit the text width are cut once here, not on every paint.
  const qreal textWidth = node.size.width() - node.textInset;
  for (Line& line : node.lines) {
    if (line.ruby || !line.chips.isEmpty()) continue;
    const qreal room = std::min(textWidth, std::ceil(line.width)) + 0.5;
    // Most words fit: only those that do not are measured again for the cut.
    line.shown = line.width <= room ? line.text : QFontMetricsF(line.font).elidedText(line.text, Qt::ElideRight, room);
  }
  node.color = langColor(itemText(item, "lang"), theme_);
  if (m.chips) {
    if (itemCount(item) > 1) node.count = countChip(itemCount(item), chipFont);
    const QString level = itemText(item, "level");
    if (!level.isEmpty()) node.level = levelChip(level, chipFont);
  }
  node.own = footprintOf(node);
  node.footprint = node.own;
  node.laidOut = true;
  return node;
}

QRectF RingsView::chipFrame(const entry::ChipCell& chip, QSizeF box, bool left) {
  // Three quarters above the box's top edge and a tenth past its end: the chip marks the corner
  // without covering the word (the box's padding is under its lower quarter), and keeps close to
  // its own box rather than its neighbour's.
  const QSizeF s = chip.size;
  const qreal x = left ? -0.1 * s.width() : box.width() - 0.9 * s.width();
  return QRectF(x, -0.75 * s.height(), s.width(), s.height());
}

QRectF RingsView::footprintOf(const Node& node) {
  const qreal w = node.size.width();
  const qreal h = node.size.height();
  QRectF foot(-w / 2, -h / 2, w, h);
  // The chips on the box's top edge, each on its halo of 1.5.
  if (node.count) foot |= chipFrame(*node.count, node.size, true).translated(-w / 2, -h / 2).adjusted(-1.5, -1.5, 1.5, 1.5);
  if (node.level) foot |= chipFrame(*node.level, node.size, false).translated(-w / 2, -h / 2).adjusted(-1.5, -1.5, 1.5, 1.5);
  return foot.adjusted(-1, -1, 1, 1);
}

const RingsView::Node& RingsView::laidOutNode(int index) {
  Node& node = nodes_[index - 1];
  if (!node.laidOut) node = layoutRingWord(index);
  return node;
}

const RingsView::Node& RingsView::ringNode(int index) {
  const qreal s = side();
  if (s != cacheSide_ || nodes_.size() != static_cast<size_t>(places_.size())) {
    nodes_.clear();
    nodes_.resize(places_.size());
    placedNodes_ = 0;
    cacheSide_ = s;
  }
  Node& node = nodes_[index - 1];
  if (node.placed) return node;
  // Each word keeps clear of the words near it and of the centre disc: it is drawn at the largest
  // scale at which its box and chips, and theirs, stand apart (each pair apart at the smaller of
  // its two scales), the whole word shrunk alike about its place. Each word is laid out once, at
  // its own size, in its place in the one vector (which never grows here, so references hold).
  const qreal u = unit();
  const qreal g = gap();
  const QPointF at = u * spots_[index - 1];
  const QRectF foot = laidOutNode(index).own;
  qreal scale = 1;
  nearbyPlaces(places_, index - 1, nearby_);
  for (const int near : nearby_) {
    const QRectF& other = laidOutNode(near + 1).own;
    scale = std::min(scale, separatingScale(at, foot, u * spots_[near], other));
  }
  if (places_[index - 1].ring == 0) {
    scale = std::min(scale, scaleOutsideCircle(at, foot, QPointF(), u * centreDisc(g) / 2 + kDiscHalo));
  }
  // A hair smaller than touching, against rounding, and taken down to one of a few fixed steps,
  // so that the boxes of a ring come in a few sizes.
  node.scale = scale < 1 ? std::pow(kScaleStep, std::ceil(std::log(scale * 0.995) / std::log(kScaleStep))) : 1;
  node.footprint = QRectF(foot.topLeft() * node.scale, foot.bottomRight() * node.scale);
  node.placed = true;
  ++placedNodes_;
  return node;
}

QList<RingsView::Line> RingsView::centreLines() {
  const QJsonObject& item = items_[0];
  const qreal u = unit();
  const qreal disc = centreDisc(gap());
  const QString word = itemText(item, "word");
  const QString reading = itemText(item, "reading");
  const bool japanese = itemText(item, "lang") == QLatin1String("ja");
  const bool furigana = japanese;
  qreal em = emWidth(word);
  if (japanese && !reading.isEmpty() && reading != word) em = std::max(em, 0.42 * emWidth(reading));
  qreal k = centreFont(u, disc, em);
  const qreal room = 0.9 * u * disc;

  // The word whole: a smaller font where the estimate was short.
  Line head = wordLine(item, true, furigana, k, 0.42);
  if (head.width > room && head.width > 0) {
    k = std::max(0.5, k * room / head.width * 0.98);
    head = wordLine(item, true, furigana, k, 0.42);
  }
  QList<Line> lines;
  lines << head;
  // The smaller lines never go below the small text of the rings (9 points): a disc too small
  // for one of them leaves it out (the time first; the tool tip has it), never draws it unreadably.
  const QString sense = firstSense(itemText(item, "gloss"));
  if (!sense.isEmpty()) lines << textLine(sense, Face::Chinese, std::max(0.42 * k, kSmallestText), theme_.fg);

  // The chips line: the level (when known) and a space, then always the count.
  const qreal p = std::max(0.28 * k, kSmallestText);
  Line chips;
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

  lines << textLine(lastAtText(item), Face::System, std::max(0.3 * k, kSmallestText), theme_.fgDim);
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
    const bool wider = lines[drop].width > room + 0.5 && !(drop == 1 && !sense.isEmpty());
    if (wider || stackHeight() > 0.8 * u * disc) lines.removeAt(drop);
  }
  return lines;
}

}  // namespace kivomar::words
