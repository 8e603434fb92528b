// A container that lays its visible child widgets out left to right, in their order among the
// children, and starts a new line when the next one does not fit. Children marked with `setGrow`
// stretch to share the width a line leaves free (a plain empty QWidget with a grow entry is a
// spacer), up to a greatest width where they have one. Rows nest: a row inside a row counts as one
// item as wide as its one line, and wraps its own items when it gets less. The row's height follows its lines: `rowHeight`, measured at the row's width, is its
// size hint's height (and its fixed height in a layout); when a new width changes it, the layouts
// around take the new height in their next pass.
//
// Children are placed by geometry, never by a QLayout; the row lays itself out again when a
// child is added, removed, shown, hidden or changes its size hint, and when its width changes.
// The arithmetic is arrangeFlow (FlowLayout.h). Main thread only.
#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

#include "toolkit/FlowLayout.h"
#include "toolkit/Zoomable.h"

namespace kivomar {

class FlowRow : public QWidget, public Zoomable {
  Q_OBJECT
 public:
  explicit FlowRow(QWidget* parent = nullptr);

  // Gaps at zoom 1: between neighbours of a line (8) and between lines (8). Setting one measures
  // the row again at once.
  qreal spacing() const { return spacing_; }
  void setSpacing(qreal spacing);
  qreal lineSpacing() const { return lineSpacing_; }
  void setLineSpacing(qreal spacing);

  // Stores or replaces `view`'s grow entry (widths at zoom 1); dropped when the view leaves.
  void setGrow(QWidget* view, qreal basis, qreal min, qreal max = std::numeric_limits<qreal>::infinity());
  bool hasGrow(QWidget* view) const { return grow_.contains(view); }

  // The layout pass: with `apply` it also places the children; returns the total height.
  qreal arrange(bool apply);
  // The width of the widest visible child; a grow child counts with its `min`.
  qreal widestItem() const;
  // The width of the row's items on one line.
  qreal naturalWidth() const;
  // The height found by the last measuring pass.
  qreal rowHeight() const { return height_; }

  // The height the row would have at `width`, without laying anything out.
  int heightAtWidth(int width) const;
  // The same for the children `items` (in that order, shown or not): what the row would need if
  // just those were shown.
  int heightAtWidth(int width, const QList<QWidget*>& items) const;
  // The lines `items` would take at `width` (a bar that keeps to a few lines folds the rest).
  int linesAtWidth(int width, const QList<QWidget*>& items) const;
  // The same with `grow` (widths at zoom 1) in place of `view`'s grow entry: what another entry
  // would cost, measured without changing the row.
  int linesAtWidth(int width, const QList<QWidget*>& items, const QWidget* view, const FlowGrow& grow) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void zoomChanged() override;

 private:
  QList<QWidget*> items() const;
  // The items as the arithmetic sees them; `view`, when given, with `grow` as its entry.
  QList<FlowItem> measure(const QList<QWidget*>& items, const QWidget* view = nullptr, const FlowGrow* grow = nullptr) const;
  // Measures and, when the height changed, stores it and tells the layouts around; asks for a
  // layout pass.
  void keepHeight();
  void layoutPass();

  qreal spacing_ = 8;
  qreal lineSpacing_ = 8;
  QHash<const QObject*, FlowGrow> grow_;  // by identity: a leaving child may be half destroyed
  qreal height_ = 0;
  bool layoutPosted_ = false;
};

}  // namespace kivomar
