#include "src/x11.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdlib>

#include <fmt/format.h>

namespace capture::x11 {

namespace {

int ignore_errors(Display*, XErrorEvent*) { return 0; }

std::optional<int32_t> read_pid(Display* dpy, Window w) {
  static Atom net_wm_pid = XInternAtom(dpy, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<int32_t> pid;
  if (XGetWindowProperty(dpy, w, net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    if (type == XA_CARDINAL && format == 32 && count == 1) {
      unsigned long v = *reinterpret_cast<unsigned long*>(data);
      if (v > 0 && v <= 0x7fffffff) pid = int32_t(v);
    }
  }
  if (data) XFree(data);
  return pid;
}

// A top-level window that names its process or, behind a window manager's frame, the client
// inside it that does.
struct Client {
  Window window = 0;
  int32_t pid = 0;
};
std::optional<Client> client_of_tree(Display* dpy, Window w, int depth) {
  if (auto pid = read_pid(dpy, w)) return Client{w, *pid};
  if (depth >= 3) return std::nullopt;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return std::nullopt;
  std::optional<Client> client;
  for (unsigned int i = n; i-- > 0 && !client;) client = client_of_tree(dpy, children[i], depth + 1);
  if (children) XFree(children);
  return client;
}

}  // namespace

common::Result<Display*> display() {
  static Display* dpy = nullptr;
  if (dpy) return dpy;
  const char* name = std::getenv("DISPLAY");
  dpy = XOpenDisplay(nullptr);
  if (!dpy) return common::fail(fmt::format("cannot open X display \"{}\"", name ? name : ""));
  XSetErrorHandler(ignore_errors);
  return dpy;
}

std::optional<ClientWindow> client_window_at(int32_t x, int32_t y) {
  auto d = display();
  if (!d) return std::nullopt;
  Display* dpy = *d;
  Window root = DefaultRootWindow(dpy), root_return = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(dpy, root, &root_return, &parent, &children, &n)) return std::nullopt;
  std::optional<Client> client;
  // Children come bottom to top: the first viewable one from the end that holds the point is
  // the window the user sees there.
  for (unsigned int i = n; i-- > 0;) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, children[i], &a)) continue;
    if (a.map_state != IsViewable || a.c_class != InputOutput) continue;
    const int64_t right = int64_t(a.x) + a.width + 2 * a.border_width;
    const int64_t bottom = int64_t(a.y) + a.height + 2 * a.border_width;
    if (x < a.x || y < a.y || x >= right || y >= bottom) continue;
    client = client_of_tree(dpy, children[i], 0);
    break;
  }
  if (children) XFree(children);
  if (!client) return std::nullopt;
  ClientWindow out{client->pid};
  XWindowAttributes a;
  Window child = 0;
  if (XGetWindowAttributes(dpy, client->window, &a) &&
      XTranslateCoordinates(dpy, client->window, root, 0, 0, &out.x, &out.y, &child)) {
    out.width = a.width;
    out.height = a.height;
  }
  return out;
}

std::optional<int32_t> window_pid_at(int32_t x, int32_t y) {
  const std::optional<ClientWindow> window = client_window_at(x, y);
  if (!window) return std::nullopt;
  return window->pid;
}

}  // namespace capture::x11
