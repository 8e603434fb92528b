/*
 * Publishes the process-wide application state and provides helpers that other threads call on it.
 * Settings, popup frame, frontmost names and dictionary readiness each sit behind their own mutex,
 * held just long enough to read or set the value. Results for the interface leave through
 * emit_event, which runs the registered callback on the calling thread.
 */
#include "core/app.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "common/log.h"
#include "common/system.h"
#include "common/text.h"
#include "engine/history/history.h"

namespace core {
namespace {
std::atomic<AppState*> g_state{nullptr};
}

Settings AppState::settings_copy() {
  std::lock_guard g(settings_mutex);
  return settings;
}

// Takes no lock and writes the settings passed in, not the live ones. A settings problem that
// keeps the file makes this fail before anything is written.
common::Result<void> AppState::store_settings(const Settings& s) const {
  if (settings_problem && settings_problem->keeps_file()) return common::fail(settings_save_refused(*settings_problem));
  return save_settings(s, data_dir);
}

AppState* app_state() { return g_state.load(std::memory_order_acquire); }

// The first state wins: a later call returns false and its state is destroyed with the argument.
// The release half of the exchange pairs with the acquire load in app_state, so readers see a
// fully built object.
bool set_app_state(std::unique_ptr<AppState> state) {
  AppState* expected = nullptr;
  if (!g_state.compare_exchange_strong(expected, state.get(), std::memory_order_acq_rel)) return false;
  state.release();  // lives until the process ends
  return true;
}

void emit_event(AppState& app, std::string_view name, const common::Json& payload) {
  if (!app.callback) return;
  const std::string json = common::write_json(payload);
  app.callback(name, json);
}

// The fallback beside the executable is returned without an existence check, so callers must
// handle a missing file.
std::filesystem::path bundled_file(std::string_view name) {
  std::error_code ec;
  auto in_resources = common::resources_dir() / std::string(name);
  if (std::filesystem::exists(in_resources, ec)) return in_resources;
  return common::executable_dir() / std::string(name);
}

int64_t now_unix(const AppState& app) { return std::max<int64_t>(0, app.clock->wall_seconds()); }

bool point_in_popup(AppState& app, int32_t x, int32_t y) {
  std::lock_guard g(app.popup_frame_mutex);
  const PopupFrame& f = app.popup_frame;
  const double px = x, py = y;
  // All four edges count as inside: with x 10 and w 100, both 10 and 110 match.
  return f.x <= px && px <= f.x + f.w && f.y <= py && py <= f.y + f.h;
}

bool excluded_entry_names(std::string_view entry, std::string_view name) {
  if (entry.empty()) return false;
  if (common::equal_ignoring_ascii_case(entry, name)) return true;
  // The entry "term" matches "term-beta" (9 > 5, dash at index 4), but neither "terminal" nor a
  // bare "term-".
  return name.size() > entry.size() + 1 && name[entry.size()] == '-' &&
         common::equal_ignoring_ascii_case(entry, name.substr(0, entry.size()));
}

bool frontmost_is_excluded(AppState& app) {
  std::string front;
  {
    // Copied so that this lock is released before settings_mutex is taken.
    std::lock_guard g(app.frontmost_mutex);
    front = app.frontmost;
  }
  if (front.empty()) return false;
  std::vector<std::string_view> names;
  // Splits at line feeds and skips empty pieces: "a\n\nb" yields "a" and "b", then start becomes
  // 5, past the size of 4, and the loop ends.
  for (size_t start = 0; start <= front.size();) {
    const size_t end = std::min(front.find('\n', start), front.size());
    if (end > start) names.push_back(std::string_view(front).substr(start, end - start));
    start = end + 1;
  }
  std::lock_guard g(app.settings_mutex);
  for (const auto& entry : app.settings.excludedApps)
    for (std::string_view name : names)
      if (excluded_entry_names(entry, name)) return true;
  return false;
}

bool popup_windowed(AppState& app) {
  std::lock_guard g(app.settings_mutex);
  return app.settings.popupWindowed;
}

void apply_disabled(AppState& app) {
  if (popup_windowed(app)) return;
  // The exchange lets one of several concurrent callers send "hide".
  if (app.popup_visible.exchange(false)) emit_event(app, "hide", common::Json::object());
}

void shipped_import_progress(AppState& app, const std::string& title, uint32_t done, uint32_t total) {
  if (!app.shipped_notice_sent.exchange(true)) {
    emit_event(app, "notify",
               common::Json{{"title", "Kivomar 正在準備字典"},
                            {"body", "第一次啟動會匯入內附的日文字典,約需 30 秒;期間已可查詢。"}});
  }
  emit_event(app, "import-progress", common::Json{{"title", title}, {"done", done}, {"total", total}});
  emit_event(app, "tooltip", common::Json{{"text", fmt::format("Kivomar — 正在匯入字典「{}」{}/{}", title, done, total)}});
}

void import_progress(AppState& app, uint32_t done, uint32_t total) {
  emit_event(app, "import-progress", common::Json{{"done", done}, {"total", total}});
}

void mark_dictionaries_ready(AppState& app) {
  {
    // Set under the mutex so a waiter cannot miss the change between testing the flag and going to
    // sleep.
    std::lock_guard g(app.ready_mutex);
    app.dictionaries_ready = true;
  }
  app.ready_cv.notify_all();
}

bool wait_dictionaries_ready(AppState& app, common::Duration timeout) {
  std::unique_lock lock(app.ready_mutex);
  return app.clock->wait_until(lock, app.ready_cv, app.clock->now() + timeout, [&] { return app.dictionaries_ready; });
}

// Nullopt means no history or a failed read, which callers can tell apart from a count of 0.
std::optional<int64_t> mcp_change_count(engine::history::History* history) {
  if (!history) return std::nullopt;
  auto n = history->agent_changes();
  if (!n) return std::nullopt;
  return *n;
}

std::string clip_tip_line(std::string_view text) {
  // Counts characters, not bytes, so a multibyte character is never split.
  if (common::char_count(text) <= 44) return std::string(text);
  return std::string(common::substr_chars(text, 0, 44)) + "…";
}

}  // namespace core
