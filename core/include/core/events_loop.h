// The events thread: the engine side of the trigger key.
//
// The input hook sends one `hook::HookEvent` for every trigger press, quick tap, pointer move
// while the trigger is held (hold-to-scan) and mouse button going down. For each event the loop
// decides whether to capture and look up the text under the pointer, whether to reuse the result
// captured at the press (prefetch), whether to hide the popup instead, and what to record in the
// history; it sends "lookup" and "hide" to the front end.
//
// - Press: captures and looks up at once (unless lookups are off, the frontmost application is
//   excluded or the press lies on the visible popup) and keeps the result as the prefetch.
// - A press or tap whose capture waits for text recognition to load shows a message saying so at
//   once, and its result in its place as soon as it comes: a press whose tap has not come by then
//   emits its result itself (its tap emits it again and records it, and is no toggle).
// - Tap: with "tapTogglesPopup" on, a tap within 15 pixels of the last lookup point while the
//   popup is visible (and not shown as a window) hides it; otherwise the prefetch is used when
//   the tap lies within 4 pixels of the press, else the text is captured now; the result is
//   recorded and emitted, with "timing"."prefetched".
// - Move while held: once the pointer has rested 350 ms (moves of up to 4 pixels do not restart
//   the wait), the text there is looked up; message payloads and the word already shown are not
//   emitted; the result becomes the pending history record, recorded once it has been shown for
//   0.7 s.
// - Mouse down outside the popup hides it (unless it is a window).
// While the popup's search box is open (`searching`), only mouse downs are handled.
//
// Time: the rest of a hold-to-scan is measured and waited on the channel's clock, the pending
// record on `AppState::clock`; the application makes the channel on that same clock, and tests
// give both a `common::ManualClock`.
//
// Threads: one loop, on the "kivomar-events" thread. It alone uses its capturer, its prefetch and
// the state's last lookup point. It ends when the channel is closed and drained; its capturer
// (and with it the capture helper) is stopped then.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/app.h"
#include "core/lookup.h"
#include "hook/hook.h"

namespace core {

// How long the pointer must rest before a hold-to-scan lookup.
inline constexpr common::Duration kScanRest = std::chrono::milliseconds(350);
// Moves and taps this close to a point (pixels, on both axes) count as the same point.
inline constexpr int32_t kSamePointSlop = 4;
// A tap this close to the last lookup point hides the visible popup (with "tapTogglesPopup").
inline constexpr int32_t kToggleSlop = 15;
// The application's own capture helper loads text recognition in the background once it has had
// no request for this long (see `AppState::preload_recognition`).
inline constexpr std::chrono::seconds kRecognitionPreloadAfter{5};

class EventsLoop {
 public:
  EventsLoop(AppState& app, std::shared_ptr<hook::EventChannel> events, std::unique_ptr<Capturer> capturer);
  ~EventsLoop();
  EventsLoop(const EventsLoop&) = delete;
  EventsLoop& operator=(const EventsLoop&) = delete;

  // The whole life of the thread: starts the capturer ahead of the first capture, handles events
  // until the channel is closed, then stops the capturer.
  void run();

  // Receives one event (the one queued by an interrupted hold-to-scan first) and handles it; a
  // move while held is handled with its whole rest. False once the channel is closed and empty.
  bool step();

  bool has_prefetch() const { return prefetch_.has_value(); }
  // An event that ended a hold-to-scan rest waits to be handled by the next step.
  bool has_queued() const { return queued_.has_value(); }
  const std::string& last_scanned_text() const { return last_scanned_text_; }

 private:
  struct Prefetch {
    LookupOutcome outcome;
    int32_t x = 0, y = 0;
    bool shown = false;  // emitted already (by a press that told that recognition was loading)
  };

  // Captures and looks up at (x, y); while the capture waits for text recognition to load, the
  // popup shows `recognition_loading_payload` (and `told` is set).
  LookupOutcome capture_and_tell(int32_t x, int32_t y, bool* told = nullptr);

  void handle(const hook::HookEvent& event);
  void press(int32_t x, int32_t y);
  void tap(int32_t x, int32_t y);
  void hold_scan(int32_t x, int32_t y);
  void scan_at(int32_t x, int32_t y);
  void mouse_down(int32_t x, int32_t y);

  AppState& app_;
  std::shared_ptr<hook::EventChannel> events_;
  std::unique_ptr<Capturer> capturer_;
  std::optional<Prefetch> prefetch_;
  std::string last_scanned_text_;
  std::optional<hook::HookEvent> queued_;
};

// The body of the "kivomar-events" thread, capturing through the `kivomar-capture` helper of the
// resources folder (asked to load text recognition in the background when the state says so).
void events_loop(AppState& app, std::shared_ptr<hook::EventChannel> events);
// The same with another capturer.
void events_loop(AppState& app, std::shared_ptr<hook::EventChannel> events, std::unique_ptr<Capturer> capturer);

}  // namespace core
