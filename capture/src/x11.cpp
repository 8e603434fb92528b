#include "src/x11.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <functional>
#include <utility>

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

// The first window of the tree under `w` that `holds` (itself, else its children, bottom first,
// at most three levels down): behind a window manager's frame, the client inside it.
Window first_in_tree(Display* dpy, Window w, int depth, const std::function<bool(Window)>& holds) {
  if (holds(w)) return w;
  if (depth >= 3) return None;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return None;
  Window found = None;
  // A frame's client usually lies below its decorations.
  for (unsigned int i = 0; i < n && found == None; ++i) found = first_in_tree(dpy, children[i], depth + 1, holds);
  if (children) XFree(children);
  return found;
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

// The client window inside a top-level window: the one that carries WM_STATE, which a window
// manager sets on the windows it manages; None when nothing manages it.
Window client_of(Display* dpy, Window w) {
  static Atom wm_state = XInternAtom(dpy, "WM_STATE", False);
  return first_in_tree(dpy, w, 0, [&](Window v) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool has_state =
        XGetWindowProperty(dpy, v, wm_state, 0, 0, False, AnyPropertyType, &type, &format, &count, &after, &data) ==
            Success &&
        type != None;
    if (data) XFree(data);
    return has_state;
  });
}

// Where a window's area lies on the screen (root-window coordinates); none when the server no
// longer knows the window.
std::optional<Rect> area_on_root(Display* dpy, Window w) {
  XWindowAttributes a;
  Window child = 0;
  int x = 0, y = 0;
  if (!XGetWindowAttributes(dpy, w, &a) || !XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child)) {
    return std::nullopt;
  }
  return Rect{double(x), double(y), double(a.width), double(a.height)};
}

// The topmost viewable top-level window (a child of the root: a window manager's frame, or a
// window it does not frame) that holds a root-window point, with its attributes.
std::optional<std::pair<Window, XWindowAttributes>> top_level_at(Display* dpy, int32_t x, int32_t y) {
  Window root = DefaultRootWindow(dpy), root_return = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(dpy, root, &root_return, &parent, &children, &n)) return std::nullopt;
  std::optional<std::pair<Window, XWindowAttributes>> found;
  // Children come bottom to top: the first viewable one from the end that holds the point is
  // the window the user sees there.
  for (unsigned int i = n; i-- > 0;) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, children[i], &a)) continue;
    if (a.map_state != IsViewable || a.c_class != InputOutput) continue;
    const int64_t right = int64_t(a.x) + a.width + 2 * a.border_width;
    const int64_t bottom = int64_t(a.y) + a.height + 2 * a.border_width;
    if (x < a.x || y < a.y || x >= right || y >= bottom) continue;
    found = std::pair{children[i], a};
    break;
  }
  if (children) XFree(children);
  return found;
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
  const auto top = top_level_at(dpy, x, y);
  if (!top) return std::nullopt;
  const std::optional<Client> client = client_of_tree(dpy, top->first, 0);
  if (!client) return std::nullopt;
  ClientWindow out{client->pid};
  if (const std::optional<Rect> area = area_on_root(dpy, client->window)) {
    out.x = int32_t(area->x);
    out.y = int32_t(area->y);
    out.width = int32_t(area->w);
    out.height = int32_t(area->h);
  }
  return out;
}

std::optional<int32_t> window_pid_at(int32_t x, int32_t y) {
  const std::optional<ClientWindow> window = client_window_at(x, y);
  if (!window) return std::nullopt;
  return window->pid;
}

std::optional<Rect> window_rect_at(int32_t x, int32_t y) {
  auto d = display();
  if (!d) return std::nullopt;
  Display* dpy = *d;
  const auto top = top_level_at(dpy, x, y);
  if (!top) return std::nullopt;
  const XWindowAttributes& a = top->second;
  const Rect frame{double(a.x), double(a.y), double(a.width + 2 * a.border_width), double(a.height + 2 * a.border_width)};
  const Window client = client_of(dpy, top->first);
  if (client == None || client == top->first) return frame;
  const std::optional<Rect> area = area_on_root(dpy, client);
  if (!area) return frame;
  const Rect& inside = *area;
  // A point on the frame itself (its title bar) is cut to the frame.
  const bool on_client = x >= inside.x && y >= inside.y && x < inside.x + inside.w && y < inside.y + inside.h;
  return on_client ? inside : frame;
}

}  // namespace capture::x11
