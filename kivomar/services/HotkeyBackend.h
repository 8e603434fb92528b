// The system service under the global hot keys: it claims a key combination for the whole desktop
// and reports presses of it.
//
// `makeX11HotkeyBackend` gives the X11 one: a passive key grab on the root window (XGrabKey, with
// the Caps Lock and Num Lock variants so the key works whatever their state), on a connection of its
// own. A combination another client has grabbed is refused (BadAccess). Presses reach the handler
// on the main thread: the connection's socket is watched by a QSocketNotifier, and a held key
// reports one press, not one per auto-repeat.
//
// Tests install a fake through `Hotkey::setBackend`. Main thread only.
#pragma once

#include <QString>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>

namespace kivomar {

class HotkeyBackend {
 public:
  // Why a registration failed: the combination is held by another program or is not a key of this
  // keyboard, it is already one of this application's own hot keys (`holder`: that hot key's id),
  // or the service is not there at all (no X display). `detail` is for the log.
  struct Refusal {
    enum Kind { Taken, HeldByOwn, Unavailable } kind = Taken;
    QString detail;
    uint32_t holder = 0;
  };
  // `mods`: the modifier set of the key texts (Ctrl 1, Alt 2, Shift 4, Win 8); `keycode`: the X11
  // keycode of the key. Returns a handle for `unregisterHotkey`.
  using Handle = uint64_t;

  virtual ~HotkeyBackend() = default;

  virtual std::expected<Handle, Refusal> registerHotkey(uint32_t id, uint32_t mods, uint32_t keycode) = 0;
  virtual void unregisterHotkey(Handle handle) = 0;

  // Called on the main thread with the id of each hot key pressed.
  void setPressHandler(std::function<void(uint32_t id)> handler) { pressed_ = std::move(handler); }

 protected:
  void notifyPressed(uint32_t id) {
    if (pressed_) pressed_(id);
  }

 private:
  std::function<void(uint32_t)> pressed_;
};

// The X11 backend on `display` (":1"), or on $DISPLAY when empty. It connects on the first
// registration; a display that cannot be opened refuses every registration as Unavailable.
std::unique_ptr<HotkeyBackend> makeX11HotkeyBackend(const QString& display = {});

}  // namespace kivomar
