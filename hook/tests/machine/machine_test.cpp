/*
 * Plays scripted key, mouse and clock input into TriggerMachine and compares the event and the
 * drop flag that come back. A Case pairs a trigger with Steps built by the short helper functions.
 * The Table test feeds them to a new machine on a clock moved by hand, so time limits are tested
 * to the millisecond without sleeping. Steps of one case share a machine, so what a step must give
 * depends on those before it. Two further tests call the machine directly, for a trigger changed
 * during a hold and for wants_motion().
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/clock.h"
#include "hook/machine.h"

namespace hook {

// GoogleTest finds this by argument-dependent lookup when it prints a failed comparison, so it has
// to stay in the namespace of HookEvent and not move into the unnamed one below.
void PrintTo(const HookEvent& e, std::ostream* os) { *os << "{kind " << e.kind << ", " << e.x << ", " << e.y << "}"; }

namespace {

constexpr uint32_t S = kModShift, C = kModCtrl, A = kModAlt;
constexpr uint32_t kJ = 'J', kA = 'A', kF5 = 116;

// One input to the machine and what it must lead to.
struct Step {
  // Down to Scroll return an Outcome that is checked. Wait, Pause and HoldScan only change the
  // clock or the machine, so gives() or dropped() on them would have no effect.
  enum Op { Down, Up, Flags, Move, Click, Scroll, Wait, Pause, HoldScan } op;
  uint32_t a = 0;  // vk (Down/Up), modifier set (Flags), milliseconds (Wait), flag (Pause/HoldScan)
  uint32_t mods = 0;
  int32_t x = 0, y = 0;
  // Empty is a demand too: the step must then produce no event.
  std::optional<HookEvent> expect;
  bool drop = false;

  // Takes the position from the step itself, so flags(S, 10, 20).gives(kEventPress) expects the
  // press at 10, 20. It runs on the temporary that a helper returns and hands back a copy, which
  // dropped() can be chained to.
  Step gives(uint32_t kind) && {
    expect = HookEvent{kind, x, y};
    return *this;
  }
  Step dropped() && {
    drop = true;
    return *this;
  }
};

Step down(uint32_t vk, uint32_t mods, int32_t x = 0, int32_t y = 0) { return {Step::Down, vk, mods, x, y}; }
Step up(uint32_t vk, uint32_t mods, int32_t x = 0, int32_t y = 0) { return {Step::Up, vk, mods, x, y}; }
// The modifier set travels in a and not in mods, because flags_changed() has no separate key
// argument.
Step flags(uint32_t mods, int32_t x = 0, int32_t y = 0) { return {Step::Flags, mods, 0, x, y}; }
Step move(int32_t x, int32_t y) { return {Step::Move, 0, 0, x, y}; }
Step click(int32_t x, int32_t y) { return {Step::Click, 0, 0, x, y}; }
Step scroll() { return {Step::Scroll}; }
Step wait(uint32_t ms) { return {Step::Wait, ms}; }
Step pause(bool on) { return {Step::Pause, on}; }
Step hold_scan(bool on) { return {Step::HoldScan, on}; }

struct Case {
  std::string name;
  Trigger trigger;
  std::vector<Step> steps;
};

// Key 0 makes a trigger of modifiers alone: it is pressed and released through flags_changed(),
// and the cases expect no drop for it. A trigger with a key is pressed and released through key(),
// and its key events are swallowed while it is held.
const Trigger kShift{S, 0};
const Trigger kCtrlAltJ{C | A, kJ};
const Trigger kCtrlAlt{C | A, 0};
const Trigger kF5Trigger{0, kF5};

// Each case starts right after the machine was made (the clock has not moved yet).
const std::vector<Case>& cases() {
  // Limits are tried from both sides: a 12 px release taps, a 13 px one does not. Distance counts
  // per axis, since going from 100, 100 to 112, 88 is about 17 px diagonally yet still within 12.
  // While scanning, distance runs from the last move sent and not the last one seen: after 120,
  // 100 the move to 121, 101 is 1 px off and sends nothing, then 122, 101 is 2 px off and is sent,
  // although it is only 1 px from the move before.
  static const std::vector<Case> all = {
      {"first shift tap after start: press then tap, neither swallowed",
       kShift,
       {flags(S, 10, 20).gives(kEventPress), wait(100), flags(0, 10, 20).gives(kEventTap)}},
      {"shift held 1300 ms: press only",
       kShift,
       {flags(S).gives(kEventPress), wait(1300), flags(0)}},
      {"shift held exactly 1200 ms still taps",
       kShift,
       {flags(S).gives(kEventPress), wait(1200), flags(0).gives(kEventTap)}},
      {"shift used for typing a capital: the letter interrupts the hold",
       kShift,
       {flags(S).gives(kEventPress), down(kA, S), up(kA, S), flags(0)}},
      {"typing guard: shift 500 ms after a letter gives nothing",
       kShift,
       {wait(5000), down(kA, 0), up(kA, 0), wait(500), flags(S), wait(100), flags(0)}},
      {"typing guard ends after 700 ms",
       kShift,
       {down(kA, 0), up(kA, 0), wait(699), flags(S), flags(0), wait(1), flags(S).gives(kEventPress),
        flags(0).gives(kEventTap)}},
      {"Ctrl+Alt+J: key down swallowed with its repeats, key up taps",
       kCtrlAltJ,
       {flags(C), flags(C | A), down(kJ, C | A, 5, 6).gives(kEventPress).dropped(), down(kJ, C | A).dropped(),
        down(kJ, C | A).dropped(), wait(200), up(kJ, C | A, 5, 6).gives(kEventTap).dropped(), flags(C), flags(0)}},
      {"Ctrl+Alt+J with Shift also held: an ordinary key",
       kCtrlAltJ,
       {flags(C), flags(C | A), flags(C | A | S), down(kJ, C | A | S), up(kJ, C | A | S), flags(C | A), flags(C),
        flags(0)}},
      {"Shift pressed while Ctrl+Alt+J is held cancels the tap",
       kCtrlAltJ,
       {flags(C), flags(C | A), down(kJ, C | A).gives(kEventPress).dropped(), flags(C | A | S),
        up(kJ, C | A | S).dropped()}},
      {"the trigger's key without its modifiers passes through",
       kCtrlAltJ,
       {down(kJ, 0), up(kJ, 0), flags(C), down(kJ, C), up(kJ, C)}},
      {"F5 alone: swallowed, taps; Shift+F5 is another key",
       kF5Trigger,
       {down(kF5, 0).gives(kEventPress).dropped(), up(kF5, 0).gives(kEventTap).dropped(), flags(S), down(kF5, S),
        up(kF5, S), flags(0)}},
      {"Ctrl+Alt: Ctrl alone waits, Alt completes the press, releasing Alt taps",
       kCtrlAlt,
       {flags(C), flags(C | A, 7, 7).gives(kEventPress), flags(C, 7, 7).gives(kEventTap), flags(0)}},
      {"Ctrl+Alt with a foreign modifier in between: no press",
       kCtrlAlt,
       {flags(C), flags(C | S), flags(C | S | A), flags(C | A), flags(0)}},
      {"Shift held, then Ctrl: a foreign modifier cancels",
       kShift,
       {flags(S).gives(kEventPress), flags(S | C), flags(S), flags(0)}},
      {"a flag outside the four (same set again) cancels",
       kShift,
       {flags(S).gives(kEventPress), flags(S), flags(0)}},
      {"a click while held is reported and spoils the tap",
       kShift,
       {flags(S).gives(kEventPress), click(30, 40).gives(kEventMouseDown), flags(0)}},
      {"clicks are reported while idle and while paused",
       kShift,
       {click(1, 2).gives(kEventMouseDown), pause(true), click(-3, 4).gives(kEventMouseDown)}},
      {"scrolling while held spoils the tap",
       kShift,
       {flags(S).gives(kEventPress), scroll(), flags(0)}},
      {"release 13 px from the press point: no tap",
       kShift,
       {flags(S, 100, 100).gives(kEventPress), flags(0, 113, 100)}},
      {"release 12 px from the press point still taps",
       kShift,
       {flags(S, 100, 100).gives(kEventPress), flags(0, 100, 88).gives(kEventTap)}},
      {"hold-scan: a 20 px jump starts scanning, 1 px moves send nothing, release ends the scan and does not tap",
       kShift,
       {hold_scan(true), flags(S, 100, 100).gives(kEventPress), move(120, 100).gives(kEventScanMove), move(121, 101),
        move(122, 101).gives(kEventScanMove), move(122, 103).gives(kEventScanMove), flags(0, 122, 103).gives(kEventScanEnd)}},
      {"hold-scan: within 12 px and before 400 ms nothing; past 12 px scanning starts",
       kShift,
       {hold_scan(true), flags(S, 100, 100).gives(kEventPress), move(112, 88), move(88, 112),
        move(113, 100).gives(kEventScanMove)}},
      {"hold-scan: still for 400 ms, then a 3 px move scans",
       kShift,
       {hold_scan(true), flags(S, 100, 100).gives(kEventPress), wait(399), move(103, 100), wait(1),
        move(103, 100).gives(kEventScanMove)}},
      {"hold-scan off: moves send nothing and a near release still taps",
       kShift,
       {flags(S, 100, 100).gives(kEventPress), move(140, 140), move(105, 105), flags(0, 105, 105).gives(kEventTap)}},
      {"hold-scan after a click: nothing",
       kShift,
       {hold_scan(true), flags(S, 100, 100).gives(kEventPress), click(100, 100).gives(kEventMouseDown),
        move(150, 150)}},
      {"hold-scan right after typing: nothing",
       kShift,
       {hold_scan(true), down(kA, 0), wait(100), flags(S, 100, 100), move(150, 150)}},
      {"hold-scan with a key trigger ignores the typing guard",
       kCtrlAltJ,
       {hold_scan(true), down(kA, 0), flags(C), flags(C | A), down(kJ, C | A, 0, 0).gives(kEventPress).dropped(),
        move(50, 0).gives(kEventScanMove), up(kJ, C | A).gives(kEventScanEnd).dropped()}},
      {"paused: the trigger is neither recognised nor swallowed",
       kCtrlAltJ,
       {pause(true), flags(C), flags(C | A), down(kJ, C | A), up(kJ, C | A), click(9, 9).gives(kEventMouseDown),
        pause(false), down(kJ, C | A).gives(kEventPress).dropped(), up(kJ, C | A).gives(kEventTap).dropped()}},
      {"paused during a hold ends it without an event",
       kShift,
       {flags(S).gives(kEventPress), pause(true), flags(0), pause(false), flags(S).gives(kEventPress),
        flags(0).gives(kEventTap)}},
  };
  return all;
}

TEST(TriggerMachine, Table) {
  for (const auto& c : cases()) {
    // A new clock and machine for each case keep holds, pauses and the typing guard from leaking
    // into the next. The machine shares this clock, so advancing it below is what makes time pass
    // for the machine.
    auto clock = std::make_shared<common::ManualClock>();
    TriggerMachine m(clock, c.trigger);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      SCOPED_TRACE(c.name + ", step " + std::to_string(i));
      Outcome out;
      switch (s.op) {
        case Step::Down:
          out = m.key(true, s.a, s.mods, s.x, s.y);
          break;
        case Step::Up:
          out = m.key(false, s.a, s.mods, s.x, s.y);
          break;
        case Step::Flags:
          out = m.flags_changed(s.a, s.x, s.y);
          break;
        case Step::Move:
          out = m.mouse_moved(s.x, s.y);
          break;
        case Step::Click:
          out = m.mouse_down(s.x, s.y);
          break;
        case Step::Scroll:
          out = m.scroll();
          break;
        case Step::Wait:
          clock->advance(std::chrono::milliseconds(s.a));
          // continue leaves the for loop's current step, skipping the comparisons below, as there
          // is no Outcome to compare.
          continue;
        case Step::Pause:
          m.set_paused(s.a != 0);
          continue;
        case Step::HoldScan:
          m.set_hold_scan(s.a != 0);
          continue;
      }
      // Both fields are compared for each remaining step, so an event or a swallowed key that the
      // table does not mention fails the case.
      EXPECT_EQ(out.event, s.expect);
      EXPECT_EQ(out.drop, s.drop);
    }
  }
}

// The hold begins with Shift and has to end under the new trigger's rules. Only the release of J
// ends it, and the test checks its drop flag but not which event it gives.
TEST(TriggerMachine, ChangingTheTriggerMidHoldKeepsTheHold) {
  auto clock = std::make_shared<common::ManualClock>();
  TriggerMachine m(clock, kShift);
  EXPECT_EQ(m.flags_changed(S, 0, 0).event, (HookEvent{kEventPress, 0, 0}));
  m.set_trigger(kCtrlAltJ);
  EXPECT_TRUE(m.active());
  // Judged against the new trigger: releasing Shift is no release of Ctrl+Alt+J.
  EXPECT_FALSE(m.flags_changed(0, 0, 0).event);
  EXPECT_TRUE(m.active());
  // The held state swallows J as a repeat of the trigger.
  EXPECT_TRUE(m.key(true, kJ, C | A, 0, 0).drop);
  auto up_out = m.key(false, kJ, C | A, 0, 0);
  EXPECT_TRUE(up_out.drop);
  EXPECT_FALSE(m.active());
}

// The three checks follow one hold: idle gives false even with hold-scan on, the press gives true,
// and a click gives false again because it rules out a scan for that hold.
TEST(TriggerMachine, WantsMotionOnlyWhileAScanCanHappen) {
  auto clock = std::make_shared<common::ManualClock>();
  TriggerMachine m(clock, kShift);
  m.set_hold_scan(true);
  EXPECT_FALSE(m.wants_motion());
  m.flags_changed(S, 0, 0);
  EXPECT_TRUE(m.wants_motion());
  m.mouse_down(0, 0);
  EXPECT_FALSE(m.wants_motion());
}

}  // namespace
}  // namespace hook
