// The rings view of the history: the newest looked-up word in a disc at the centre, the following
// words on concentric rings around it, each ring starting at the top and running clockwise, so
// that distance from the centre means age. Every size derives from one unit (RingsGeometry.h):
// the more rings, the smaller the words; up to 4 rings a word shows its first sense, up to 8 its
// furigana and count and level chips, beyond that only the word.
//
// The view zooms about the pointer with the wheel and the pinch (1 to 4, or 1.1 × rings beyond 3
// rings), pans by dragging above zoom 1, resets on a double click on empty space, lifts the word
// under the pointer and reports a click on a word through `onPick`. Laid-out ring words are
// cached for the current side length, so panning and hovering do not lay text out again.
//
// No word touches another or the centre disc: a word whose box and chips would reach a
// neighbour's is drawn smaller, shrunk alike about its place (each pair at the smaller of the two
// words' scales, so each word's size depends only on its neighbours; nothing is laid out twice);
// its text is then drawn in a smaller font rather than through a scaled painter. A word is never
// cut: a word wider than its box gets a smaller font, and drops its furigana when they cannot
// shrink enough. The centre's smaller lines stay at 9 points or more; one the disc cannot hold is
// left out. The boxes and the centre are laid out in RingsLayout.cpp, drawn and driven in
// RingsView.cpp. Main thread only.
#pragma once

#include <QFontMetricsF>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QStaticText>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "toolkit/Theme.h"
#include "words/RingsGeometry.h"

namespace kivomar::entry {
class ChipCell;
class RubyLineCell;
}  // namespace kivomar::entry

namespace kivomar::words {

class RingsView : public QWidget {
  Q_OBJECT
 public:
  using KeyFunction = std::function<QString(const QJsonObject& item)>;

  explicit RingsView(QWidget* parent = nullptr);
  ~RingsView() override;

  // The faces the rings set their text in.
  enum class Face { JapaneseBold, SystemBold, SystemSemibold, System, Chinese };

  // One line of a word box: a word with furigana (`ruby`), a line of text, or a line of chips.
  struct Line {
    std::shared_ptr<entry::RubyLineCell> ruby;
    QString text;
    QString shown;  // the text as drawn in its box: cut at the tail to fit (ring words)
    std::shared_ptr<QStaticText> laidOut;  // `shown` laid out once, for the many paints of a ring word
    QFont font;
    Face face = Face::System;  // a text line's face, for drawing it at another size
    QColor color;
    QList<std::shared_ptr<entry::ChipCell>> chips;  // a chips line; `font` is the font of the gap
    qreal height = 0;   // the line's layout height
    qreal measure = 0;  // the font-based measure (0 for a chips line)
    qreal width = 0;
    qreal textHeight = 0;  // the natural height of a text or chips line
    qreal ascent = 0;      // a text line's baseline below its top
  };
  // One laid-out ring word.
  struct Node {
    QList<Line> lines;
    QSizeF size;
    qreal font = 0;
    qreal padY = 0;
    qreal border = 0;
    qreal textInset = 0;
    std::shared_ptr<entry::ChipCell> count;
    std::shared_ptr<entry::ChipCell> level;
    QString key;  // the item's key, compared with `selected`
    QColor color;  // the language's colour
    bool painted = false;
    QRectF footprint;  // the box and its chips (with their halos) as drawn, from the box's centre
    QRectF own;        // the same at the word's own size, before it keeps clear of its neighbours
    qreal scale = 1;   // drawn at this scale about its place, to keep clear of its neighbours
    bool laidOut = false;  // the lines and sizes are made (at the word's own size)
    bool placed = false;   // `scale` and `footprint` are known
  };
  // A word drawn by the last drawing pass: its box in view coordinates and its item index.
  struct Hit {
    QRectF rect;
    int index = 0;
  };

  const Theme& theme() const { return theme_; }
  // A new theme: the cached word boxes are dropped and the view redraws.
  void setTheme(const Theme& theme);

  // Called with the item of a clicked word (the centre's too).
  std::function<void(const QJsonObject& item)> onPick;
  // Called after every change of the zoom, a reset and a new item list.
  std::function<void()> onZoom;

  // The key of the word whose detail is shown (a ring around it), or none.
  const std::optional<QString>& selected() const { return selected_; }
  void setSelected(const std::optional<QString>& key);

  // The words in display order (item 0 at the centre), the function that gives an item's key
  // (compared with `selected`) and the text shown when there are no words.
  void setItems(QList<QJsonObject> items, KeyFunction keyOf, QString emptyText);
  const QList<QJsonObject>& items() const { return items_; }
  const QList<RingSlot>& places() const { return places_; }
  int ringCount() const { return ringCount_; }
  const QString& emptyText() const { return emptyText_; }

  qreal zoom() const { return zoom_; }
  QPointF pan() const { return pan_; }
  // Zooms by `factor` about `anchor` (a point of the view; none: its centre).
  void zoomBy(qreal factor, std::optional<QPointF> anchor = std::nullopt);
  // Back to zoom 1, centred (the fit button and a double click on empty space).
  void resetZoom();
  void clampPan();
  // Moves the rings by `offset` from the pan at the start (what a drag does).
  void panTo(QPointF pan);

  std::optional<int> hover() const { return hover_; }
  const QList<Hit>& hits() const { return hits_; }
  // The index of the word at `point`: the centre disc by its circle, ring words by their boxes.
  std::optional<int> wordAt(QPointF point) const;
  // The tool tip at `point` (empty where there is no word).
  QString tooltipAt(QPointF point) const;

  // ---- Geometry of the current bounds
  qreal side() const;
  qreal unit() const { return side() / 100; }
  qreal gap() const { return ringGap(ringCount_); }
  QPointF centre() const;

  // The laid-out box of ring word `index` (from the cache, else laid out and cached): no part of it
  // touches a neighbour's or the centre disc (with its glow).
  const Node& ringNode(int index);
  // The gap ring words keep from the centre disc's edge (its stroke and a point); its faint glow
  // may lie under them.
  static constexpr qreal kDiscHalo = 2;
  // The smallest size of the centre's smaller lines (its sense, chips and time), in points: the
  // size the rings never set their chips below.
  static constexpr qreal kSmallestText = 9;
  // The centre word's lines, laid out anew on every pass.
  QList<Line> centreLines();
  // How a ring word's text set in `pixels` is drawn in a box drawn at `scale`: in the whole
  // pixels nearest below its drawn size, and unscaled (a painter scale of 1). Text through a
  // scaled painter gets glyphs of its own for each scale, and a font keeps only a few such sets:
  // words of many scales would draw every glyph anew on every paint. Text under a pixel (legible
  // only zoomed in) is set in one pixel scaled by a quarter, a half or three quarters; text under
  // a quarter of a pixel is not drawn (0 pixels).
  static std::pair<int, qreal> drawnTextSize(int pixels, qreal scale);
  // The number of cached ring words (laid out and placed).
  int cachedNodes() const { return placedNodes_; }

  // The colour of a language: "en" violet, "kanji" the theme's dim text, anything else accent.
  static QColor langColor(const QString& lang, const Theme& theme);
  // t × a + (1 − t) × b per component, opaque.
  static QColor mixColor(const QColor& a, const QColor& b, qreal t);
  // The item's "lastAt" as "yyyy-MM-dd HH:mm".
  static QString lastAtText(const QJsonObject& item);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct Drag {
    QPointF start;
    QPointF startPan;
    bool moved = false;
  };

  // The faces of the rings, each kept with its metrics per whole-pixel size (the size fonts are
  // set in): thousands of word boxes share a handful of sizes.
  struct MeasuredFont {
    QFont font;
    QFontMetricsF metrics;
  };
  const MeasuredFont& face(Face face, qreal size) const;

  Line wordLine(const QJsonObject& item, bool bold, bool ruby, qreal size, qreal rubyFactor) const;
  Line textLine(const QString& text, Face face, qreal size, const QColor& color) const;
  std::shared_ptr<entry::ChipCell> makeChip(const QString& text, const QColor& color, std::optional<QColor> fill,
                                            std::optional<QColor> stroke, qreal size) const;
  std::shared_ptr<entry::ChipCell> countChip(qint64 count, qreal size) const;
  std::shared_ptr<entry::ChipCell> levelChip(const QString& level, qreal size) const;
  // Ring word `index` at its own size (its word never cut).
  Node layoutRingWord(int index);
  // Ring word `index` laid out at its own size, from the cache (placed or not).
  const Node& laidOutNode(int index);
  static QRectF footprintOf(const Node& node);
  // Where a chip stands on a box of `box` size (from the box's top-left corner): the count chip at
  // its left end, the level chip at its right.
  static QRectF chipFrame(const entry::ChipCell& chip, QSizeF box, bool left);

  void drawRings(QPainter& painter);
  void paintRingWord(QPainter& painter, int index, QPointF at);
  void paintCentre(QPainter& painter);
  void paintLine(QPainter& painter, const Line& line, qreal x, qreal y, qreal width) const;
  // Where a text line stands in a place of `width` at (x, y): centred, at most that wide.
  static QRectF textRect(const Line& line, qreal x, qreal y, qreal width);
  // The line's text (its cut `shown`, laid out once drawn twice) from `topLeft` in the painter's
  // font and pen.
  static void drawText(QPainter& painter, const Line& line, QPointF topLeft, qreal ascent, qreal width);
  // A ring word's text line at `rect` of its box, the box drawn at `scale` from `origin` in the
  // view: set in the whole-pixel size nearest below its size as drawn, and drawn unscaled.
  void paintRingText(QPainter& painter, const Line& line, const QRectF& rect, QPointF origin, qreal scale) const;
  void paintHint(QPainter& painter);
  void pressed(QPointF point);
  void released(QPointF point, bool doubleClick);
  void moved(QPointF point);

  Theme theme_;
  std::optional<QString> selected_;
  QList<QJsonObject> items_;
  KeyFunction keyOf_ = [](const QJsonObject&) { return QString(); };
  QString emptyText_;
  QList<RingSlot> places_;
  QList<QPointF> spots_;  // where each place stands from the centre, in units
  int ringCount_ = 0;
  qreal zoom_ = 1;
  QPointF pan_;
  std::optional<Drag> drag_;
  std::optional<int> hover_;
  QList<Hit> hits_;
  // The ring words for the current side, item i at i − 1: one vector, laid out on first use.
  std::vector<Node> nodes_;
  int placedNodes_ = 0;
  QList<int> nearby_;  // the places near the word being placed, kept for its memory
  mutable QHash<qint64, std::shared_ptr<const MeasuredFont>> faces_;
  qreal cacheSide_ = -1;
  bool doubleClicked_ = false;
};

}  // namespace kivomar::words
