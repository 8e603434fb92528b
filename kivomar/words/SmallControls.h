// Small pieces shared by the panes of the words window:
//   * `Searchable`: what the find command calls on the controller of the key window; the words
//     window and both of its panes answer it by putting the cursor into their search field;
//   * `ClosureButton` and `ClosureMenuItem`: a push button and a menu item that run a closure;
//   * `PanelSplitter`: the drag handle between a list and its detail panel, and the panel width the
//     user chose with it, which the history pane and the word map share.
// Main thread only.
#pragma once

#include <QAction>
#include <QPushButton>
#include <QWidget>

#include <functional>

namespace kivomar::words {

class Searchable {
 public:
  virtual ~Searchable() = default;
  // Makes the search field the window's focus; nothing when there is no window.
  virtual void focusSearch() = 0;
};

class ClosureButton : public QPushButton {
  Q_OBJECT
 public:
  explicit ClosureButton(QWidget* parent = nullptr);
  // A button with `title` whose click runs `run`.
  static ClosureButton* make(const QString& title, std::function<void()> run, QWidget* parent = nullptr);

  std::function<void()> run;
  // What a click does: runs `run` when it is set.
  void fire();
};

class ClosureMenuItem : public QAction {
  Q_OBJECT
 public:
  explicit ClosureMenuItem(const QString& title, QObject* parent = nullptr);

  std::function<void()> run;
  // What choosing the item does: runs `run` when it is set.
  void fire();
};

// An 8-point wide handle, invisible but for its cursor and tool tip, that reports drags in its
// parent's coordinates, the end of a drag and a double click.
class PanelSplitter : public QWidget {
  Q_OBJECT
 public:
  explicit PanelSplitter(QWidget* parent = nullptr);

  // The pointer's x in the parent's coordinates, on every move of a drag.
  std::function<void(qreal x)> onDrag;
  // The button was released after a drag.
  std::function<void()> onEnd;
  // A double click.
  std::function<void()> onReset;

  // Whether the handle is being dragged (the button held after a move).
  bool dragging() const { return dragged_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  bool dragged_ = false;
};

// The detail panel's width the user chose by dragging a splitter ("kivomar.words.panelWidth"; 0
// when none was chosen), shared by the history pane and the word map; `forgetDetailPanelWidth`
// drops the choice (a double click on a splitter).
qreal storedDetailPanelWidth();
void saveDetailPanelWidth(qreal width);
void forgetDetailPanelWidth();

}  // namespace kivomar::words
