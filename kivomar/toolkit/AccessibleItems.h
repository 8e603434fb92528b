// What Kivomar's custom-drawn views give to assistive tools. Such a view (the popup's side column
// and completions, the rings, the word map, its search results, the words window's tabs) paints its
// words itself, so Qt knows nothing of them: without this a screen reader hears an empty pane, and
// a tap over a word there reads nothing (the capture helper reads Kivomar's own windows through the
// accessibility tree alone).
//
//   PaintedTextInterface  the accessible text of painted lines (PaintedText.h): their texts joined
//                         by line breaks, each character at the place it was drawn, in screen
//                         coordinates; offsets in UTF-16 units, as Qt counts them.
//   AccessibleItemsView   the interface of a view whose items are its accessible children: each
//                         item has a role, a name, a rectangle, its painted text and a press
//                         action. A view's own small class (…Accessible.cpp beside it) says how
//                         many items there are and what each is, read afresh on every question;
//                         the child interfaces stay as long as the view's.
//
// Each view installs its interface with `useAccessible` (AccessibleFactory.h) as it is made. Main
// thread only.
#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

#include "toolkit/AccessibleFactory.h"
#include "toolkit/PaintedText.h"

namespace kivomar {

class PaintedTextInterface : public QAccessibleTextInterface {
 public:
  QString text(int startOffset, int endOffset) const override;
  int characterCount() const override;
  // The box of the character at `offset` on the screen; a line break's is an empty box at the end
  // of its line.
  QRect characterRect(int offset) const override;
  // The offset of the character under a screen point, -1 where no character was drawn.
  int offsetAtPoint(const QPoint& point) const override;
  // A line is one painted line; the other boundaries are Qt's.
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                       int* endOffset) const override;

  // The text is read only and has no selection nor cursor of its own.
  void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* startOffset, int* endOffset) const override;

 protected:
  // The lines, in the view's coordinates, and where the view's (0, 0) is on the screen.
  virtual QList<PaintedLine> paintedLines() const = 0;
  virtual QPoint screenOrigin() const = 0;
};

// One item of a painted view.
struct AccessibleItem {
  QAccessible::Role role = QAccessible::ListItem;
  QString name;
  QString description;
  QRectF rect;               // in the view's coordinates; empty when it is not drawn
  QList<PaintedLine> lines;  // its text, as drawn
  bool selected = false;     // the item shown or chosen (the side column's current word, say)
};

class AccessibleItemsView : public QAccessibleWidget {
 public:
  AccessibleItemsView(QWidget* view, QAccessible::Role role = QAccessible::List);
  ~AccessibleItemsView() override;

  QWidget* viewWidget() const { return widget(); }

  // What the view holds. Items may change between any two questions.
  virtual int itemCount() const = 0;
  virtual AccessibleItem item(int index) const = 0;
  // The item under a point of the view: by default the last whose rectangle holds it; -1 for none.
  virtual int itemAt(QPointF point) const;
  // What a press does (the click on the item), and whether there is one.
  virtual bool canPress(int) const { return false; }
  virtual void press(int) {}

  // The items first, then the view's child widgets.
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  // A child widget under the point first (it lies over the drawing), then an item.
  QAccessibleInterface* childAt(int x, int y) const override;

 private:
  QAccessibleInterface* itemInterface(int index) const;

  mutable QHash<int, QAccessible::Id> items_;
};

// The interface of a view of class `View`, which `view()` gives.
template <class View>
class AccessibleItemsOf : public AccessibleItemsView {
 public:
  explicit AccessibleItemsOf(View* view, QAccessible::Role role = QAccessible::List) : AccessibleItemsView(view, role) {}

 protected:
  View* view() const { return static_cast<View*>(widget()); }
};

}  // namespace kivomar
