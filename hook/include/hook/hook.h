// The global input hook: watches the keyboard and the mouse of the whole X11 session and sends
// the trigger's `HookEvent`s (press, tap, move while held, mouse down) to the events thread.
//
// `start` creates the one process-wide hook state and a detached thread "kivomar-hook" with its
// own X11 connection. The thread observes XInput2 raw events (keys, pointer motion, buttons) on
// the root window, keeps the modifier state itself, feeds the `TriggerMachine`, and grabs the
// trigger's key with its modifiers (plus the Caps Lock and Num Lock variants) when the trigger has
// a key, so that the key press never reaches the focused application. A modifier-only trigger
// is only observed: the Shift of a Shift tap still reaches the application.
//
// When the display cannot be opened, lacks XInput2, or the connection is lost, the thread logs it
// (once per failure run) and tries again every 2 seconds for the life of the process. Wayland
// sessions are not supported: there the hook only sees X11 (XWayland) windows, and says so.
//
// `HookHandle` may be used from any thread; its changes take effect with the next input event
// (grabs are updated at once).
#pragma once

#include <chrono>
#include <memory>

#include "common/channel.h"
#include "common/error.h"
#include "hook/keys.h"
#include "hook/machine.h"

namespace hook {

using EventChannel = common::Channel<HookEvent>;

class HookHandle {
 public:
  // Suspends or resumes recognition; while paused the trigger's key is not grabbed and only mouse
  // downs are reported.
  void set_paused(bool paused) const;
  // Replaces the trigger; a hold in progress is judged against the new trigger from now on.
  void set_trigger(Trigger trigger) const;
  // Allows or forbids hold-to-scan.
  void set_hold_scan(bool on) const;

  // Waits until the hook thread is connected and has applied every change made before this call
  // (key grabs included). False when that has not happened within `timeout`. Before `start` it
  // returns false at once.
  bool wait_applied(std::chrono::milliseconds timeout) const;
};

// Starts the hook once per process. Errors: "hook already started" on a second call (the channel
// passed is dropped); the system error when the thread or its wake-up descriptor cannot be made.
common::Result<HookHandle> start(std::shared_ptr<EventChannel> sender, Trigger trigger);

}  // namespace hook
