// Recording lookups into the study history from the application's threads.
//
// `record_into_history` stores one lookup when the user allows it, then announces the change and
// wakes the cloud sync; `flush_pending_record` stores the pending hold-to-scan lookup once it has
// been shown for 0.7 s. What the reader settles on is what stays on the screen that long: a
// pending lookup's time ends when the popup is hidden or shows something else, and one that was
// shown for less is dropped. Failures are logged, never reported: a lookup is never held up by
// the history. Any thread may call these.
#pragma once

#include "common/clock.h"
#include "core/app.h"

namespace core {

// A hold-to-scan lookup is recorded once it has been pending this long.
inline constexpr common::Duration kPendingRecordAge = std::chrono::milliseconds(700);

void record_into_history(AppState& app, const engine::history::LookupRecord& record);
// Records a shown payload of kind "terms", "english" or "kanji"; any other payload records nothing.
void record_payload(AppState& app, const common::Json& payload);
// Whether the lookup road records a payload it shows: not one without a word entry (a kanji card)
// while the shipped dictionaries are being imported, as the word's own dictionary may not be in
// yet (映 for 映画 a few seconds after the first start).
bool road_records(const AppState& app, const common::Json& payload);
// Records the pending lookup once its time on the screen reached 0.7 s; drops it when that time
// ended sooner; otherwise it stays pending.
void flush_pending_record(AppState& app);
// The pending lookup is no longer shown: its time on the screen ends now (an earlier end stands).
void end_pending_display(AppState& app);
// Makes `record` the pending hold-scan lookup as of now, replacing (and dropping) an older one.
void set_pending_record(AppState& app, engine::history::LookupRecord record);

}  // namespace core
