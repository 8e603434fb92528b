// The views of the popup's search mode:
//
//   SearchField   the one-line field of the search bar. Its editing keys are Qt's own (Ctrl+A, C, V,
//                 X, Z select all, copy, paste, cut and undo); the keys that steer the search
//                 (Return, Tab, Escape, the arrows, Page Up and Down, Home and End) go first to the
//                 owner's `onCommand`, which says whether it handled them. It reports every edit,
//                 also while an input method composes, and tells whether text is being composed.
//   SuggestList   the list of completions under the field: rows of a word and its detail, a
//                 highlight for the row chosen from the keyboard and one under the pointer; a
//                 click picks a row. A click never reaches the views beneath. Its rows and text
//                 take the popup's zoom (`setZoom`), as the field's font does.
//
// Main thread only.
#pragma once

#include <QLineEdit>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

#include "popup/PopupText.h"
#include "toolkit/PaintedText.h"
#include "toolkit/Theme.h"
#include "toolkit/Zoomable.h"

namespace kivomar::popup {

// The keys of the search field that steer the search.
enum class FieldCommand {
  None,
  InsertNewline,  // Return, Enter
  InsertTab,      // Tab
  Cancel,         // Escape
  MoveDown,
  MoveUp,
  PageDown,
  PageUp,
  MoveLeft,
  MoveRight,
  MoveToBeginningOfLine,  // Home
  MoveToEndOfLine,        // End
};
// The command of a key press (Shift may be held for the moves; other modifiers make it none, so
// that Ctrl and Alt keys keep their editing meaning).
FieldCommand fieldCommandFor(int key, Qt::KeyboardModifiers modifiers);

class SearchField : public QLineEdit {
  Q_OBJECT
 public:
  explicit SearchField(QWidget* parent = nullptr);

  // Offered the steering keys first; true when handled (the field then does nothing with them).
  std::function<bool(FieldCommand)> onCommand;
  // Every edit by the user, and every change of the text an input method composes.
  std::function<void()> onEdit;

  // An input method is composing text in the field.
  bool hasMarkedText() const { return composing_; }
  // Where the caret is: the start of the selection, or the cursor without one.
  int caret() const;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  bool steer(QKeyEvent* event);
  bool composing_ = false;
};

class SuggestList : public QWidget, public Zoomable {
  Q_OBJECT
 public:
  explicit SuggestList(QWidget* parent = nullptr);

  Theme theme;
  // Called with the index of a clicked row.
  std::function<void(qsizetype)> onPick;

  const QList<Completion>& items() const { return items_; }
  std::optional<qsizetype> selected() const { return selected_; }
  std::optional<qsizetype> hover() const { return hover_; }
  // Shows `items` with `selected` highlighted; the list becomes as high as its rows.
  void setItems(const QList<Completion>& items, std::optional<qsizetype> selected);
  // The height the rows need (8 for none).
  int wantedHeight() const;
  // The rows' lines as last drawn, item i being row i (for the list's accessible text).
  const PaintedText& painted() const { return painted_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void zoomChanged() override;

 private:
  QList<Completion> items_;
  std::optional<qsizetype> selected_;
  std::optional<qsizetype> hover_;
  PaintedText painted_;
};

}  // namespace kivomar::popup
