/*
 * Decides from keys, modifiers and pointer input when the trigger is pressed, tapped or used to
 * scan. `key` and `flags_changed` recognise the trigger and call `press` and `release`; between
 * the two, `mouse_moved` may turn the hold into a scan, while clicks, scrolling and other keys
 * mark it as interrupted. An interrupted hold stays active until its release but yields no tap and
 * no further scan moves.
 */
#include "hook/machine.h"

#include <chrono>
#include <cstdlib>

namespace hook {
namespace {

// Widened to 64 bits, so coordinates at opposite ends of the range cannot overflow the
// subtraction.
bool within(int32_t a, int32_t b, int32_t slop) { return std::llabs(int64_t{a} - int64_t{b}) <= slop; }

// Stops at 0 where an unsigned subtraction would wrap to a huge number and make a moment just
// passed look long ago.
uint64_t saturating_sub(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

}  // namespace

TriggerMachine::TriggerMachine(std::shared_ptr<common::Clock> clock, Trigger trigger)
    : clock_(std::move(clock)), start_(clock_->now()), trigger_(trigger.pack()) {}

uint64_t TriggerMachine::now_ms() const {
  auto elapsed = clock_->now() - start_;
  if (elapsed.count() < 0) return 0;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

bool TriggerMachine::typing_guard() const {
  // With another key at 5000 ms, a press at 5600 is guarded (600 < 700) and one at 5700 is not. A
  // key that came after the press gives 0 and is guarded too.
  return other_key_at_ && saturating_sub(pressed_at_, *other_key_at_) < kTypingGuardMs;
}

void TriggerMachine::cancel() {
  interrupted_ = true;
  other_key_at_ = now_ms();
}

std::optional<HookEvent> TriggerMachine::press(int32_t x, int32_t y) {
  bool was_active = active_;
  active_ = true;
  if (was_active) return std::nullopt;
  pressed_at_ = now_ms();
  interrupted_ = false;
  scanning_ = false;
  press_x_ = scan_x_ = x;
  press_y_ = scan_y_ = y;
  // The hold is active even when guarded; only the event is withheld, and `release` and
  // `mouse_moved` repeat the check.
  if (trigger().modifier_only() && typing_guard()) return std::nullopt;
  return HookEvent{kEventPress, x, y};
}

std::optional<HookEvent> TriggerMachine::release(int32_t x, int32_t y) {
  bool was_active = active_;
  active_ = false;
  if (!was_active) return std::nullopt;
  // Comes before the tap checks, so a scan that began is reported as ended even if it was long or
  // interrupted.
  if (scanning_) return HookEvent{kEventScanEnd, x, y};
  if (saturating_sub(now_ms(), pressed_at_) > kTapMaxMs || interrupted_) return std::nullopt;
  if (trigger().modifier_only() && typing_guard()) return std::nullopt;
  if (!within(x, press_x_, kSlop) || !within(y, press_y_, kSlop)) return std::nullopt;
  return HookEvent{kEventTap, x, y};
}

Outcome TriggerMachine::mouse_down(int32_t x, int32_t y) {
  if (active_) interrupted_ = true;
  return Outcome{false, HookEvent{kEventMouseDown, x, y}};
}

Outcome TriggerMachine::scroll() {
  if (active_) interrupted_ = true;
  return {};
}

Outcome TriggerMachine::mouse_moved(int32_t x, int32_t y) {
  if (!active_ || !hold_scan() || interrupted_) return {};
  if (trigger().modifier_only() && typing_guard()) return {};
  if (!scanning_) {
    bool near = within(x, press_x_, kSlop) && within(y, press_y_, kSlop);
    // Leaving the 12-pixel square starts the scan at once; inside it, the first move at 400 ms or
    // later does.
    if (near && saturating_sub(now_ms(), pressed_at_) < kScanStartMs) return {};
    scanning_ = true;
  }
  if (within(x, scan_x_, kScanStep) && within(y, scan_y_, kScanStep)) return {};
  scan_x_ = x;
  scan_y_ = y;
  return Outcome{false, HookEvent{kEventScanMove, x, y}};
}

Outcome TriggerMachine::key(bool down, uint32_t vk, uint32_t mods, int32_t x, int32_t y) {
  if (paused()) {
    active_ = false;
    return {};
  }
  const Trigger t = trigger();
  if (t.modifier_only() || vk != t.key) {
    if (down) {
      interrupted_ = true;
      other_key_at_ = now_ms();
    }
    return {};
  }
  if (down) {
    if (active_) return Outcome{true, std::nullopt};  // auto-repeat of the held trigger
    if (mods == t.mods) return Outcome{true, press(x, y)};
    // The trigger's key with other modifiers is an ordinary key press.
    interrupted_ = true;
    other_key_at_ = now_ms();
    return {};
  }
  // Read before `release` clears it: the key's release is swallowed only if its press started a
  // hold.
  bool was_active = active_;
  auto event = release(x, y);
  return Outcome{was_active, event};
}

Outcome TriggerMachine::flags_changed(uint32_t mods, int32_t x, int32_t y) {
  const uint32_t old = prev_mods_;
  // Updated even while paused, so the first change after resuming is compared with the real
  // previous set.
  prev_mods_ = mods;
  if (paused()) {
    active_ = false;
    return {};
  }
  const Trigger t = trigger();
  const uint32_t hi = t.mods;
  const uint32_t newly = mods & ~old;
  Outcome out;
  if (!t.modifier_only()) {
    // An unchanged set means a second key of a modifier already held, such as right Ctrl beside
    // left Ctrl; it counts as another key.
    if (mods == old || (newly & ~hi) != 0) cancel();
  } else if (newly == 0) {
    if (mods == old) {
      cancel();
    } else if (active_ && (mods & hi) != hi) {
      out.event = release(x, y);
    }
  } else if (mods == hi) {
    out.event = press(x, y);
  } else if ((mods & ~hi) != 0) {
    cancel();
  }
  return out;
}

}  // namespace hook
