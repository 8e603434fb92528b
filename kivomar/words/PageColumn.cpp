#include "words/PageColumn.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace kivomar::words {

PageShares pageShares(int height, int headHeight, int leastBody) {
  height = std::max(height, 0);
  headHeight = std::max(headHeight, 0);
  if (height - headHeight >= leastBody) return {false, 0, height - headHeight};
  return {true, headHeight, height};
}

PageColumn::PageColumn(QWidget* head, QWidget* parent) : QWidget(parent), head_(head), bar_(new QScrollBar(Qt::Vertical, this)) {
  head_->setParent(this);
  head_->installEventFilter(this);
  bar_->hide();
  connect(bar_, &QScrollBar::valueChanged, this, &PageColumn::barMoved);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });
}

PageColumn::~PageColumn() {
  // The focus leaves the head's controls as they go: nothing of the page is asked then.
  disconnect(qApp, nullptr, this, nullptr);
}

void PageColumn::addBody(QWidget* body) {
  body->setParent(this);
  body->installEventFilter(this);
  bodies_.push_back(body);
  bar_->raise();
}

void PageColumn::addList(QAbstractScrollArea* list) {
  addBody(list);
  list_ = list;
  list->viewport()->installEventFilter(this);
  QScrollBar* own = list->verticalScrollBar();
  connect(own, &QScrollBar::valueChanged, this, &PageColumn::listMoved);
  connect(own, &QScrollBar::rangeChanged, this, &PageColumn::listRangeChanged);
}

QWidget* PageColumn::shownBody() const {
  for (QWidget* body : bodies_) {
    if (!body->isHidden()) return body;
  }
  return nullptr;
}

int PageColumn::headHeightAt(int width) {
  if (head_->width() != width) head_->resize(width, std::max(head_->height(), 1));
  // A line that wraps (the status line) is as tall as its text at the width.
  return head_->hasHeightForWidth() ? head_->heightForWidth(width) : head_->sizeHint().height();
}

void PageColumn::relayout() {
  // Resizing the head wraps its rows anew, which asks for another pass: that one finds the sizes
  // it would set already set.
  if (relaying_) return;
  relaying_ = true;
  if (beforeLayout) beforeLayout();
  const int barWidth = bar_->sizeHint().width();
  const int least = leastBody ? leastBody() : 0;
  inner_ = width();
  // The head keeps the column's whole width whether or not the page scrolls (the scroll bar stands
  // over its right margin), so that its controls stay where they are when the body shown changes.
  headHeight_ = headHeightAt(width());
  shares_ = pageShares(height(), headHeight_, least);
  if (shares_.scrolls) {
    // The scroll bar takes its width from the body.
    inner_ = std::max(width() - barWidth, 0);
    shares_ = {true, headHeight_, height()};
  }
  QScrollBar* own = list_ ? list_->verticalScrollBar() : nullptr;
  const bool listShown = list_ && shownBody() == list_;
  if (list_) list_->setVerticalScrollBarPolicy(shares_.scrolls ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  if (!shares_.scrolls) {
    offset_ = 0;
  } else if (listShown && own->value() > 0) {
    // Rows scrolled already: the head is out of sight above them.
    offset_ = shares_.overflow;
  } else {
    offset_ = std::min(offset_, shares_.overflow);
  }
  bar_->setGeometry(width() - barWidth, 0, barWidth, height());
  bar_->setVisible(shares_.scrolls);
  bar_->raise();
  place();
  listRangeChanged();
  relaying_ = false;
}

void PageColumn::place() {
  head_->setGeometry(0, -offset_, width(), headHeight_);
  for (QWidget* body : bodies_) body->setGeometry(0, headHeight_ - offset_, inner_, shares_.bodyHeight);
}

void PageColumn::listRangeChanged() {
  if (!shares_.scrolls) return;
  const bool listShown = list_ && shownBody() == list_;
  const int rows = listShown ? list_->verticalScrollBar()->maximum() : 0;
  syncing_ = true;
  bar_->setRange(0, shares_.overflow + rows);
  bar_->setPageStep(std::max(height(), 1));
  bar_->setSingleStep(listShown ? std::max(list_->verticalScrollBar()->singleStep(), 1) : std::max(height() / 20, 1));
  bar_->setValue(offset_ + (listShown ? list_->verticalScrollBar()->value() : 0));
  syncing_ = false;
}

void PageColumn::barMoved(int value) {
  if (syncing_ || !shares_.scrolls) return;
  offset_ = std::min(value, shares_.overflow);
  if (list_ && shownBody() == list_) {
    syncing_ = true;
    list_->verticalScrollBar()->setValue(value - offset_);
    syncing_ = false;
  }
  place();
}

void PageColumn::listMoved(int value) {
  if (syncing_ || !shares_.scrolls || shownBody() != list_) return;
  // The rows moved of their own accord (a new list, a row brought into sight): once they are
  // scrolled the head is out of sight above them.
  if (value > 0) offset_ = shares_.overflow;
  syncing_ = true;
  bar_->setValue(offset_ + value);
  syncing_ = false;
  place();
}

void PageColumn::scrollToTop() {
  if (shares_.scrolls) bar_->setValue(0);
}

void PageColumn::showInHead(const QWidget* widget) {
  if (!shares_.scrolls || !widget || !head_->isAncestorOf(widget)) return;
  const int top = widget->mapTo(head_, QPoint(0, 0)).y();
  const int bottom = top + widget->height();
  if (top >= offset_ && bottom <= offset_ + height()) return;
  // Brought into sight with the head above the rows: the list goes back to its first row.
  bar_->setValue(std::clamp(bottom > offset_ + height() ? bottom - height() : top, 0, shares_.overflow));
}

void PageColumn::focusMoved(QWidget* now) { showInHead(now); }

void PageColumn::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void PageColumn::wheelEvent(QWheelEvent* event) {
  // The wheel over the head (or over a body that leaves it) scrolls the page.
  if (!shares_.scrolls) {
    event->ignore();
    return;
  }
  QApplication::sendEvent(bar_, event);
}

bool PageColumn::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == head_ && type == QEvent::LayoutRequest) {
    relayout();
  } else if (bodies_.contains(watched) && (type == QEvent::ShowToParent || type == QEvent::HideToParent)) {
    relayout();
  } else if (list_ && watched == list_->viewport() && type == QEvent::Wheel && shares_.scrolls) {
    // The rows scroll after the head, through the page's bar.
    QApplication::sendEvent(bar_, event);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kivomar::words
