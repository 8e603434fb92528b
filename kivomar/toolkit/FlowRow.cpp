#include "toolkit/FlowRow.h"

#include <QApplication>
#include <QChildEvent>
#include <QFrame>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

#include "toolkit/ThemedView.h"

namespace kivomar {
namespace {

// An empty plain view: no child widgets, and nothing the user works with (a bare QWidget, QFrame
// or ThemedView).
bool isSpacer(const QWidget* w) {
  const QMetaObject* meta = w->metaObject();
  const bool plain = meta == &QWidget::staticMetaObject || meta == &QFrame::staticMetaObject ||
                     meta == &ThemedView::staticMetaObject;
  return plain && w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
}

// The size a child asks for, within the least and greatest size set on it; a dimension it leaves
// open takes its minimum instead.
QSizeF naturalSize(const QWidget* w) {
  const QSize hint = w->sizeHint();
  const QSize minimum = w->minimumSizeHint();
  const qreal width = hint.width() >= 0 ? hint.width() : std::max(0, minimum.width());
  const qreal height = hint.height() >= 0 ? hint.height() : std::max(0, minimum.height());
  return QSizeF(std::clamp<qreal>(width, w->minimumWidth(), w->maximumWidth()),
                std::clamp<qreal>(height, w->minimumHeight(), w->maximumHeight()));
}

}  // namespace

FlowRow::FlowRow(QWidget* parent) : QWidget(parent) {
  // Not a height-for-width policy: layouts clamp a widget's width to its maximum only after they
  // asked it for its height, so the row answers with the height at the width it really has.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void FlowRow::setSpacing(qreal spacing) {
  spacing_ = spacing;
  keepHeight();
}

void FlowRow::setLineSpacing(qreal spacing) {
  lineSpacing_ = spacing;
  keepHeight();
}

void FlowRow::setGrow(QWidget* view, qreal basis, qreal min, qreal max) {
  grow_.insert(view, FlowGrow{basis, min, max});
  keepHeight();
}

QList<QWidget*> FlowRow::items() const {
  QList<QWidget*> out;
  for (QObject* child : children()) {
    if (!child->isWidgetType()) continue;
    auto* w = static_cast<QWidget*>(child);
    if (!w->isWindow() && !w->isHidden()) out.push_back(w);
  }
  return out;
}

QList<FlowItem> FlowRow::measure(const QList<QWidget*>& items, const QWidget* view, const FlowGrow* grow) const {
  QList<FlowItem> out;
  out.reserve(items.size());
  for (const QWidget* w : items) {
    FlowItem item;
    if (const auto* row = qobject_cast<const FlowRow*>(w)) {
      item.natural = QSizeF(row->naturalWidth(), row->heightAtWidth(0));
      item.heightAt = [row](qreal width) { return row->heightAtWidth(static_cast<int>(std::floor(width))); };
    } else {
      item.natural = naturalSize(w);
      if (w->hasHeightForWidth()) {
        item.heightAt = [w](qreal width) { return w->heightForWidth(static_cast<int>(std::floor(width))); };
      }
    }
    const auto found = grow_.constFind(w);
    const FlowGrow* entry = w == view && grow ? grow : found != grow_.constEnd() ? &found.value() : nullptr;
    if (entry) {
      item.grow = FlowGrow{z(entry->basis), z(entry->min), z(entry->max)};
      if (isSpacer(w)) item.natural = QSizeF(0, 0);
    }
    out.push_back(item);
  }
  return out;
}

qreal FlowRow::arrange(bool apply) {
  const QList<QWidget*> children = items();
  if (children.isEmpty()) return 0;
  const FlowArrangement a = arrangeFlow(measure(children), width(), z(spacing_), z(lineSpacing_));
  if (apply) {
    for (qsizetype i = 0; i < children.size(); ++i) children[i]->setGeometry(a.frames[i]);
  }
  return a.height;
}

qreal FlowRow::naturalWidth() const {
  const FlowArrangement a = arrangeFlow(measure(items()), 0, z(spacing_), z(lineSpacing_));
  int right = 0;
  for (const QRect& frame : a.frames) right = std::max(right, frame.x() + frame.width());
  return right;
}

qreal FlowRow::widestItem() const { return widestFlowItem(measure(items())); }

QSize FlowRow::sizeHint() const { return QSize(-1, static_cast<int>(std::ceil(height_))); }

QSize FlowRow::minimumSizeHint() const { return QSize(0, static_cast<int>(std::ceil(height_))); }

int FlowRow::heightAtWidth(int width) const { return heightAtWidth(width, items()); }

int FlowRow::heightAtWidth(int width, const QList<QWidget*>& items) const {
  const FlowArrangement a = arrangeFlow(measure(items), width, z(spacing_), z(lineSpacing_));
  return static_cast<int>(std::ceil(a.height));
}

int FlowRow::linesAtWidth(int width, const QList<QWidget*>& items) const {
  if (items.isEmpty()) return 0;
  return arrangeFlow(measure(items), width, z(spacing_), z(lineSpacing_)).lines;
}

int FlowRow::linesAtWidth(int width, const QList<QWidget*>& items, const QWidget* view, const FlowGrow& grow) const {
  if (items.isEmpty()) return 0;
  return arrangeFlow(measure(items, view, &grow), width, z(spacing_), z(lineSpacing_)).lines;
}

void FlowRow::keepHeight() {
  if (!layoutPosted_) {
    layoutPosted_ = true;
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
  }
  const qreal measured = arrange(false);
  if (measured != height_) {
    height_ = measured;
    updateGeometry();
  }
}

void FlowRow::layoutPass() {
  const qreal arranged = arrange(true);
  if (arranged != height_) {
    height_ = arranged;
    updateGeometry();
  }
}

bool FlowRow::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::LayoutRequest:
      // A child changed its size hint or was shown or hidden, or the row asked for a pass.
      layoutPosted_ = false;
      layoutPass();
      return true;
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved: {
      // A child being added may not be built yet: it is measured in the pass this asks for.
      auto* child = static_cast<QChildEvent*>(event)->child();
      if (event->type() == QEvent::ChildRemoved) grow_.remove(child);
      if (child->isWidgetType() && !layoutPosted_) {
        layoutPosted_ = true;
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
      }
      break;
    }
    case QEvent::Show:
      layoutPass();
      break;
    default: break;
  }
  return QWidget::event(event);
}

void FlowRow::resizeEvent(QResizeEvent* event) {
  if (event->size().width() != event->oldSize().width()) keepHeight();
  layoutPass();
}

void FlowRow::zoomChanged() { keepHeight(); }

}  // namespace kivomar
