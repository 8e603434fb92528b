/*
 * Keeps the popup's engine and screen hooks in function-local statics, made on first use and
 * handed out by reference, so assigning through the reference changes what later callers get.
 * Reads of the screens and the pointer go through those hooks, and an unset one yields an empty
 * layout or a null point. The conversions return their input unchanged while Qt scales no screen.
 */
#include "popup/PopupSeams.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QtGui/private/qhighdpiscaling_p.h>

#include "toolkit/WindowPlacement.h"

namespace kivomar::popup {
namespace {

PopupScreens defaultScreens() { return {qtScreenLayout, [] { return QPointF(QCursor::pos()); }}; }

}  // namespace

PopupEngine& popupEngine() {
  static PopupEngine engine;
  return engine;
}

PopupScreens& popupScreens() {
  static PopupScreens screens = defaultScreens();
  return screens;
}

void resetPopupScreens() { popupScreens() = defaultScreens(); }

ScreenLayout currentScreens() {
  const PopupScreens& s = popupScreens();
  return s.layout ? s.layout() : ScreenLayout{};
}

QPointF currentPointer() {
  const PopupScreens& s = popupScreens();
  return s.pointer ? s.pointer() : QPointF();
}

QPointF fromEnginePoint(QPointF point) {
  if (!QHighDpiScaling::isActive()) return point;
  return QHighDpi::fromNativeGlobalPosition(point, QGuiApplication::primaryScreen());
}

QRectF fromEngineRect(const QRectF& rect) {
  if (!QHighDpiScaling::isActive()) return rect;
  const QScreen* guess = QGuiApplication::primaryScreen();
  // The top-left corner decides the screen, so a rectangle spanning two screens is scaled by one
  // factor. With origin 1920 and factor 2, a left edge at 2120 becomes (2120 - 1920) / 2 + 1920 =
  // 2020.
  const auto so = QHighDpiScaling::scaleAndOrigin(guess, QHighDpi::position(rect.topLeft(), QHighDpiScaling::Point::Native));
  const QPointF origin(so.origin);
  return {(rect.topLeft() - origin) / so.factor + origin, rect.size() / so.factor};
}

QRectF toEngineRect(const QRectF& frame, const QWindow* window) {
  if (!QHighDpiScaling::isActive() || !window) return frame;
  const auto so = QHighDpiScaling::scaleAndOrigin(window);
  const QPointF origin(so.origin);
  return {(frame.topLeft() - origin) * so.factor + origin, frame.size() * so.factor};
}

}  // namespace kivomar::popup
