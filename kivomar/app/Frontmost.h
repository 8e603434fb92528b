// Which application is in front: the engine skips lookups in the applications the user excluded,
// so the application tells it the frontmost one at launch and on every activation.
//
// On X11 the window manager names the active window in the root window's _NET_ACTIVE_WINDOW
// property. The application goes by several names, and an excluded program may be written as any
// of them: the class part of that window's WM_CLASS ("firefox-esr", "org.gnome.nautilus"), its
// instance part ("navigator"), and the name of the program its process runs, found through the
// window's _NET_WM_PID (the file of /proc/<pid>/exe and the process's own name in /proc/<pid>/comm;
// a window of another machine, by WM_CLIENT_MACHINE, has none). `makeX11FrontmostWatcher` watches
// the property over a connection of its own (as the hot keys do) and reports each change on the
// main thread; no window manager, or no active window, reports no name.
//
// Main thread only.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace kivomar {

// The names of a program, lower-cased, without repeats or empty ones, joined by line feeds (the
// text `kv_set_frontmost` takes): the class part of a WM_CLASS value ("instance\0class\0"; the
// first string when there is only one), its instance part, then `executable` and `process`
// ("" when unknown). The class comes first: it is the name the application is known by.
QString programNames(const QByteArray& wmClass, const QString& executable = {}, const QString& process = {});

class FrontmostWatcher {
 public:
  virtual ~FrontmostWatcher() = default;
  // The names of the application in front now (`programNames`; "" for none).
  virtual QString current() = 0;
  // Called on the main thread with the names whenever another window becomes active.
  void setHandler(std::function<void(const QString& name)> handler) { changed_ = std::move(handler); }

 protected:
  void notifyChanged(const QString& name) {
    if (changed_) changed_(name);
  }

 private:
  std::function<void(const QString&)> changed_;
};

// The X11 watcher on `display` (":1"), or on $DISPLAY when empty. Without a display it reports
// "" and never changes.
std::unique_ptr<FrontmostWatcher> makeX11FrontmostWatcher(const QString& display = {});

}  // namespace kivomar
