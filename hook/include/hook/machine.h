// The trigger state machine: turns key, modifier and pointer input into the events of the lookup
// road (trigger pressed, trigger tapped, pointer moved while held, mouse button down).
//
// The machine knows nothing of X11: the platform backend feeds it decoded input (a key going down
// or up with its virtual-key code and the modifiers held, a change of the modifier set, pointer
// moves, clicks, scrolling) together with the pointer position, and gets back whether the input
// is to be swallowed and at most one `HookEvent` to send.
//
// Threads: the input methods run on one thread (the hook thread). `set_paused`, `set_trigger` and
// `set_hold_scan` may be called from any thread at any time; they store one atomic word each and
// take effect with the next input.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "common/clock.h"
#include "hook/keys.h"

namespace hook {

// The hook's message to the events thread. Positions are X11 screen pixels.
struct HookEvent {
  uint32_t kind = 0;
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const HookEvent&, const HookEvent&) = default;
};

inline constexpr uint32_t kEventPress = 0;      // the trigger went down
inline constexpr uint32_t kEventTap = 1;        // the trigger was released quickly, near the press
inline constexpr uint32_t kEventScanMove = 2;   // the pointer moved while the trigger is held
inline constexpr uint32_t kEventMouseDown = 3;  // a mouse button went down
// The trigger was released after hold-to-scan: the sweep is over, and where the pointer came to
// rest only as the key was let go is no place the reader rested on while scanning.
inline constexpr uint32_t kEventScanEnd = 4;

// What one input leads to: whether it is swallowed (kept from the other applications) and the
// event to send, if any.
struct Outcome {
  bool drop = false;
  std::optional<HookEvent> event;
};

class TriggerMachine {
 public:
  // A tap is a release at most this long after the press.
  static constexpr uint64_t kTapMaxMs = 1200;
  // A modifier-only trigger pressed this soon after another key is typing, not a lookup.
  static constexpr uint64_t kTypingGuardMs = 700;
  // A tap's release, and a hold that has not started scanning, stay within this many pixels of
  // the press point on both axes.
  static constexpr int32_t kSlop = 12;
  // Hold-to-scan starts after this long even when the pointer stayed near the press point.
  static constexpr uint64_t kScanStartMs = 400;
  // While scanning, moves of at most this many pixels on both axes send nothing.
  static constexpr int32_t kScanStep = 1;

  // The machine's clock starts now; "no other key yet" counts as never, so the first trigger
  // press after start is never taken for typing.
  explicit TriggerMachine(std::shared_ptr<common::Clock> clock, Trigger trigger = kDefaultTrigger);

  // Settings (any thread).
  void set_paused(bool paused) { paused_.store(paused, std::memory_order_relaxed); }
  void set_trigger(Trigger trigger) { trigger_.store(trigger.pack(), std::memory_order_relaxed); }
  void set_hold_scan(bool on) { hold_scan_.store(on, std::memory_order_relaxed); }
  bool paused() const { return paused_.load(std::memory_order_relaxed); }
  Trigger trigger() const { return Trigger::unpack(trigger_.load(std::memory_order_relaxed)); }
  bool hold_scan() const { return hold_scan_.load(std::memory_order_relaxed); }

  // Input (the hook thread only).
  Outcome mouse_down(int32_t x, int32_t y);
  Outcome scroll();
  Outcome mouse_moved(int32_t x, int32_t y);
  // A key other than a modifier key went down or up; `vk` is 0 for a key without a name.
  Outcome key(bool down, uint32_t vk, uint32_t mods, int32_t x, int32_t y);
  // The set of modifiers held is now `mods`.
  Outcome flags_changed(uint32_t mods, int32_t x, int32_t y);
  // Forgets the previous modifier set, as for a newly created input source.
  void reset_modifiers() { prev_mods_ = 0; }

  // The trigger is held.
  bool active() const { return active_; }
  // A pointer move could lead to an event now (so the backend need not ask where the pointer is
  // for every move).
  bool wants_motion() const { return active_ && hold_scan() && !interrupted_; }

 private:
  uint64_t now_ms() const;
  bool typing_guard() const;
  std::optional<HookEvent> press(int32_t x, int32_t y);
  std::optional<HookEvent> release(int32_t x, int32_t y);
  void cancel();

  std::shared_ptr<common::Clock> clock_;
  common::Instant start_;

  std::atomic<uint32_t> trigger_;
  std::atomic<bool> paused_{false};
  std::atomic<bool> hold_scan_{false};

  uint64_t pressed_at_ = 0;
  std::optional<uint64_t> other_key_at_;  // never, until another key is pressed
  int32_t press_x_ = 0, press_y_ = 0;
  int32_t scan_x_ = 0, scan_y_ = 0;
  bool scanning_ = false;
  bool active_ = false;
  bool interrupted_ = false;
  uint32_t prev_mods_ = 0;
};

}  // namespace hook
