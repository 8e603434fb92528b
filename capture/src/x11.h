// The X11 connection of the helper, opened on first use and kept for the process's life, and the
// two things the helper asks of it: which client process owns the top-level window under a point,
// and the pixels of a screen rectangle.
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

// The process id (_NET_WM_PID) of the topmost viewable top-level window under a root-window
// point; nullopt when no window is there or it names no process.
std::optional<int32_t> window_pid_at(int32_t x, int32_t y);

}  // namespace capture::x11
