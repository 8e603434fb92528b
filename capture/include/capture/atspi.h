// The accessibility backend of the program: AT-SPI on an X11 desktop.
//
// The element under a point is found the way a user sees it: the topmost viewable X11 top-level
// window under the point names its process (_NET_WM_PID); that process's AT-SPI application is
// looked up on the accessibility bus, its showing top-level window that contains the point is
// taken, and the tree is descended with the component interface's accessible-at-point. Text
// queries map onto AtspiText: offset at point, selection, character count, text, character and
// range extents (screen coordinates) and line ranges. Qt counts text offsets in UTF-16 units,
// other toolkits in characters; each element reports its unit from the application's toolkit name.
//
// Turning accessibility on sets the session's org.a11y.Status IsEnabled; the AT-SPI bus launcher
// keeps it in the desktop's settings (toolkit-accessibility), so it lasts after the helper ends. An
// embedded object behind a U+FFFC placeholder is found through the hypertext interface's links, or
// else as the child whose extents hold the point.
//
// Every call to another application times out after 0.8 seconds. Used from one thread.
#pragma once

#include <memory>

#include "capture/accessibility.h"

namespace capture {

// Messaging time-out for every call to another application.
inline constexpr int kAtspiTimeoutMs = 800;

// Connects to the accessibility bus; the backend is usable (and reports errors per request)
// even when the bus is not reachable.
std::unique_ptr<AccessibilityBackend> make_atspi_backend();

}  // namespace capture
