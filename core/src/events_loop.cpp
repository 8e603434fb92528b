#include "core/events_loop.h"

#include <cstdlib>
#include <exception>
#include <mutex>

#include "common/log.h"
#include "core/recording.h"
#include "engine/engine.h"
#include "present/record.h"

namespace core {
namespace {

constexpr std::string_view kLoopLog = "kivomar_mac::app";

bool within(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t slop) {
  return std::abs(int64_t{ax} - bx) <= slop && std::abs(int64_t{ay} - by) <= slop;
}

// Hides the popup when it is visible; only the caller that finds it visible sends "hide".
void hide_popup(AppState& app) {
  end_pending_display(app);
  if (app.popup_visible.exchange(false)) emit_event(app, "hide", common::Json::object());
}

}  // namespace

EventsLoop::EventsLoop(AppState& app, std::shared_ptr<hook::EventChannel> events, std::unique_ptr<Capturer> capturer)
    : app_(app), events_(std::move(events)), capturer_(std::move(capturer)) {}

EventsLoop::~EventsLoop() = default;

void EventsLoop::run() {
  capturer_->prestart();
  while (step()) {
  }
  prefetch_.reset();
  last_scanned_text_.clear();
  // Dropping the capturer stops the helper (kill, reap, close its pipes).
  capturer_.reset();
}

bool EventsLoop::step() {
  std::optional<hook::HookEvent> event;
  if (queued_) {
    event = queued_;
    queued_.reset();
  } else {
    event = events_->recv();
    if (!event) return false;
  }
  // A hold-to-scan result shown long enough is recorded at the next event, whatever it is.
  flush_pending_record(app_);
  if (event->kind != hook::kEventMouseDown && app_.searching.load()) {
    // The search box is open: only mouse downs count, and a press's result is stale.
    prefetch_.reset();
    return true;
  }
  try {
    handle(*event);
  } catch (const std::exception& e) {
    // One bad event never ends the thread.
    common::log::error(kLoopLog, "lookup event {} at ({}, {}) failed: {}", event->kind, event->x, event->y, e.what());
  }
  return true;
}

void EventsLoop::handle(const hook::HookEvent& event) {
  switch (event.kind) {
    case hook::kEventPress:
      press(event.x, event.y);
      break;
    case hook::kEventTap:
      tap(event.x, event.y);
      break;
    case hook::kEventScanMove:
      hold_scan(event.x, event.y);
      break;
    case hook::kEventMouseDown:
      mouse_down(event.x, event.y);
      break;
    case hook::kEventScanEnd:
      // The key was let go: a rest still awaited was ended by this event, without a scan.
      break;
    default:
      common::log::debug(kLoopLog, "unknown hook event kind {}", event.kind);
      break;
  }
}

LookupOutcome EventsLoop::capture_and_tell(int32_t x, int32_t y, bool* told) {
  if (told) *told = false;
  return capture_and_lookup(app_, *capturer_, x, y, [&] {
    // The answer waits for text recognition to load, seconds on a busy machine: the popup says so
    // at once, and the result takes its place.
    if (told) *told = true;
    end_pending_display(app_);
    flush_pending_record(app_);
    emit_lookup(app_, x, y, std::nullopt, recognition_loading_payload());
  });
}

void EventsLoop::press(int32_t x, int32_t y) {
  prefetch_.reset();
  if (!app_.enabled.load() || frontmost_is_excluded(app_)) return;
  if (app_.popup_visible.load() && point_in_popup(app_, x, y)) return;
  bool told = false;
  LookupOutcome outcome = capture_and_tell(x, y, &told);
  bool shown = false;
  // A press shows nothing, unless it told that recognition was loading: then its result replaces
  // that message as soon as it comes. Mostly the tap is in by then and does that itself; where it
  // is not (the key stays down), the press shows the result, and the tap that comes later shows it
  // again and records it.
  if (told) {
    if (!queued_) queued_ = events_->try_recv();
    const bool tap_follows =
        queued_ && queued_->kind == hook::kEventTap && within(queued_->x, queued_->y, x, y, kSamePointSlop);
    if (!tap_follows) {
      end_pending_display(app_);
      flush_pending_record(app_);
      emit_lookup(app_, x, y, outcome.line_rect, outcome.payload);
      shown = true;
    }
  }
  prefetch_ = Prefetch{std::move(outcome), x, y, shown};
}

void EventsLoop::tap(int32_t x, int32_t y) {
  std::optional<Prefetch> prefetch = std::move(prefetch_);
  prefetch_.reset();
  // However the tap ends, a later hold-to-scan may show the same word again.
  struct ClearScanned {
    std::string& text;
    ~ClearScanned() { text.clear(); }
  } clear_scanned{last_scanned_text_};

  if (!app_.enabled.load()) return;

  bool toggles;
  {
    std::lock_guard g(app_.settings_mutex);
    toggles = app_.settings.tapTogglesPopup;
  }
  // The tap of a press that already showed its result is that lookup's end, never a toggle.
  const bool shown = prefetch && prefetch->shown && within(x, y, prefetch->x, prefetch->y, kSamePointSlop);
  if (!shown && app_.popup_visible.load() && toggles && !popup_windowed(app_) &&
      within(x, y, app_.last_point_x, app_.last_point_y, kToggleSlop)) {
    // The popup may have become a window meanwhile; a window is never hidden by a tap.
    if (!popup_windowed(app_)) hide_popup(app_);
    return;
  }
  if (frontmost_is_excluded(app_)) return;

  app_.last_point_x = x;
  app_.last_point_y = y;
  LookupOutcome outcome;
  bool prefetched = false;
  if (prefetch && within(x, y, prefetch->x, prefetch->y, kSamePointSlop)) {
    outcome = std::move(prefetch->outcome);
    prefetched = true;
  } else {
    prefetch.reset();
    outcome = capture_and_tell(x, y);
  }
  if (outcome.payload.is_object()) {
    auto timing = outcome.payload.find("timing");
    if (timing != outcome.payload.end() && timing->is_object()) (*timing)["prefetched"] = prefetched;
  }
  // The tap's lookup takes the place of a hold-scan result still shown (recorded first when it
  // was shown long enough).
  end_pending_display(app_);
  flush_pending_record(app_);
  if (road_records(app_, outcome.payload)) record_payload(app_, outcome.payload);
  emit_lookup(app_, x, y, outcome.line_rect, outcome.payload);
}

void EventsLoop::hold_scan(int32_t x, int32_t y) {
  const std::shared_ptr<common::Clock>& clock = events_->clock();
  int32_t ref_x = x, ref_y = y;
  common::Instant rest_start = clock->now();
  while (true) {
    const common::Duration left = kScanRest - (clock->now() - rest_start);
    auto next = events_->recv_timeout(left.count() > 0 ? left : common::Duration::zero());
    if (!next) break;  // rested long enough, or the hook side has gone: scan now
    if (next->kind != hook::kEventScanMove) {
      // Anything else ends the wait without a scan and is handled next.
      queued_ = next;
      return;
    }
    // Jitter keeps the reference point and the timer; a real move restarts both.
    if (!within(next->x, next->y, ref_x, ref_y, kSamePointSlop)) {
      ref_x = next->x;
      ref_y = next->y;
      rest_start = clock->now();
    }
  }
  scan_at(ref_x, ref_y);
}

void EventsLoop::scan_at(int32_t x, int32_t y) {
  if (!app_.enabled.load() || frontmost_is_excluded(app_)) return;
  const bool visible = app_.popup_visible.load();
  if (visible && point_in_popup(app_, x, y)) return;

  // A hold-to-scan shows no messages: nothing is said of a load it waits for.
  auto reply = capturer_->capture_at(x, y, {});
  if (!reply) {
    common::log::debug(kLoopLog, "hold-scan capture failed at ({}, {}): {}", x, y, common::error_text(reply.error()));
    return;
  }
  // A scan over nothing readable shows nothing: the popup keeps what it shows.
  if (!reply->ok || !app_.engine) return;
  bool english;
  {
    std::lock_guard g(app_.settings_mutex);
    english = app_.settings.englishLookup;
  }
  common::Json payload = lookup_scanned_text(*app_.engine, reply->text.value_or(""),
                                             static_cast<size_t>(reply->cursor_offset.value_or(0)),
                                             reply->source.value_or("unknown"), english);
  if (payload.value("kind", common::Json()) == "empty") return;

  std::string scanned;
  if (auto it = payload.find("scannedText"); it != payload.end() && it->is_string()) scanned = it->get<std::string>();
  if (visible && scanned == last_scanned_text_) return;  // the popup shows this word already
  last_scanned_text_ = scanned;
  app_.last_point_x = x;
  app_.last_point_y = y;

  // The previous result is recorded only when it was shown long enough; a quicker replacement
  // was a glance, not a lookup.
  end_pending_display(app_);
  flush_pending_record(app_);
  if (road_records(app_, payload)) {
    if (auto record = present::record::record_from_payload(payload)) set_pending_record(app_, std::move(*record));
  }

  emit_lookup(app_, x, y, reply->line_rect, payload);
}

void EventsLoop::mouse_down(int32_t x, int32_t y) {
  if (app_.popup_visible.load() && !point_in_popup(app_, x, y) && !popup_windowed(app_)) hide_popup(app_);
}

void events_loop(AppState& app, std::shared_ptr<hook::EventChannel> events) {
  CaptureClientOptions options;
  options.helper = bundled_file("kivomar-capture");
  options.clock = app.clock;
  if (app.preload_recognition) options.preload_after = kRecognitionPreloadAfter;
  events_loop(app, std::move(events), std::make_unique<HelperCapturer>(std::move(options)));
}

void events_loop(AppState& app, std::shared_ptr<hook::EventChannel> events, std::unique_ptr<Capturer> capturer) {
  EventsLoop loop(app, std::move(events), std::move(capturer));
  loop.run();
}

}  // namespace core
