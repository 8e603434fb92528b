// The rings view of the history: the newest looked-up word in a disc at the centre, the following
// words on concentric rings around it, each ring starting at the top and running clockwise, so
// that distance from the centre means age. Sizes derive from one unit (RingsGeometry.h): the more
// rings, the smaller the words; up to 4 rings a word shows its first sense, up to 8 its furigana
// and count and level chips, beyond that only the word.
//
// Every text stays readable: no word, reading, sense or chip is drawn below the view's base text
// size (11 points at the window's zoom), a reading is smaller than its word, and the rings spread
// over the whole view, an ellipse that follows its shape. The view draws as many rings of the
// newest words as it can hold that way (`shownCount`); the older words are left out, and the view
// says in its corner how many it draws, rather than drawn too small to read. A word too long for
// its box is cut at the tail (its tool tip has it whole).
//
// No word touches another or the centre disc: a word whose box and chips would reach a
// neighbour's is drawn smaller, shrunk alike about its place (each pair at the smaller of the two
// words' scales, so each word's size depends only on its neighbours; nothing is laid out twice),
// never so far that a text of it drops below the base size; its text is then drawn in a smaller
// font rather than through a scaled painter.
//
// The view zooms about the pointer with the wheel and the pinch (1 to 4, or 1.1 × rings beyond 3
// rings), pans by dragging above zoom 1, resets on a double click on empty space, lifts the word
// under the pointer and reports a click on a word through `onPick`. The boxes are laid out in
// RingsLayout.cpp, once for each size and zoom (panning and hovering reuse them), drawn and
// driven in RingsView.cpp. Main thread only.
#pragma once

#include <QFontMetricsF>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QStaticText>
#include <QWidget>

#include <cmath>
#include <compare>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "toolkit/PaintedText.h"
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

  // A text the last drawing pass drew, with the size of its glyphs (the font's pixel size as
  // drawn): words, their readings, senses, chips and the centre's lines.
  struct DrawnText {
    enum class Kind { Word, Reading, Sense, Chip, Time, Note };
    Kind kind = Kind::Word;
    QString text;
    qreal size = 0;
    int index = 0;  // the item
  };
  // One line of a word box: a word with furigana (`ruby`), a line of text, or a line of chips.
  struct Line {
    DrawnText::Kind kind = DrawnText::Kind::Word;
    std::shared_ptr<entry::RubyLineCell> ruby;
    QString text;
    QString shown;  // the text as drawn in its box: cut at the tail to fit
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
    qreal radius = 0;  // the box's corner radius (`boxRadius`)
    std::shared_ptr<entry::ChipCell> count;
    std::shared_ptr<entry::ChipCell> level;
    QString key;  // the item's key, compared with `selected`
    QColor color;  // the language's colour
    bool painted = false;
    QPointF at;        // its place, from the rings' centre
    QRectF footprint;  // the box and its chips (with their halos) as drawn, from the box's centre
    QRectF own;        // the same at the word's own size, before it keeps clear of its neighbours
    qreal scale = 1;   // drawn at this scale about its place, to keep clear of its neighbours
    qreal leastScale = 0;  // the smallest scale that keeps every text of it at the base size
    bool cramped = false;  // the word is cut to less than its first three characters
    bool laidOut = false;  // the lines and sizes are made (at the word's own size)
    bool placed = false;   // `scale` and `footprint` are known
  };
  // A word drawn by the last drawing pass: its box in view coordinates and its item index.
  struct Hit {
    QRectF rect;
    int index = 0;
  };

  const Theme& theme() const { return theme_; }
  // A new theme: the word boxes are laid out again and the view redraws.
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
  // The ring places of the words drawn (items 1 … shownCount − 1).
  const QList<RingSlot>& places() const { return places_; }
  // The number of rings drawn.
  int ringCount() const { return ringCount_; }
  // How many of the items the view draws: the newest ones, as many rings of them as it holds
  // with every text at the base size.
  int shownCount() const { return static_cast<int>(places_.size()) + (items_.isEmpty() ? 0 : 1); }
  const QString& emptyText() const { return emptyText_; }
  // What the view says in its bottom-left corner when it leaves words out: how many it draws
  // ("只畫出前 17 個字"; the bar counts them all); empty when it draws them all.
  QString leftOutNote() const;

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
  const QList<DrawnText>& drawnTexts() const { return drawnTexts_; }
  // The words' lines as last drawn, each where it stands in the view, item i being item i (for the
  // view's accessible text).
  const PaintedText& painted() const { return painted_; }
  // The index of the word at `point`: the centre disc by its circle, ring words by their boxes.
  std::optional<int> wordAt(QPointF point) const;
  // The tool tip at `point` (empty where there is no word).
  QString tooltipAt(QPointF point) const;

  // ---- Geometry of the current bounds
  // The base text size in whole pixels: 11 points at the window's zoom, rounded up (text is set
  // in whole pixels).
  qreal baseText() const { return std::ceil(kBaseText * windowZoom_ - 1e-9); }
  static constexpr qreal kBaseText = 11;
  // The window's zoom (the rings pane hands it on): the base text size follows it.
  void setWindowZoom(qreal zoom);
  RingsStage stage() const { return ringsStage(QSizeF(size()), zoom_); }
  qreal unit() const { return stage().unit; }
  qreal gap() const { return ringGap(ringCount_); }
  QPointF centre() const;
  // The diameter of the centre disc in pixels: the disc of the rings' unit, larger where the
  // centre word needs it at its least size, or smaller where the rings need the room.
  qreal discDiameter();

  // The laid-out box of ring word `index` (a word drawn): no part of it touches a neighbour's or
  // the centre disc (with its glow).
  const Node& ringNode(int index);
  // The gap ring words keep from the centre disc's edge (its stroke and a point); its faint glow
  // may lie under them.
  static constexpr qreal kDiscHalo = 2;
  // The centre word's lines, laid out anew on every pass.
  QList<Line> centreLines();
  // Where the centre's lines stand in a disc of `disc` pixels, from its middle: stacked 0.4 units
  // apart around it, each centred in 0.9 of the disc (as drawn). They stand inside the disc's ring.
  QList<QRectF> centreLineRects(const QList<Line>& lines, qreal disc) const;
  // Where the chips stand on a word's box (from its top-left corner): the count chip at its left
  // end, the level chip at its right, side by side over a box too short for both
  // (`cornerChips`), and above the first line; empty for a chip the word does not have.
  struct ChipFrames {
    QRectF count;
    QRectF level;
  };
  static ChipFrames chipFrames(const Node& node);
  // Where a word's lines stand in its box (from its top-left corner), as drawn.
  static QList<QRectF> lineRects(const Node& node);
  // The corner radius of a word's box: half its height (a capsule), or less where a line, such as
  // a reading wider than its word, would reach over the rounded corners.
  static qreal boxRadius(const Node& node);
  // How a ring word's text set in `pixels` is drawn in a box drawn at `scale`: in the whole
  // pixels nearest below its drawn size, and unscaled (a painter scale of 1). Text through a
  // scaled painter gets glyphs of its own for each scale, and a font keeps only a few such sets:
  // words of many scales would draw every glyph anew on every paint.
  static int drawnTextSize(int pixels, qreal scale);

  // The colour of a language: "en" violet (deepened or lightened where it would not stand out on the
  // theme's backgrounds), "kanji" the theme's dim text, anything else accent.
  static QColor langColor(const QString& lang, const Theme& theme);
  // t × a + (1 − t) × b per component, opaque.
  static QColor mixColor(const QColor& a, const QColor& b, qreal t);
  // The colour of a ring word's reading and sense in language `lang`: the theme's dim text, moved
  // until it reads on the word's tinted capsule, resting to selected.
  static QColor secondaryText(const QString& lang, const Theme& theme);
  // The item's "lastAt" as "yyyy-MM-dd HH:mm".
  static QString lastAtText(const QJsonObject& item);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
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
  // `langColor` and `secondaryText` of a language in this view's theme, worked out once per theme:
  // the contrast search behind them would otherwise run for every word box of every ring count
  // the view tries.
  struct LangColors {
    QColor tint;
    QColor secondary;
  };
  LangColors langColors(const QString& lang) const;

  // A word line with furigana whose every reading stays at the base size and smaller than the
  // word, or none.
  std::optional<Line> readableRubyLine(const QJsonObject& item, bool bold, qreal size, qreal rubyFactor) const;
  // Ring word `index` at its own size.
  Node layoutRingWord(int index);
  // Ring word `index` laid out at its own size (placed or not).
  Node& laidOutNode(int index);
  // Ring word `index` at its own size while the count is chosen: laid out once for each set of
  // `BoxInputs`.
  Node fitBox(int index);
  // Ring word `index` laid out and placed in the current layout.
  const Node& placedNode(int index);
  // The centre word's line in a disc of `disc` pixels at `unit`: at its size, or smaller down to
  // its least size where it is wider than `room` (0.9 of the disc when not given; its reading left
  // off where that is not enough).
  Line centreHead(const QJsonObject& item, qreal unit, qreal disc, std::optional<qreal> room = std::nullopt) const;

  // The centre disc's diameter at `unit` and the rings' `gap`: the rings' disc, grown to hold the
  // centre word at its least size (up to half the stage's smaller side); or, `compact`, just large
  // enough for the centre word at its least size and its sense (1) or the word alone (2).
  qreal centreDiscFor(qreal unit, qreal gap, int compact);
  static QRectF footprintOf(const Node& node);
  // The smallest scale at which every text of `node` keeps the base size.
  qreal leastScaleOf(const Node& node) const;

  // Lays out `rings` rings of the newest words for the current size at `zoom` (the layout is
  // emptied first). With `stopEarly`, stops at the first word that cannot keep clear of its
  // neighbours at the base size; returns whether every word could.
  bool layOut(int rings, qreal zoom, bool stopEarly);
  // The layout for the current size and zoom, made when missing.
  void ensureLayout();
  // Chooses how many rings to draw for the current size and window zoom (at zoom 1): the most
  // that hold every text at the base size.
  void fit();
  // The most rings from `most` down to `least` of the places `all` that hold every text at the base
  // size, with the layout's choices for them set (0: none).
  int searchRings(const QList<RingSlot>& all, int most, int least);
  // The note on the words left out when the view draws `shown` of them, and where it stands: the
  // view's bottom-left corner, 10 pixels in.
  static QString noteText(qsizetype shown);
  QRectF noteRectFor(const QString& note) const;

  void drawRings(QPainter& painter);
  void paintRingWord(QPainter& painter, int index, QPointF at);
  void paintCentre(QPainter& painter);
  // Draws `line` (of item `index`, its box drawn at `scale`) and notes what it drew.
  void paintLine(QPainter& painter, const Line& line, qreal x, qreal y, qreal width, int index, qreal scale);
  // Where a text line stands in a place of `width` at (x, y): centred, at most that wide.
  static QRectF textRect(const Line& line, qreal x, qreal y, qreal width);
  // The line's text (its cut `shown`, laid out once drawn twice) from `topLeft` in the painter's
  // font and pen; returns the text drawn.
  static QString drawText(QPainter& painter, const Line& line, QPointF topLeft, qreal ascent, qreal width);
  // A ring word's text line at `rect` of its box, the box drawn at `scale` from `origin` in the
  // view: set in the whole-pixel size nearest below its size as drawn, and drawn unscaled.
  void paintRingText(QPainter& painter, const Line& line, const QRectF& rect, QPointF origin, qreal scale, int index);
  void noteDrawn(DrawnText::Kind kind, const QString& text, qreal size, int index);
  void pressed(QPointF point);
  void released(QPointF point, bool doubleClick);
  void moved(QPointF point);

  Theme theme_;
  std::optional<QString> selected_;
  QList<QJsonObject> items_;
  KeyFunction keyOf_ = [](const QJsonObject&) { return QString(); };
  QString emptyText_;
  QList<RingSlot> places_;
  int ringCount_ = 0;
  qreal zoom_ = 1;
  qreal windowZoom_ = 1;
  QPointF pan_;
  std::optional<Drag> drag_;
  std::optional<int> hover_;
  QList<Hit> hits_;
  QList<DrawnText> drawnTexts_;
  PaintedText painted_;
  // The laid-out ring words, item i at i − 1, for the size and zoom they were made for.
  std::vector<Node> nodes_;
  QSizeF layoutSize_;
  qreal layoutZoom_ = 0;
  QSizeF inner_;      // the innermost ring's radii
  QSizeF outer_;      // the outermost ring's radii
  QList<QSizeF> roomRadii_;  // per ring, the radii its words take their widths from (none: their own)
  qreal disc_ = 0;    // the centre disc's diameter
  int compactDisc_ = 0;  // the disc holds just the centre word and its sense (1), or the word (2)
  int lessDetail_ = 0;  // ring words without their senses (1), also their readings and chips (2)
  QList<int> nearby_;  // the places near the word being placed, kept for its memory
  QSizeF fitSize_;    // the size the number of rings was chosen for
  QRectF noteRect_;   // where the note on the words left out stands (none without one)
  mutable QHash<qint64, std::shared_ptr<const MeasuredFont>> faces_;
  mutable QHash<QString, LangColors> langColors_;  // for `theme_`
  // While `fit` chooses the count: the word boxes laid out so far, by what they depend on besides
  // the word, the view's size and theme. The tries of one count with other centre discs lay the
  // innermost and outermost rings out alike, and counts of one gap the innermost ring.
  struct BoxInputs {
    int index = 0;
    qreal unit = 0;
    qreal gap = 0;
    int lessDetail = 0;
    qreal roomWidth = 0;  // the radii the word's ring gives its width (-1: none)
    qreal roomHeight = 0;
    auto operator<=>(const BoxInputs&) const = default;
  };
  std::optional<std::map<BoxInputs, Node>> fitBoxes_;
  bool doubleClicked_ = false;
};

}  // namespace kivomar::words
