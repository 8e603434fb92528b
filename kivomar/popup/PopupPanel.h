// The popup's window. As a popup it is a frameless tool window that stays on top of the others and
// does not take the keyboard focus, so the program the user reads keeps it; the popup asks for the
// focus only where it needs the keyboard (search mode, a click into its text). Pinned ("windowed")
// it is an ordinary window with the window manager's title bar and controls.
//
// It offers every key press inside it to `keyHandler` before the widget with the focus sees it, and
// the mouse's back button to `onBackButton`; it reports moves, resizes, minimising and the window
// manager's close button to its owner, and never closes itself: closing only hides it. Parts of its
// background registered with `addDragArea` move the window when dragged. Main thread only.
#pragma once

#include <QMargins>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

#include "toolkit/Timers.h"

namespace kivomar::popup {

class PopupPanel : public QWidget {
  Q_OBJECT
 public:
  PopupPanel();
  ~PopupPanel() override;

  std::function<bool(QKeyEvent*)> keyHandler;
  std::function<void()> onBackButton;
  // The window manager's close control (or any close request): the owner hides the panel.
  std::function<void()> onCloseRequest;
  std::function<void()> onMoved;
  std::function<void()> onResized;
  std::function<void()> onMinimized;
  // Shown, hidden, or the keyboard came or went.
  std::function<void()> onShownOrActivated;

  // Popup (frameless, on top, no focus) or windowed (an ordinary titled window).
  bool isWindowedStyle() const { return windowed_; }
  void setWindowedStyle(bool on);
  // Whether the window manager may give the panel the keyboard focus (changed in place).
  bool acceptsFocus() const { return acceptsFocus_; }
  void setAcceptsFocus(bool on);
  // Shows the panel above the others without activating it.
  void orderFront();
  // Makes the panel the active window with the keyboard focus.
  void makeKey();
  // Windowed: gives the content the place `placement` makes for the window manager's decorations
  // (title bar and borders). The window manager names them (_NET_FRAME_EXTENTS) only once it has
  // framed the window, so the place is taken with the decorations last seen (or guessed) and again
  // when they become known; a hidden panel takes it again when it is shown. A drag or resize by
  // the user meanwhile stands (`keepPlace`).
  using Placement = std::function<QRect(const QMargins& decorations)>;
  void place(Placement placement);
  // Windowed: gives the whole window, its decorations included, the place `frame` (the panel's
  // frame before it was pinned).
  void placeFrame(const QRect& frame);
  // The user takes the window: a place awaiting the decorations is given up for theirs.
  void keepPlace();
  // The window manager's decorations around the windowed panel as last seen, else as last seen
  // around any window of the application, else a guess; none without a window system.
  QMargins decorations() const;

  // Pressing and dragging on `view` itself (not on its children) moves the window.
  void addDragArea(QWidget* view);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  Qt::WindowFlags flagsFor(bool windowed, bool acceptsFocus) const;
  bool inPanel(QObject* watched) const;
  bool isDragArea(QObject* watched) const;

  // Takes `pendingPlace_` with the decorations known now (the last ones seen until then).
  void applyPendingPlace();

  bool windowed_ = false;
  bool acceptsFocus_ = false;
  Placement pendingPlace_;
  QRect placed_;  // the content's place taken for `pendingPlace_`
  QMargins decorations_;  // the window manager's, as last seen around the windowed panel
  OneShotTimer frameCheck_;
  int frameWaited_ = 0;
  QSet<QWidget*> dragAreas_;
  std::optional<QPointF> dragStart_;
  QPoint dragFrameStart_;
};

}  // namespace kivomar::popup
