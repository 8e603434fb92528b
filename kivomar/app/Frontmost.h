// Which application is in front: the engine skips lookups in the applications the user excluded,
// so the application tells it the frontmost one at launch and on every activation.
//
// On X11 the window manager names the active window in the root window's _NET_ACTIVE_WINDOW
// property; the application's name is the class part of that window's WM_CLASS, lower-cased
// ("firefox-esr", "org.gnome.nautilus"). `makeX11FrontmostWatcher` watches the property over a
// connection of its own (as the hot keys do) and reports each change on the main thread; no window
// manager, or no active window, reports the empty name.
//
// Main thread only.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace kivomar {

// The class part of a WM_CLASS value ("instance\0class\0"), lower-cased: the second string, or
// the first when there is only one; "" for an empty value.
QString wmClassName(const QByteArray& wmClass);

class FrontmostWatcher {
 public:
  virtual ~FrontmostWatcher() = default;
  // The name of the application in front now ("" for none).
  virtual QString current() = 0;
  // Called on the main thread with the name whenever another window becomes active.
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
