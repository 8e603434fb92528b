#include "core/recording.h"

#include "common/log.h"
#include "core/cloud.h"
#include "engine/history/history.h"

namespace core {

void record_into_history(AppState& app, const engine::history::LookupRecord& record) {
  {
    std::lock_guard g(app.settings_mutex);
    if (!app.settings.recordHistory) return;
  }
  if (!app.history) return;
  auto r = app.history->record(record, now_unix(app));
  if (!r) {
    common::log::warn("kivomar_mac::history", "history record failed: {}", common::error_text(r.error()));
    return;
  }
  emit_event(app, "history-changed", common::Json::object());
  request_sync(app.cloud, false);
}

void flush_pending_record(AppState& app) {
  std::optional<PendingRecord> due;
  {
    std::lock_guard g(app.pending_record_mutex);
    if (app.pending_record && app.clock->now() - app.pending_record->since >= kPendingRecordAge) {
      due = std::move(app.pending_record);
      app.pending_record.reset();
    }
  }
  if (due) record_into_history(app, due->record);
}

void set_pending_record(AppState& app, engine::history::LookupRecord record) {
  std::lock_guard g(app.pending_record_mutex);
  app.pending_record = PendingRecord{std::move(record), app.clock->now()};
}

}  // namespace core
