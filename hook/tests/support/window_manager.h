// A window manager for X11 tests that need one: openbox on a private display, and what a test
// asks of it.
//
// A window manager acts on a window only once it manages it: it has taken the window into its
// frame and lists it in the root window's _NET_CLIENT_LIST. A request about a window it does not
// manage yet (just mapped, or made anew) is dropped without a word, and on a loaded machine that
// moment can come long after the map. So every request here first waits until the window is
// managed, and is sent again until the window manager has done what was asked. Every X11 test that
// asks the window manager for something goes through these functions.
//
// Functions take a display connection of the test's own (Xlib); `idle` runs between two looks, so
// a Qt test keeps its event loop turning while it waits. Single-threaded, like Xlib connections.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

struct _XDisplay;

namespace hook::testing {

// How long the helpers wait for the window manager before they give up.
inline constexpr std::chrono::seconds kWindowManagerPatience{60};

class WindowManager {
 public:
  // Starts openbox on `display` and waits until it has taken the screen (it names itself in
  // _NET_SUPPORTING_WM_CHECK) and manages the windows mapped on it; nothing when it could not
  // start or did not take the screen within kWindowManagerPatience (the reason goes to `why`).
  static std::unique_ptr<WindowManager> start(const std::string& display, std::string* why = nullptr);
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

 private:
  explicit WindowManager(pid_t pid) : pid_(pid) {}
  pid_t pid_;
};

using Idle = std::function<void()>;

// Waits until the window manager manages `window` (a client window, as its program made it), or
// until it has let go of it (after the window was hidden).
bool waitUntilManaged(_XDisplay* dpy, unsigned long window, const Idle& idle = {},
                      std::chrono::milliseconds patience = kWindowManagerPatience);
bool waitUntilUnmanaged(_XDisplay* dpy, unsigned long window, const Idle& idle = {},
                        std::chrono::milliseconds patience = kWindowManagerPatience);

// The window the window manager calls active (_NET_ACTIVE_WINDOW), or 0.
unsigned long activeWindow(_XDisplay* dpy);

// Asks the window manager to activate `window`, as a pager or a click does for the user, once it
// manages the window, and again until _NET_ACTIVE_WINDOW names it. False when that never came.
bool activate(_XDisplay* dpy, unsigned long window, const Idle& idle = {},
              std::chrono::milliseconds patience = kWindowManagerPatience);

// The decorations the window manager puts around `window` (_NET_FRAME_EXTENTS: left, right, top,
// bottom), read once it manages the window; all 0 when it names none.
struct FrameExtents {
  long left = 0, right = 0, top = 0, bottom = 0;
};
FrameExtents frameExtents(_XDisplay* dpy, unsigned long window, const Idle& idle = {});

// Where `window` is on the screen, as the X server has it now (root coordinates); its program may
// learn of a move by the window manager only a little later.
struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ScreenRect&) const = default;
};
ScreenRect screenRect(_XDisplay* dpy, unsigned long window);

}  // namespace hook::testing
