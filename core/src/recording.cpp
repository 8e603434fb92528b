/*
 * Saves looked-up words to the history and later fills in details they lack. Both record_payload
 * and flush_pending_record end in record_into_history, which checks the setting, writes the
 * record, then announces the change and asks for a sync. A displayed record can first wait in
 * app.pending_record: set_pending_record starts its time, end_pending_display stops it, and
 * flush_pending_record saves, keeps or drops it by how long it was shown. That slot is guarded by
 * pending_record_mutex.
 */
#include "core/recording.h"

#include "common/log.h"
#include "core/cloud.h"
#include "engine/engine.h"
#include "engine/english/entry.h"
#include "engine/history/history.h"
#include "engine/ja/entries.h"
#include "present/json.h"
#include "present/record.h"
#include "core/threads.h"

namespace core {

void record_into_history(AppState& app, const engine::history::LookupRecord& record) {
  {
    // The lock covers only the reading of the setting, so a slow history write does not hold up
    // other users of the settings.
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

void record_payload(AppState& app, const common::Json& payload) {
  if (auto record = present::record::record_from_payload(payload)) record_into_history(app, *record);
}

// While importing_shipped is set, kanji payloads and payloads that are not objects are left out.
// An object without a kind passes, because null differs from "kanji".
bool road_records(const AppState& app, const common::Json& payload) {
  if (!app.importing_shipped.load()) return true;
  return payload.is_object() && payload.value("kind", common::Json()) != "kanji";
}

void flush_pending_record(AppState& app) {
  // Filled under the lock but recorded after it, so record_into_history does not run with
  // pending_record_mutex held.
  std::optional<PendingRecord> due;
  {
    std::lock_guard g(app.pending_record_mutex);
    if (app.pending_record) {
      // A record still on screen is measured up to now; if it is too young it stays for a later
      // flush.
      const common::Instant end = app.pending_record->shown_until.value_or(app.clock->now());
      if (end - app.pending_record->since >= kPendingRecordAge) {
        due = std::move(app.pending_record);
        // A moved-from optional still holds a value, so without the reset the same record would be
        // flushed again.
        app.pending_record.reset();
      } else if (app.pending_record->shown_until) {
        app.pending_record.reset();  // gone from the screen before the reader settled on it
      }
    }
  }
  if (due) record_into_history(app, due->record);
}

void end_pending_display(AppState& app) {
  std::lock_guard g(app.pending_record_mutex);
  // Only the first end counts; a later call does not lengthen the time shown.
  if (app.pending_record && !app.pending_record->shown_until) app.pending_record->shown_until = app.clock->now();
}

void set_pending_record(AppState& app, engine::history::LookupRecord record) {
  std::lock_guard g(app.pending_record_mutex);
  // Overwrites a record still waiting, so a caller that wants that one judged must flush first.
  app.pending_record = PendingRecord{std::move(record), app.clock->now(), std::nullopt};
}

namespace {

// The details of a Japanese word from its best entry: the stored reading's entry first, else the
// first entry of the word.
std::optional<present::record::EntryDetails> japanese_details(engine::Engine& engine, const std::string& word,
                                                              const std::string& reading) {
  auto result = engine.lookup_terms(word);
  if (!result) return std::nullopt;
  const common::Json entries = present::term_entries_json(result->entries);
  // Points into entries, which must therefore outlive the call to term_details.
  const common::Json* chosen = nullptr;
  for (const auto& e : entries) {
    if (e.value("expression", common::Json()) == word && e.value("reading", common::Json()) == reading) {
      chosen = &e;
      break;
    }
  }
  if (!chosen) {
    for (const auto& e : entries) {
      if (e.value("expression", common::Json()) == word) {
        chosen = &e;
        break;
      }
    }
  }
  if (!chosen) return std::nullopt;
  return present::record::term_details(*chosen);
}

std::optional<present::record::EntryDetails> english_details(engine::Engine& engine, const std::string& word) {
  auto entries = engine.lookup_english(word);
  if (!entries) return std::nullopt;
  const common::Json json = present::english_entries_json(*entries);
  if (json.empty()) return std::nullopt;
  return present::record::english_details(json[0]);
}

}  // namespace

void history_backfill(AppState& app) {
  if (!app.history || !app.engine) return;
  auto rows = app.history->missing_examples();
  if (!rows) {
    common::log::warn("kivomar_mac::history", "history backfill: {}", common::error_text(rows.error()));
    return;
  }
  // One event after the whole pass, however many rows were updated.
  bool changed = false;
  for (const auto& row : *rows) {
    std::optional<present::record::EntryDetails> details;
    if (row.lang == "ja")
      details = japanese_details(*app.engine, row.word, row.reading);
    else if (row.lang == "en")
      details = english_details(*app.engine, row.word);
    // Rows in other languages, failed lookups and entries without a gloss leave the stored row
    // unchanged.
    if (!details || details->gloss.empty()) continue;
    if (app.history->update_details(row.id, details->gloss, details->examples)) changed = true;
  }
  // Details are local to this device: nothing to sync.
  if (changed) emit_event(app, "history-changed", common::Json::object());
}

}  // namespace core
