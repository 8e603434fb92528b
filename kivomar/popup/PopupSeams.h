// What the popup tells the engine outside the bridge, where the screens are, and the one
// conversion between the engine's screen pixels and the front end's coordinates.
//
// `popupEngine()`: the two C functions of the engine the popup calls directly (`kv_popup_hidden`,
// `kv_set_popup_frame`); the application installs them at launch, tests install recorders. An empty
// hook does nothing.
// `popupKeys()`: Escape taken from the other programs while the popup shows without the keyboard.
// `popupScreens()`: the screens and the pointer; by default Qt's screens and the cursor, replaced by
// tests to place the popup on screens of their own.
//
// The engine speaks X11 screen pixels (top-left origin); widgets speak Qt's device-independent
// pixels. They are the same unless Qt scales the screens (high-DPI); `fromEnginePoint`,
// `fromEngineRect` and `toEngineRect` convert at the boundary. Main thread only.
#pragma once

#include <QPointF>
#include <QRectF>

#include <functional>

#include "popup/PopupGeometry.h"

class QWindow;

namespace kivomar::popup {

struct PopupEngine {
  // The popup was hidden: the engine clears its popup-visible and searching flags.
  std::function<void()> popupHidden;
  // Where the popup is, in the engine's screen pixels (left, top, width, height).
  std::function<void(double x, double y, double width, double height)> setPopupFrame;
};
PopupEngine& popupEngine();

// The popup's claim on Escape: while the floating popup shows without the keyboard (the user reads
// another program), Escape pressed anywhere hides it, as it does in the popup. The application
// installs a key grab that it holds while `holdEscape(true)`; an empty hook does nothing.
struct PopupKeys {
  std::function<void(bool hold)> holdEscape;
};
PopupKeys& popupKeys();

struct PopupScreens {
  std::function<ScreenLayout()> layout;
  std::function<QPointF()> pointer;
};
// The hooks in use; `resetPopupScreens` brings back Qt's screens and cursor.
PopupScreens& popupScreens();
void resetPopupScreens();
// The screens and the pointer through the hooks.
ScreenLayout currentScreens();
QPointF currentPointer();

// Engine pixels to front-end coordinates and back (identity without high-DPI scaling).
QPointF fromEnginePoint(QPointF point);
QRectF fromEngineRect(const QRectF& rect);
QRectF toEngineRect(const QRectF& frame, const QWindow* window);

}  // namespace kivomar::popup
