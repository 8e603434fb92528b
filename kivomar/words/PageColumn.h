// A column that scrolls as one page: a head (the history pane's controls, folders and status line)
// over a body (the list or the rings). Where the column holds the whole head and the body's least
// height, the head stays in place and the body takes the rest, a table under its controls. Where
// it does not (a short window, a high zoom), the column scrolls as one page, under one scroll bar
// at its right edge (over the head's right margin, which must be at least as wide as the bar's
// `scrollBar()->sizeHint()`): the head scrolls away above a body as tall as the column, and a list's own
// rows scroll on after it (the list's own scroll bar is then hidden). The wheel scrolls the head
// away first and the rows after it; back up, the rows first and then the head. A control of the
// head that takes the keyboard focus is scrolled into sight.
//
// The column places its head and bodies itself (no layout); it shows the body that is not hidden.
// Main thread only.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;
class QScrollBar;

namespace kivomar::words {

// How a column `height` pixels high shares its room between a head `headHeight` high and a body
// that asks for at least `leastBody`: the head whole and the body the rest; or, when that leaves
// the body less than it asks, a page that scrolls by the head's height over a body as tall as the
// column.
struct PageShares {
  bool scrolls = false;
  int overflow = 0;    // how far the head scrolls away
  int bodyHeight = 0;
  bool operator==(const PageShares&) const = default;
};
PageShares pageShares(int height, int headHeight, int leastBody);

class PageColumn : public QWidget {
  Q_OBJECT
 public:
  explicit PageColumn(QWidget* head, QWidget* parent = nullptr);
  ~PageColumn() override;

  // A body that scrolls with the page as a whole (the rings).
  void addBody(QWidget* body);
  // A body whose rows scroll on after the head (the list).
  void addList(QAbstractScrollArea* list);

  // The least height the body shown now asks for, in pixels (none: 0).
  std::function<int()> leastBody;
  // Called before each layout pass (the head may change what it shows for the room there is).
  std::function<void()> beforeLayout;

  QWidget* head() const { return head_; }
  bool scrolls() const { return shares_.scrolls; }
  // How far the head is scrolled up, in pixels (0 while the page does not scroll).
  int headOffset() const { return offset_; }
  QScrollBar* scrollBar() const { return bar_; }

  // Lays the column out again (the body's least height may have changed).
  void relayout();
  // The head in sight and the list at its first row.
  void scrollToTop();
  // Scrolls `widget` of the head into sight (the list back at its first row).
  void showInHead(const QWidget* widget);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* shownBody() const;
  // The head's height at `width`.
  int headHeightAt(int width);
  // Puts the head and the bodies where the offset says.
  void place();
  void barMoved(int value);
  void listMoved(int value);
  void listRangeChanged();
  void focusMoved(QWidget* now);

  QWidget* head_;
  QList<QWidget*> bodies_;
  QPointer<QAbstractScrollArea> list_;
  QScrollBar* bar_;
  PageShares shares_;
  int headHeight_ = 0;
  int inner_ = 0;   // the width of the head and the body
  int offset_ = 0;  // how far the head is scrolled up
  bool syncing_ = false;
  bool relaying_ = false;
};

}  // namespace kivomar::words
