/*
 * Turns painted lines, and the items of a painted view, into text and children that Qt's
 * accessibility tree can query. The text half joins the lines it gets from paintedLines() on each
 * call and maps offsets to boxes and points to offsets, shifting by screenOrigin() between view
 * and screen. The view half makes an item's interface when it is first asked for, registers it
 * with Qt and keeps its id by index. Such an interface stores just the view and the index, so it
 * speaks for whatever item now stands at that index.
 */
#include "toolkit/AccessibleItems.h"

#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <utility>
#include <utility>

namespace kivomar {

namespace {

// The whole text of the lines: their texts joined by line breaks.
QString joined(const QList<PaintedLine>& lines) {
  QStringList texts;
  for (const PaintedLine& line : lines) texts.append(line.text);
  return texts.join(u'\n');
}

// The line holding `offset` (its end, where its line break stands, counts as its own) and the
// offset where its text starts; none out of range.
struct Found {
  PaintedLine line;
  int start = 0;
};
// With the lines "ab" and "cd", the first covers offsets 0 to 2 and the second, starting at 3,
// covers 3 to 5. Offset 5, one past the last character, still gives the second line; 6 gives none.
std::optional<Found> lineAt(const QList<PaintedLine>& lines, int offset) {
  if (offset < 0) return std::nullopt;
  int start = 0;
  for (const PaintedLine& line : lines) {
    const int end = start + static_cast<int>(line.text.size());
    if (offset <= end) return Found{line, start};
    start = end + 1;  // after the line break
  }
  return std::nullopt;
}

// One item of an `AccessibleItemsView`: it asks the view for what it is on every question, so it
// follows the view's changes; it lives as long as the view's interface, which deletes it.
class AccessibleItemInterface final : public QAccessibleInterface,
                                      public PaintedTextInterface,
                                      public QAccessibleActionInterface {
 public:
  AccessibleItemInterface(AccessibleItemsView* view, int index) : view_(view), index_(index) {}

  int index() const { return index_; }
  const AccessibleItemsView* view() const { return view_; }

  // The view may lose items while interfaces for the higher indices stay registered, so the
  // methods below check this before they ask for the item.
  bool isValid() const override { return view_->isValid() && index_ < view_->itemCount(); }
  // With no QObject behind an item, Qt cannot look its interface up by object, which is why
  // itemInterface() registers it by hand.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return view_->window(); }
  QAccessibleInterface* parent() const override { return view_; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    switch (t) {
      case QAccessible::Name: return view_->item(index_).name;
      case QAccessible::Description: return view_->item(index_).description;
      default: return {};
    }
  }
  QString text(int startOffset, int endOffset) const override { return PaintedTextInterface::text(startOffset, endOffset); }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    if (!isValid()) return {};
    const QRectF r = view_->item(index_).rect;
    if (r.isEmpty()) return {};
    // toAlignedRect() rounds outwards, so no drawn part is cut off: a span from 10.4 to 20.2
    // becomes 10 to 21.
    return r.translated(screenOrigin()).toAlignedRect();
  }

  QAccessible::Role role() const override { return isValid() ? view_->item(index_).role : QAccessible::NoRole; }

  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    const AccessibleItem item = view_->item(index_);
    s.readOnly = true;
    s.selectable = view_->canPress(index_);
    s.selected = item.selected;
    // A row scrolled out of the view, or a word left undrawn.
    const QWidget* w = view_->viewWidget();
    if (item.rect.isEmpty() || !item.rect.intersects(QRectF(w->rect())) || !w->isVisible()) {
      s.invisible = true;
      s.offscreen = true;
    }
    return s;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The caller gets a bare pointer, so the cast to the exact base must happen here: with several
    // bases, `this` itself may point at a different part of the object.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::ActionInterface && isValid() && view_->canPress(index_)) {
      return static_cast<QAccessibleActionInterface*>(this);
    }
    return nullptr;
  }

  QStringList actionNames() const override {
    if (!isValid() || !view_->canPress(index_)) return {};
    return {pressAction()};
  }
  void doAction(const QString& name) override {
    // The item may have changed since the client read the action names, so whether it can be
    // pressed is asked again.
    if (name == pressAction() && isValid() && view_->canPress(index_)) view_->press(index_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 protected:
  QList<PaintedLine> paintedLines() const override { return isValid() ? view_->item(index_).lines : QList<PaintedLine>(); }
  QPoint screenOrigin() const override { return view_->viewWidget()->mapToGlobal(QPoint(0, 0)); }

 private:
  AccessibleItemsView* view_;
  int index_;
};

}  // namespace

// ---- PaintedTextInterface

QString PaintedTextInterface::text(int startOffset, int endOffset) const {
  const QString all = joined(paintedLines());
  // A negative end means the end of the text. The start is clamped first and bounds the end, so a
  // reversed range is empty: with "ab" and "cd", (1, 4) gives "b", the break and "c", while (4, 1)
  // gives nothing.
  const qsizetype start = std::clamp<qsizetype>(startOffset, 0, all.size());
  const qsizetype end = endOffset < 0 ? all.size() : std::clamp<qsizetype>(endOffset, start, all.size());
  return all.mid(start, end - start);
}

int PaintedTextInterface::characterCount() const { return static_cast<int>(joined(paintedLines()).size()); }

QRect PaintedTextInterface::characterRect(int offset) const {
  const std::optional<Found> found = lineAt(paintedLines(), offset);
  if (!found) return {};
  const QString& text = found->line.text;
  qsizetype from = offset - found->start;
  // Either half of a surrogate pair is the whole character.
  if (from > 0 && from < text.size() && text[from].isLowSurrogate() && text[from - 1].isHighSurrogate()) --from;
  // At the end of the line the range stays empty. Otherwise it spans one unit, or two for a
  // surrogate pair: in a pair followed by "x", offsets 0 and 1 both give 0 to 2, and offset 2
  // gives 2 to 3.
  qsizetype to = from;
  if (from < text.size()) to = from + (from + 1 < text.size() && text[from].isHighSurrogate() ? 2 : 1);
  return found->line.rangeRect(from, to).translated(screenOrigin()).toAlignedRect();
}

int PaintedTextInterface::offsetAtPoint(const QPoint& point) const {
  const QPointF local = QPointF(point - screenOrigin());
  int start = 0;
  for (const PaintedLine& line : paintedLines()) {
    if (const std::optional<qsizetype> i = line.indexAt(local)) return start + static_cast<int>(*i);
    // The extra one is the line break put in by joined(); this count must stay in step with
    // lineAt().
    start += static_cast<int>(line.text.size()) + 1;
  }
  return -1;
}

QString PaintedTextInterface::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                           int* endOffset) const {
  if (boundaryType != QAccessible::LineBoundary) {
    return QAccessibleTextInterface::textAtOffset(offset, boundaryType, startOffset, endOffset);
  }
  // The end offset leaves out the line break: with "ab" and "cd", offset 2 gives "ab" from 0 to 2.
  const std::optional<Found> found = lineAt(paintedLines(), offset);
  if (!found) {
    *startOffset = *endOffset = -1;
    return {};
  }
  *startOffset = found->start;
  *endOffset = found->start + static_cast<int>(found->line.text.size());
  return found->line.text;
}

void PaintedTextInterface::selection(int, int* startOffset, int* endOffset) const { *startOffset = *endOffset = 0; }

// One run without attributes spans the whole text, whatever the offset asked for.
QString PaintedTextInterface::attributes(int, int* startOffset, int* endOffset) const {
  *startOffset = 0;
  *endOffset = characterCount();
  return {};
}

// ---- AccessibleItemsView

AccessibleItemsView::AccessibleItemsView(QWidget* view, QAccessible::Role role) : QAccessibleWidget(view, role) {}

AccessibleItemsView::~AccessibleItemsView() {
  // The item interfaces hold a plain pointer to this view, so they must not outlive it.
  for (const QAccessible::Id id : std::as_const(items_)) QAccessible::deleteAccessibleInterface(id);
}

int AccessibleItemsView::itemAt(QPointF point) const {
  // Going backwards lets the later item win where two overlap or share an edge: with items at x 0
  // to 10 and 10 to 20, x = 10 gives the second.
  for (int i = itemCount() - 1; i >= 0; --i) {
    if (item(i).rect.contains(point)) return i;
  }
  return -1;
}

QAccessibleInterface* AccessibleItemsView::itemInterface(int index) const {
  // This also takes the -1 that itemAt() gives for no item, so childAt() passes it on unchecked.
  if (index < 0 || index >= itemCount()) return nullptr;
  auto it = items_.constFind(index);
  if (it == items_.cend()) {
    // The interface is owned by Qt's registry until this view's interface deletes it.
    auto* made = new AccessibleItemInterface(const_cast<AccessibleItemsView*>(this), index);
    it = items_.insert(index, QAccessible::registerAccessibleInterface(made));
  }
  return QAccessible::accessibleInterface(*it);
}

int AccessibleItemsView::childCount() const { return itemCount() + QAccessibleWidget::childCount(); }

QAccessibleInterface* AccessibleItemsView::child(int index) const {
  const int items = itemCount();
  if (index < 0) return nullptr;
  // With 3 items and 2 child widgets, indices 0 to 2 are items and 3 and 4 the widgets;
  // indexOfChild() must number them the same way.
  return index < items ? itemInterface(index) : QAccessibleWidget::child(index - items);
}

int AccessibleItemsView::indexOfChild(const QAccessibleInterface* child) const {
  if (const auto* item = dynamic_cast<const AccessibleItemInterface*>(child)) {
    // An item of another view is no child here. Neither is one past the count: with 3 items left,
    // its old index 3 would now name the first child widget.
    return item->view() == this && item->isValid() ? item->index() : -1;
  }
  const int i = QAccessibleWidget::indexOfChild(child);
  return i < 0 ? -1 : itemCount() + i;
}

QAccessibleInterface* AccessibleItemsView::childAt(int x, int y) const {
  // The base class is named on purpose, since this class's own childCount() and child() count the
  // items too.
  for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
    QAccessibleInterface* w = QAccessibleWidget::child(i);
    if (w && w->isValid() && !w->state().invisible && w->rect().contains(x, y)) return w;
  }
  return itemInterface(itemAt(QPointF(widget()->mapFromGlobal(QPoint(x, y)))));
}

}  // namespace kivomar
