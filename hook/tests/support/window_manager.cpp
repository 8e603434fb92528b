#include "support/window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace hook::testing {

namespace {

using Clock = std::chrono::steady_clock;

// How long one activation request is given before it is sent again.
constexpr std::chrono::milliseconds kRequestPatience{1500};

// The elements of a 32-bit property of `window` (CARDINAL, WINDOW or ATOM); empty when it is not set.
std::vector<unsigned long> longsOf(Display* dpy, Window window, const char* name, Atom type) {
  Atom actual = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(dpy, window, XInternAtom(dpy, name, False), 0, 4096, False, type, &actual, &format, &n, &after,
                         &data) == Success &&
      data && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    out.assign(values, values + n);
  }
  if (data) XFree(data);
  return out;
}

// Polls `done` until it holds or `patience` has passed, running `idle` between two looks.
template <class Done>
bool pollUntil(Display* dpy, const Idle& idle, std::chrono::milliseconds patience, Done done) {
  const auto deadline = Clock::now() + patience;
  while (true) {
    XSync(dpy, False);
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    if (idle) idle();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool managed(Display* dpy, Window window) {
  for (unsigned long w : longsOf(dpy, DefaultRootWindow(dpy), "_NET_CLIENT_LIST", XA_WINDOW)) {
    if (w == window) return true;
  }
  return false;
}

}  // namespace

std::unique_ptr<WindowManager> WindowManager::start(const std::string& display, std::string* why) {
  std::string ignored;
  if (!why) why = &ignored;
  const pid_t pid = ::fork();
  if (pid < 0) {
    *why = "fork failed";
    return nullptr;
  }
  if (pid == 0) {
    ::setenv("DISPLAY", display.c_str(), 1);
    const int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  auto wm = std::unique_ptr<WindowManager>(new WindowManager(pid));
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) {
    *why = "cannot open " + display;
    return nullptr;
  }
  bool stopped = false;
  auto gone = [&] { return stopped = stopped || ::waitpid(pid, nullptr, WNOHANG) == pid; };
  bool ready = pollUntil(dpy, {}, kWindowManagerPatience, [&] {
    return gone() || !longsOf(dpy, DefaultRootWindow(dpy), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty();
  });
  // openbox names itself before its event loop runs, and a window mapped in between is never
  // managed (the map request is dropped). It is ready once a window of ours gets managed: a probe
  // is mapped, and mapped again while it is not.
  if (ready && !stopped) {
    const Window probe = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 10, 10, 0, 0, 0);
    const auto deadline = Clock::now() + kWindowManagerPatience;
    ready = false;
    while (!ready && !gone() && Clock::now() < deadline) {
      XMapWindow(dpy, probe);
      ready = pollUntil(dpy, {}, std::chrono::seconds(1), [&] { return managed(dpy, probe); });
    }
    XDestroyWindow(dpy, probe);
    if (ready) ready = pollUntil(dpy, {}, kWindowManagerPatience, [&] { return !managed(dpy, probe); });
  }
  XCloseDisplay(dpy);
  if (stopped || !ready) {
    *why = stopped ? "openbox stopped" : "openbox did not take the screen";
    if (stopped) wm->pid_ = 0;
    return nullptr;
  }
  return wm;
}

WindowManager::~WindowManager() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

bool waitUntilManaged(_XDisplay* dpy, unsigned long window, const Idle& idle, std::chrono::milliseconds patience) {
  return pollUntil(dpy, idle, patience, [&] { return managed(dpy, window); });
}

bool waitUntilUnmanaged(_XDisplay* dpy, unsigned long window, const Idle& idle, std::chrono::milliseconds patience) {
  return pollUntil(dpy, idle, patience, [&] { return !managed(dpy, window); });
}

unsigned long activeWindow(_XDisplay* dpy) {
  const auto active = longsOf(dpy, DefaultRootWindow(dpy), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  return active.empty() ? 0 : active.front();
}

bool activate(_XDisplay* dpy, unsigned long window, const Idle& idle, std::chrono::milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  if (!waitUntilManaged(dpy, window, idle, patience)) return false;
  while (true) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;  // the request comes from a pager: the user's own choice
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (pollUntil(dpy, idle, std::min(kRequestPatience, std::max(left, std::chrono::milliseconds(0))),
                  [&] { return activeWindow(dpy) == window; })) {
      return true;
    }
    if (Clock::now() >= deadline) return false;
  }
}

FrameExtents frameExtents(_XDisplay* dpy, unsigned long window, const Idle& idle) {
  FrameExtents out;
  if (!waitUntilManaged(dpy, window, idle)) return out;
  const auto e = longsOf(dpy, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
  if (e.size() == 4) out = {static_cast<long>(e[0]), static_cast<long>(e[1]), static_cast<long>(e[2]), static_cast<long>(e[3])};
  return out;
}

ScreenRect screenRect(_XDisplay* dpy, unsigned long window) {
  Window root = 0, child = 0;
  int x = 0, y = 0, rootX = 0, rootY = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  XSync(dpy, False);
  if (!XGetGeometry(dpy, window, &root, &x, &y, &width, &height, &border, &depth)) return {};
  if (!XTranslateCoordinates(dpy, window, root, 0, 0, &rootX, &rootY, &child)) return {};
  return {rootX, rootY, static_cast<int>(width), static_cast<int>(height)};
}

}  // namespace hook::testing
