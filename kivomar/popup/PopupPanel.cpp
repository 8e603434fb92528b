#include "popup/PopupPanel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include "popup/PopupGeometry.h"
#include "toolkit/WindowPlacement.h"
#include "toolkit/WindowShape.h"

namespace kivomar::popup {
namespace {

// The rounded outline of the floating popup (the window manager draws no frame around it).
constexpr qreal kCornerRadius = 10;
// How long after pinning the window manager may take to name its decorations (a place taken after
// that would undo the user's own move), and how often they are looked for meanwhile: they come
// with no event of their own when the window manager leaves the content where it was.
constexpr int kFrameSettleMs = 3000;
constexpr int kFrameCheckMs = 40;

}  // namespace

PopupPanel::PopupPanel() : QWidget(nullptr) {
  setWindowTitle(QStringLiteral("Kivomar"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  // The popup is seldom the active window: its tool tips (toolbar, links, timing) show all the same.
  setAttribute(Qt::WA_AlwaysShowToolTips);
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowFlags(flagsFor(false, false));
  setMinimumSize(kPanelMinimum.toSize());
  qApp->installEventFilter(this);
}

PopupPanel::~PopupPanel() {
  qApp->removeEventFilter(this);
  // The children go after this body, when the set is gone.
  for (QWidget* view : std::as_const(dragAreas_)) disconnect(view, nullptr, this, nullptr);
}

Qt::WindowFlags PopupPanel::flagsFor(bool windowed, bool acceptsFocus) const {
  Qt::WindowFlags flags;
  if (windowed) {
    flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
            Qt::WindowCloseButtonHint;
  } else {
    flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    if (!acceptsFocus) flags |= Qt::WindowDoesNotAcceptFocus;
  }
  return flags;
}

void PopupPanel::setWindowedStyle(bool on) {
  if (on == windowed_) return;
  windowed_ = on;
  // A change of window type needs a new native window: hide, change, show again in place. The
  // floating panel takes the whole place of the pinned window, its title bar included.
  const bool visible = isVisible();
  const QRect frame = frameGeometry();
  // A place awaited for the pinned window is not the floating panel's.
  pendingPlace_ = {};
  frameCheck_.stop();
  setWindowFlags(flagsFor(windowed_, acceptsFocus_));
  if (windowed_) {
    clearMask();
  } else {
    setRoundedShape(this, kCornerRadius);
  }
  setGeometry(frame);
  if (visible) orderFront();
}

void PopupPanel::setAcceptsFocus(bool on) {
  if (on == acceptsFocus_) return;
  acceptsFocus_ = on;
  if (windowed_) return;  // an ordinary window always takes the focus when the user gives it
  // In place: the window manager reads the new input hint without the window being remapped.
  const Qt::WindowFlags flags = flagsFor(false, on);
  overrideWindowFlags(flags);
  if (QWindow* handle = windowHandle()) handle->setFlags(flags);
}

void PopupPanel::orderFront() {
  if (isMinimized()) showNormal();
  if (!isVisible()) show();
  if (hasWindowSystem()) raise();
}

void PopupPanel::makeKey() {
  setAcceptsFocus(true);
  orderFront();
  activateWindow();
  // A window made anew for the other mode keeps the application's focus window, so the widgets
  // never hear that it became active again: tell them.
  if (QGuiApplication::focusWindow() == windowHandle() && QApplication::activeWindow() != this) QApplication::setActiveWindow(this);
}

void PopupPanel::place(Placement placement) {
  pendingPlace_ = std::move(placement);
  frameWaited_ = 0;
  applyPendingPlace();
}

void PopupPanel::placeFrame(const QRect& frame) {
  place([frame](const QMargins& decorations) { return frame.marginsRemoved(decorations); });
}

QMargins PopupPanel::decorations() const {
  // Without a window system (offscreen) no window manager frames the window.
  if (!hasWindowSystem()) return {};
  return decorations_.isNull() ? lastWindowDecorations() : decorations_;
}

void PopupPanel::applyPendingPlace() {
  if (!pendingPlace_ || !windowed_) return;
  const QWindow* handle = windowHandle();
  const QMargins seen = handle && isVisible() ? handle->frameMargins() : QMargins();
  if (!seen.isNull()) {
    decorations_ = seen;
    noteWindowDecorations(seen);
  }
  placed_ = pendingPlace_(decorations());
  if (geometry() != placed_) setGeometry(placed_);
  // Without a window system no frame comes; with one, the wait ends when the frame is seen.
  if (!seen.isNull() || !hasWindowSystem() || frameWaited_ >= kFrameSettleMs) {
    pendingPlace_ = {};
    frameCheck_.stop();
    return;
  }
  // Hidden: taken again when shown.
  if (!isVisible()) {
    frameCheck_.stop();
    return;
  }
  frameCheck_.start(kFrameCheckMs, [this] {
    frameWaited_ += kFrameCheckMs;
    applyPendingPlace();
  });
}

void PopupPanel::addDragArea(QWidget* view) {
  dragAreas_.insert(view);
  connect(view, &QObject::destroyed, this, [this, view] { dragAreas_.remove(view); });
}

bool PopupPanel::inPanel(QObject* watched) const {
  auto* widget = qobject_cast<QWidget*>(watched);
  return widget && widget->window() == this;
}

bool PopupPanel::isDragArea(QObject* watched) const {
  auto* widget = qobject_cast<QWidget*>(watched);
  return widget && dragAreas_.contains(widget);
}

bool PopupPanel::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      if (keyHandler && watched->isWidgetType() && inPanel(watched) && keyHandler(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
      }
      break;
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::BackButton && onBackButton && watched->isWidgetType() && inPanel(watched)) {
        onBackButton();
        return true;
      }
      if (mouse->button() == Qt::LeftButton && isDragArea(watched)) {
        keepPlace();
        // The window manager moves the window when it can; otherwise the drag moves it here.
        if (windowHandle() && windowHandle()->startSystemMove()) return true;
        dragStart_ = mouse->globalPosition();
        dragFrameStart_ = pos();
        return true;
      }
      break;
    }
    case QEvent::MouseMove:
      if (dragStart_ && isDragArea(watched)) {
        const QPointF delta = static_cast<QMouseEvent*>(event)->globalPosition() - *dragStart_;
        move(dragFrameStart_ + delta.toPoint());
        return true;
      }
      break;
    case QEvent::MouseButtonRelease:
      if (dragStart_ && isDragArea(watched)) {
        dragStart_.reset();
        return true;
      }
      break;
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

void PopupPanel::closeEvent(QCloseEvent* event) {
  // Never closed, only hidden by its owner.
  event->ignore();
  if (onCloseRequest) onCloseRequest();
}

void PopupPanel::keepPlace() {
  // The user takes the window (a drag or a resize) while the decorations are awaited: the place
  // they give it stands. Moves and resizes reported meanwhile are not theirs: the window manager
  // framing the window reports passing geometries (the frame's corner with the content's size,
  // an earlier request), which must not end the wait.
  pendingPlace_ = {};
  frameCheck_.stop();
}

void PopupPanel::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (onMoved) onMoved();
}

void PopupPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!windowed_) setRoundedShape(this, kCornerRadius);
  if (onResized) onResized();
}

void PopupPanel::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized() && onMinimized) onMinimized();
  if (event->type() == QEvent::ActivationChange && onShownOrActivated) onShownOrActivated();
}

void PopupPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (pendingPlace_) {
    frameWaited_ = 0;
    applyPendingPlace();
  }
  if (onShownOrActivated) onShownOrActivated();
}

void PopupPanel::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (onShownOrActivated) onShownOrActivated();
}

}  // namespace kivomar::popup
