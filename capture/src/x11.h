// The X11 connection of the helper, opened on first use and kept for the process's life, and the
// two things the helper asks of it: which client window (and process) is the top-level window under
// a point, and the pixels of a screen rectangle.
//
// X errors (windows that vanish between two requests) are ignored, never fatal. Used from the
// helper's one thread.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>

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

}  // namespace capture::x11
