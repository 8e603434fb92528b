/*
 * Runs openbox as a child process on a given X display for tests. start() returns an object only
 * once the root window's _NET_SUPPORTING_WM_CHECK property holds a window, so callers do not race
 * the manager's startup; it polls about every 20 ms and gives up after 60 seconds with null.
 */
#include "support/window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace hook::testing {

std::unique_ptr<WindowManager> WindowManager::start(const std::string& display) {
  const pid_t pid = ::fork();
  if (pid < 0) return nullptr;
  if (pid == 0) {
    ::setenv("DISPLAY", display.c_str(), 1);
    const int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Takes ownership of the child before the first return that can fail, so the null returns below
  // run the destructor, which sends SIGTERM and waits for the process.
  auto wm = std::unique_ptr<WindowManager>(new WindowManager(pid));
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return nullptr;
  const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
  bool ready = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ready && std::chrono::steady_clock::now() < deadline) {
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    ready = XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, XA_WINDOW, &type, &format, &n, &after,
                               &data) == Success && n == 1;
    if (data) XFree(data);
    if (!ready) ::usleep(20'000);
    if (::waitpid(pid, nullptr, WNOHANG) == pid) break;
  }
  XCloseDisplay(dpy);
  if (!ready) return nullptr;
  return wm;
}

WindowManager::~WindowManager() {
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

}  // namespace hook::testing
