// The word map laid out for one view size: every ring word placed, sized and with its lines built
// at their final font size, the centre word's lines, the bands and sector labels, and the rectangles
// that carry tool tips. The map view (MapView.h) runs this when a map is set and when its size
// changes, and draws every animation frame from the result without measuring text again.
//
// No two words touch: each word's capsule with its corner chips goes to the free spot nearest its
// place on its ring (MapPlacement.h), at a smaller font (down to its ring's smallest) when the room
// is tight; a word that still finds no room is left off, and counted. A word's own line (the word
// itself) is never cut; only its second-language and Chinese lines may end in "…", and only after
// their first five characters. The corner chips stand above the word's first line (its reading),
// never on it. The capsule's corners are rounded no more than keeps every line inside it. The kind
// labels stand in the room the words leave, near their own direction, or are left off. The centre
// disc grows from unit × 28 to hold the centre's lines inside its ring, up to the stage's smaller
// side; what it still cannot hold is left out, the part of speech first.
//
// A line is either a furigana line (a `RubyLineCell` of the entry cells) or a run of text in one
// font and colour, optionally followed by an inline chip (the centre's level). Lines are built once
// and only drawn afterwards. Main thread only (fonts).
#pragma once

#include <QColor>
#include <QFont>
#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

#include "entry/Cells.h"
#include "toolkit/PaintedText.h"
#include "toolkit/Theme.h"
#include "words/map/MapGeometry.h"

class QPainter;

namespace kivomar::words::idea {

class MapLine {
 public:
  MapLine() = default;
  // A furigana line.
  explicit MapLine(std::shared_ptr<const entry::RubyLineCell> ruby);
  // A run of text, with an inline chip after it.
  MapLine(const QString& text, const QFont& font, const QColor& color,
          std::shared_ptr<const entry::ChipCell> chip = nullptr);

  // The advance: the cell's width, or the text's drawn width (and the chip's) rounded up.
  qreal width() const { return width_; }
  // The height it takes in a stack of lines: the cell's height; for text 0 when empty, else
  // ceil(min(1.2 × the font size, the drawn height)).
  qreal height() const { return height_; }
  bool isRuby() const { return ruby_ != nullptr; }
  const std::shared_ptr<const entry::RubyLineCell>& ruby() const { return ruby_; }
  const QString& text() const { return text_; }
  const QFont& font() const { return font_; }
  const QColor& color() const { return color_; }

  // Draws the line with its top at `y`, centred in the `available` width from `x0` (starting at x0
  // when wider) and cut at that width: a furigana line is clipped, text ends in an ellipsis.
  void draw(QPainter& painter, qreal x0, qreal available, qreal y) const;
  // The rectangle `draw` fills (empty for an empty text line).
  QRectF drawnRect(qreal x0, qreal available, qreal y) const;
  // The text `draw` sets there, as one line from its baseline: a furigana line's bases, or the text
  // as cut (no text for an empty line). Its item is left to the caller.
  PaintedLine painted(qreal x0, qreal available, qreal y) const;

 private:
  // The width the text may take in the drawn rectangle `rect`: all of it but the chip's.
  qreal roomForText(const QRectF& rect) const;

  std::shared_ptr<const entry::RubyLineCell> ruby_;
  QString text_;
  QFont font_;
  QColor color_;
  std::shared_ptr<const entry::ChipCell> chip_;
  qreal textWidth_ = 0;
  qreal drawnHeight_ = 0;
  qreal width_ = 0;
  qreal height_ = 0;
};

// A furigana line of a word and its reading: one plain run when the reading is empty or the word
// itself, else the word's kanji runs with their parts of the reading (the whole reading over the
// whole word when they cannot be aligned).
std::shared_ptr<entry::RubyLineCell> furiganaLine(const QString& word, const QString& reading, const QFont& font,
                                                  const QColor& color, const QColor& rubyColor);

struct MapNode {
  IdeaWord word;
  int ring = 0;
  int index = 0;   // position in its ring's ordered list
  int count = 0;   // words in that ring
  double start = 0;  // the ring's start angle
  QRectF frame;    // the capsule at full size
  QPointF target;  // the capsule's centre
  double radius = 0;  // the capsule's corner radius
  QList<MapLine> lines;
  double font = 0;  // base font size in points
  // The part-of-speech chip on the capsule's top-left corner, and the level chip on its top-right
  // (none without a level); their colours are the theme's at drawing time.
  std::shared_ptr<const entry::ChipCell> posChip;
  std::shared_ptr<const entry::ChipCell> levelChip;

  // Where the capsule's lines are drawn and how wide they may be, from the capsule's top-left.
  double textLeft() const { return 0.75 * font; }
  double textWidth() const { return frame.width() - 1.5 * font; }
  // Each line's rectangle as drawn, from the capsule's top-left corner.
  QList<QRectF> lineRects() const;
  // The chips' rectangles from the capsule's top-left corner (empty without the chip).
  QRectF posChipRect() const;
  QRectF levelChipRect() const;
  // The chips in the colours of `theme` (none without the chip): the part of speech in dim text on
  // `bg2` inside the controls' outline, its small text moved to read as drawn (`smallTextOn`,
  // Contrast.h); the level in white on its colour.
  std::optional<entry::ChipCell> posChipIn(const Theme& theme) const;
  std::optional<entry::ChipCell> levelChipIn(const Theme& theme) const;
  double chipTop(double chipHeight) const;
  // The capsule and its chips together, from the capsule's centre.
  QRectF footprint() const;
};

// A kind label at the stage's edge, where the layout found room for it.
struct MapLabel {
  QString kind;
  QString text;
  bool vertical = false;  // one character under the other (the left and right sides)
  QRectF rect;
};

struct MapLayout {
  QSizeF builtFor;
  MapStage stage;
  QList<MapNode> nodes;  // ring by ring, in each ring's order: also the drawing order
  QList<MapBand> bands;
  QList<MapSector> sectors;
  QList<MapLabel> labels;  // the sector labels that found room
  int leftOut = 0;         // words of the map that found no room in this view
  bool hasCenter = false;
  IdeaWord center;
  QList<MapLine> centerParts;  // the lines its disc holds
  double disc = 0;             // the centre disc's diameter: unit × 28, or larger for its lines
  QList<QRectF> toolTipRects;  // one per word and one square over the centre disc
};

// The speaker glyph after the centre word, and its font for a stage of `unit`.
inline const QString kSpeakerGlyph = QStringLiteral("🔊");
QFont speakerFont(double unit);

// Where the centre's lines `parts` stand in a disc of `diameter` around `m`: for each line the
// place it is drawn in (its left edge, the width it may take, its top; `MapLine::draw`), the word
// line with the speaker glyph after it, the others centred in 0.9 of the disc; the lines stacked
// `0.4 × unit` apart around the disc's middle.
struct CenterPlaces {
  QList<QRectF> lines;
  QRectF speaker;
};
CenterPlaces placeCenter(const QList<MapLine>& parts, QPointF m, double diameter, double unit);

// The font of the kind labels for a stage of `unit`, and a label's size in it.
QFont sectorLabelFont(double unit);
QSizeF sectorLabelSize(const QString& text, bool vertical, double unit);

// Lays `map` out in a view of `bounds` for language mode `lang`; without a map only the stage is
// computed. Text colours are the theme's at layout time (a theme change sets the map again).
MapLayout layoutMap(const QJsonObject* map, const QSizeF& bounds, const QString& lang, const Theme& theme);

// The room a map needs where `visible` of it is in sight (sizes in the view's points): `visible`
// when every word of its rings finds room there; else the least size found that holds them all:
// larger alike in both directions, from the shape of what is in sight kept between square and 1.9
// times as wide as tall (a short, wide area grows taller first), in steps of `kRoomStep` up to
// `kRoomMost` times the size (where the words still left out are counted); each size in whole
// pixels at `zoom`. With the layout at that size. The owner shows the map at that size and lets
// it scroll.
inline constexpr double kRoomStep = 1.1;
inline constexpr double kRoomMost = 4;
struct MapRoom {
  QSizeF size;
  MapLayout layout;
};
MapRoom mapRoom(const QJsonObject& map, const QSizeF& visible, const QString& lang, const Theme& theme, double zoom = 1);

// `layout` moved to the middle of a view of `bounds` at least as large as the size it was made for.
MapLayout centredIn(MapLayout layout, const QSizeF& bounds);

// The layout of `map` in a view of `bounds` that its owner sized for `room` (the map's room for
// some size in sight): the layout at the view's own size, or, where that leaves out words that the
// room's layout places and the room fits in the view, the room's layout in the middle of the view.
// (Words are placed one after another, each at the free spot nearest its place, so a few points
// more may leave a word without a spot that it had.)
MapLayout layoutInView(const QJsonObject& map, const QSizeF& bounds, const MapRoom& room, const QString& lang,
                       const Theme& theme);

}  // namespace kivomar::words::idea
