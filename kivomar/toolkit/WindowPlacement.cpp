#include "toolkit/WindowPlacement.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "toolkit/WindowShape.h"

namespace kivomar {

namespace {

// The decorations last measured on a window of the application; before the first, a guess on the
// large side (a taller title bar only costs a window a few pixels on a screen that is too small).
QMargins& lastDecorations() {
  static QMargins margins(4, 32, 4, 4);
  return margins;
}

QRectF frameOf(const QRect& content, const QMargins& d) {
  return QRectF(content.marginsAdded(d));
}

// The content inside a frame, in whole pixels (a frame never grows by the rounding).
QRect contentOf(const QRectF& frame, const QMargins& d) {
  const QRectF inner = frame.marginsRemoved(QMarginsF(d));
  const int x = static_cast<int>(std::ceil(inner.x()));
  const int y = static_cast<int>(std::ceil(inner.y()));
  const int right = static_cast<int>(std::floor(inner.x() + inner.width()));
  const int bottom = static_cast<int>(std::floor(inner.y() + inner.height()));
  return {x, y, std::max(right - x, 1), std::max(bottom - y, 1)};
}

}  // namespace

QMargins lastWindowDecorations() { return lastDecorations(); }

void noteWindowDecorations(const QMargins& measured) {
  if (!measured.isNull()) lastDecorations() = measured;
}

ScreenLayout qtScreenLayout() {
  ScreenLayout layout;
  const QList<QScreen*> screens = QGuiApplication::screens();
  const QScreen* primary = QGuiApplication::primaryScreen();
  for (qsizetype i = 0; i < screens.size(); ++i) {
    layout.screens.push_back({QRectF(screens[i]->geometry()), QRectF(screens[i]->availableGeometry())});
    if (screens[i] == primary) layout.main = i;
  }
  return layout;
}

QRect centredContent(const ScreenLayout& screens, QPointF pointer, QSize size, const QMargins& decorations) {
  const QRectF visible = screens.visibleAtOrDefault(pointer);
  const QRectF frame = centredIn(visible, QSizeF(size.grownBy(decorations)));
  return contentOf(frame, decorations);
}

QRect keptContent(const ScreenLayout& screens, QPointF pointer, const QRect& content, const QMargins& decorations) {
  const QRectF frame = frameOf(content, decorations);
  const std::optional<QRectF> visible = screens.visibleMetMost(frame);
  if (!visible) return centredContent(screens, pointer, content.size(), decorations);
  const QRectF fitted = fitToVisible(frame, *visible);
  // Inside already: exactly where it was (no rounding).
  if (fitted == frame) return content;
  return contentOf(fitted, decorations);
}

QSize leastSizeWithin(QSize least, const QRectF& visible, const QMargins& decorations) {
  const QSize room = contentOf(visible, decorations).size();
  return least.boundedTo(room);
}

WindowPlacement::WindowPlacement(QWidget* window, QSize size, Opening opening)
    : QObject(window), window_(window), points_(size), opening_(opening) {
  window->installEventFilter(this);
  // The size it opens with, within its screen.
  window->resize(sizeWithin(size));
}

QMargins WindowPlacement::decorations() const {
  if (window_ && window_->windowHandle()) {
    const QMargins framed = window_->windowHandle()->frameMargins();
    if (!framed.isNull()) return framed;
  }
  return lastDecorations();
}

QRectF WindowPlacement::visibleArea() const {
  const ScreenLayout screens = qtScreenLayout();
  if (window_ && placedOnce_) {
    if (const auto met = screens.visibleMetMost(frameOf(window_->geometry(), decorations()))) return *met;
  }
  return screens.visibleAtOrDefault(QCursor::pos());
}

QSize WindowPlacement::sizeWithin(QSize size) const {
  return leastSizeWithin(size, visibleArea(), decorations());
}

void WindowPlacement::sizeForZoom(double zoom, QSize least) {
  if (!window_ || zoom <= 0 || zoom == sizedZoom_) return;
  if (sizedZoom_ > 0) {
    // The size it was given for the last zoom, as its screen and its least size let it be.
    const QSize meant = sizeWithin((points_ * sizedZoom_).toSize()).expandedTo(window_->minimumSize());
    if (window_->size() != meant) points_ = QSizeF(window_->size()) / sizedZoom_;
  }
  sizedZoom_ = zoom;
  setLeastSize(least);
  window_->resize(sizeWithin((points_ * zoom).toSize()));
  if (window_->isVisible()) keepInside();
}

void WindowPlacement::setLeastSize(QSize least) {
  least_ = least;
  if (!window_) return;
  if (window_->isVisible()) {
    // A larger least size may push the window over the screen's edge: it comes back inside.
    keepInside();
  } else if (!least_.isEmpty()) {
    window_->setMinimumSize(sizeWithin(least_));
  }
}

void WindowPlacement::keepInside() {
  if (window_) fit(window_->geometry(), false);
}

void WindowPlacement::fit(const QRect& wanted, bool always) {
  const QMargins d = decorations();
  const ScreenLayout screens = qtScreenLayout();
  const QPointF pointer = QCursor::pos();
  QRect content = keptContent(screens, pointer, wanted, d);
  const QRectF visible = screens.visibleMetMost(frameOf(content, d)).value_or(screens.visibleAtOrDefault(pointer));
  if (!least_.isEmpty()) {
    const QSize least = leastSizeWithin(least_, visible, d);
    window_->setMinimumSize(least);
    // Never smaller than the least size, and inside the screen again at that size.
    if (content.width() < least.width() || content.height() < least.height()) {
      content = keptContent(screens, pointer, QRect(content.topLeft(), content.size().expandedTo(least)), d);
    }
  }
  if (!always && content == window_->geometry()) return;
  // The content's own rectangle: the window system keeps it where it is asked to and puts the frame
  // around it (a frame position would be taken for the content's before the window is framed).
  window_->setGeometry(content);
}

void WindowPlacement::place() {
  if (!window_) return;
  const bool centre = opening_ == Opening::Centred || !placedOnce_;
  placedOnce_ = true;
  fit(centre ? centredContent(qtScreenLayout(), QCursor::pos(), window_->size(), decorations()) : window_->geometry(), true);
}

void WindowPlacement::framed() {
  if (!window_ || !window_->windowHandle()) return;
  noteWindowDecorations(window_->windowHandle()->frameMargins());
  keepInside();
}

bool WindowPlacement::eventFilter(QObject* watched, QEvent* event) {
  if (window_ && watched == window_ && event->type() == QEvent::Show) {
    place();
    if (!watchingHandle_ && window_->windowHandle()) {
      window_->windowHandle()->installEventFilter(this);
      watchingHandle_ = true;
    }
    awaitingFrame_ = hasWindowSystem();
  } else if (window_ && watched == window_->windowHandle() && event->type() == QEvent::Expose && awaitingFrame_ &&
             window_->windowHandle()->isExposed()) {
    awaitingFrame_ = false;
    framed();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kivomar
