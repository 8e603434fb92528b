// The word map ("突發奇想"): one centre word in a disc with its related words in capsules on up to
// three elliptical rings around it, grouped and coloured by how they relate, drawn with arcs behind
// each group, kind labels at the edge, dashed ring guides and links to the inner ring. A new map
// flies in: the words grow out of the centre in turn and settle within 1.4 seconds.
//
// The view decides nothing about words: it reports a click on a word or on the centre (`onTap`), on
// the centre's speaker glyph (`onSpeakCenter`), asks `tipFor` for the first part of a word's tool
// tip and offers keys to `onKey`; the pane controller supplies these. It never calls the engine.
//
// `setMap` lays the map out (MapLayout.h) and starts the animation; `showMessage` shows a text
// instead of a map. `seen`, `selected` and `filter` are read when drawing and hit testing, so after
// changing them the owner only asks for a redraw; `lang` and the theme's text colours are baked into
// the lines and take effect with the next `setMap`.
//
// Zoom: the view lays out and draws in points of its own zoom (the words window's), so the map keeps
// its proportions and everything in it grows with the zoom.
//
// The animation is driven by a tick every 1/60 second on `OneShotTimer` (toolkit/Timers.h) and
// reads `clock` (seconds of a monotonic clock), both replaceable for tests. Main thread only.
#pragma once

#include <QImage>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "toolkit/Theme.h"
#include "toolkit/Timers.h"
#include "toolkit/Zoomable.h"
#include "words/map/IdeaModel.h"
#include "words/map/MapLayout.h"

class QKeyEvent;

namespace kivomar::words::idea {


// Seconds of the monotonic clock the application's animations read.
double mediaClock();

class MapView : public QWidget, public Zoomable {
  Q_OBJECT
 public:
  explicit MapView(QWidget* parent = nullptr);
  ~MapView() override;

  const Theme& theme() const { return theme_; }
  void setTheme(const Theme& theme);  // redraws

  QString lang = QStringLiteral("ja");
  QSet<QString> seen;
  std::optional<QString> selected;
  IdeaFilter filter;

  std::function<void(const IdeaWord& word, bool isCenter)> onTap;
  std::function<void()> onSpeakCenter;
  std::function<QString(const IdeaWord& word)> tipFor;
  std::function<bool(QKeyEvent* event)> onKey;
  // A drag of the map with the pointer, in pixels since the last report: the owner scrolls the
  // map by it where it is larger than what is in sight. A press that moves 5 points or more is a
  // drag, not a click.
  std::function<void(QPointF moved)> onDrag;
  // After every layout of a map (a new map, a new size): the owner may tell how many words found no
  // room (`layout().leftOut`), and whether a larger window would show them (`windowTooSmall`).
  std::function<void()> onLaidOut;
  // The clock the animation reads, in seconds.
  std::function<double()> clock = mediaClock;

  // Stores the map, clears the message and the hover, lays out and starts the animation.
  void setMap(const QJsonObject& map);
  // Drops the map (its words, centre and tool tips) and shows `text` centred instead.
  void showMessage(const QString& text);

  const std::optional<QJsonObject>& map() const { return map_; }
  const std::optional<QString>& message() const { return message_; }
  const MapLayout& layout() const { return layout_; }
  // Whether a larger view would show words the layout leaves out (`layout().leftOut`): the room
  // the map needs holds more of them. Where it does not, the words left out are not the window's
  // doing.
  bool windowTooSmall() const { return windowTooSmall_; }
  const QList<MapNode>& nodes() const { return layout_.nodes; }
  // The centre word, set by every layout of a map (an empty word when the map has none).
  std::optional<IdeaWord> center() const;
  std::optional<int> hover() const { return hover_; }
  // Where the speaker glyph was last drawn.
  QRectF speakRect() const { return speakRect_; }

  // The size the map is laid out in: the view's size in its zoom's points.
  QSizeF logicalSize() const;
  // A point of the view in those points.
  QPointF toLogical(const QPointF& point) const;

  // Lays the current map out again for the view's size (nothing without a map).
  void layoutMap();
  // The size, in the view's points, the current map needs where `visible` of it is in sight: that
  // size, or a larger one that holds every word of its rings (MapLayout.h, `mapRoom`). The owner
  // makes the view that large and lets it scroll; the layout found is kept for that size.
  QSizeF roomFor(const QSizeF& visible);
  // Whether the filter leaves `word` out.
  bool isFilteredOut(const IdeaWord& word) const;
  // The word under a point (logical): the last drawn whose capsule holds it, filtered words skipped.
  std::optional<int> nodeAt(const QPointF& point) const;
  // Whether a point (logical) lies on the centre disc, or on the speaker glyph (grown by 3 points).
  bool inCenterDisc(const QPointF& point) const;
  bool inSpeaker(const QPointF& point) const;
  // The tool tip at a point (logical), the empty text for none.
  QString toolTipText(const QPointF& point) const;

  // Seconds since the map started to animate, and whether the tick still runs.
  double elapsed() const;
  bool animating() const { return tick_.isActive(); }
  // The ticks the current animation has run.
  int ticks() const { return ticks_; }
  // Draws the whole view as it looks at the current time.
  void drawMap(QPainter& painter);

  // Pointer moves (logical): the hover and the cursor; a click (logical) as on mouse-up.
  void pointerMoved(const QPointF& point);
  void pointerLeft();
  void clickAt(const QPointF& point);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  void zoomChanged() override;

 private:
  // A word drawn once at full size into an image of device pixels, for one hover/seen/selected
  // state and one pixel scale; `origin` is the device pixel of the view its corner stands on.
  struct Sprite {
    int state = -1;
    double scale = 0;
    QImage image;
    QPoint origin;
  };

  void startAnimation();
  void tick();
  // The delay before tick `tick + 1` of an animation, in whole milliseconds.
  static int tickDelay(int tick);
  // The bands and kind labels at full strength.
  void drawBackdrop(QPainter& painter) const;
  // A word at full size with its capsule's top-left corner at (0, 0).
  void drawWord(QPainter& painter, const MapNode& node, bool hovered, bool isSeen, bool isSelected) const;
  const Sprite& spriteFor(int index, int state, double scale);
  // Draws the bands and labels into `backdrop_` at `scale` device pixels a point, unless done.
  void prepareBackdrop(double scale);
  void dropCaches();

  Theme theme_;
  std::optional<QJsonObject> map_;
  std::optional<QString> message_;
  MapLayout layout_;
  // The room the current map needs for the visible size asked last, and its layout.
  int mapSerial_ = 0;  // counts the maps set
  struct Room {
    int serial = -1;
    QSizeF visible;
    MapRoom room;
  };
  Room room_;
  bool windowTooSmall_ = false;
  std::optional<int> hover_;
  QRectF speakRect_;
  QList<Sprite> sprites_;
  QImage backdrop_;
  double backdropScale_ = 0;
  // The press that may become a drag: where it was and was last reported (global pixels).
  std::optional<QPointF> pressedAt_;
  QPointF draggedTo_;
  bool dragging_ = false;
  double animStart_ = 0;
  int ticks_ = 0;
  OneShotTimer tick_;
};

}  // namespace kivomar::words::idea
