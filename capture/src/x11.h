// The X11 connection of the helper, opened on first use and kept for the process's life, and what
// the helper asks of it: which client window (and process) is the top-level window under a point,
// where the window the user sees there is, and the pixels of a screen rectangle.
//
// X errors (windows that vanish between two requests) are ignored, never fatal. Used from the
// helper's one thread.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>

#include "capture/protocol.h"
#include "common/error.h"

namespace capture::x11 {

// The shared connection, or an error naming the display that could not be opened.
common::Result<Display*> display();

// The topmost viewable top-level window under a root-window point, as its program made it (the
// client inside a window manager's frame): the process that owns it (_NET_WM_PID) and where it is
// on the screen.
struct ClientWindow {
  int32_t pid = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
};
// Nullopt when no window is there or it names no process.
std::optional<ClientWindow> client_window_at(int32_t x, int32_t y);

// The process id of that window.
std::optional<int32_t> window_pid_at(int32_t x, int32_t y);

// The screen rectangle of the window the user sees under a root-window point: the client area of
// the topmost viewable top-level window there, or its whole frame when the point lies on the
// window manager's decorations (or nothing manages it); nullopt when no window is there.
std::optional<Rect> window_rect_at(int32_t x, int32_t y);

}  // namespace capture::x11
