// The popup's side column: the user's recent lookups in one custom-drawn list at the popup's left
// edge. A header with the counts; one row per word (word, reading and gloss) with the pinned words
// set apart at the top; a marker on the word whose entry is shown; under the pointer a highlight
// with a pin (★ / ☆) and a delete (✕) button; a thin scroll thumb; a splitter on the right edge that
// resizes the column; wheel scrolling; zooming with Ctrl- (or Meta-) wheel and the pinch.
//
// The column fetches and changes nothing itself: its owner fills it (`items`, `total`,
// `currentWord`, `theme`, `zoom`) and reacts to its callbacks. Its geometry is SideGeometry.h.
//
// The splitter may be grabbed up to 3 points outside the column's right edge, so the widget is
// `kSplitterReach` wider than the column it draws; the owner gives it that extra width. Main
// thread only.
#pragma once

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

#include "popup/SideGeometry.h"
#include "toolkit/PaintedText.h"
#include "toolkit/Theme.h"

namespace kivomar::popup {

class SideColumn : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSplitterReach = 3;

  explicit SideColumn(QWidget* parent = nullptr);

  Theme theme;
  QList<SideItem> items;
  qint64 total = 0;
  QString currentWord;
  qreal zoom = 1;
  // The preferred width at zoom 1; the owner's layout reads it.
  qreal baseWidth = 124;
  qreal scroll = 0;
  SideHover hover;

  std::function<void(const SideItem&)> onLookup;
  std::function<void(const SideItem&)> onPin;
  std::function<void(const SideItem&)> onDelete;
  // The splitter moved (x in the parent's coordinates) or was released (`ended`).
  std::function<void(qreal x, bool ended)> onSplit;
  std::function<void(qreal step)> onZoom;

  // The width of the column drawn (the widget's width less the splitter's reach).
  qreal columnWidth() const;
  SideGeometry geometry() const;
  void clampScroll();
  SideHover hoverAt(QPointF point) const;
  bool splitDragging() const { return splitDrag_; }
  bool thumbDragging() const { return thumbDrag_.has_value(); }
  // The rows' lines as last drawn, item j being row j (for the column's accessible text).
  const PaintedText& painted() const { return painted_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct ThumbDrag {
    qreal y;
    qreal scroll;
    qreal ratio;
  };
  void applyCursor();
  void setHoverAndRedraw(SideHover next);

  bool splitDrag_ = false;
  std::optional<ThumbDrag> thumbDrag_;
  PaintedText painted_;
};

}  // namespace kivomar::popup
