// The process-wide application state of the engine side, and the helpers every thread and bridge
// method shares with it: engine events, resources, the popup and frontmost tests, the disabled
// state, import progress.
//
// `AppState` is built once by `kv_start` and lives until the process ends. Each mutable field is
// guarded by its own mutex (named after it) or is an atomic flag; no code path holds two of those
// locks at once, and none is held while the engine or the history is called (the settings save is
// the one exception: the settings lock is held across it so single-key changes stay ordered).
//
// Events go to the host through one callback, called on the emitting thread with the event name
// and the payload written as compact JSON (keys in ascending byte order).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/channel.h"
#include "common/clock.h"
#include "common/json.h"
#include "core/settings.h"
#include "core/update.h"
#include "engine/history/records.h"

namespace engine {
class Engine;
namespace history {
class History;
}
}  // namespace engine
namespace cloudsync {
class Client;
struct DeviceInfo;
}  // namespace cloudsync
namespace hook {
class HookHandle;
}

namespace core {

// The host's event function: (name, payload JSON). Both views are valid only during the call.
using EventSink = std::function<void(std::string_view name, std::string_view json)>;

// Global screen points, origin at the top left of the primary screen, y downwards.
struct PopupFrame {
  double x = 0, y = 0, w = 0, h = 0;
};

struct DeviceStatus {
  std::string id, name, platform;
  int64_t lastSeen = 0;
  bool operator==(const DeviceStatus&) const = default;
};

// What the front end shows of the cloud account.
struct CloudStatus {
  bool signedIn = false;
  std::optional<std::string> email;
  std::vector<DeviceStatus> devices;
  std::string thisDevice;
  bool syncing = false;
  std::optional<int64_t> lastSyncAt;
  std::optional<std::string> lastError;
  bool pending = false;  // computed when a snapshot is taken
  bool operator==(const CloudStatus&) const = default;
};

struct CloudState {
  std::shared_ptr<cloudsync::Client> client;
  std::mutex wake_mutex;
  std::shared_ptr<common::Channel<bool>> wake;  // absent until the cloud thread made it
  std::mutex status_mutex;
  CloudStatus status;
};

struct PendingRecord {
  engine::history::LookupRecord record;
  common::Instant since;
  // When it stopped being shown (the popup was hidden or shows something else); none while shown.
  std::optional<common::Instant> shown_until;
};

struct AppState {
  std::shared_ptr<engine::Engine> engine;
  EventSink callback;
  std::mutex settings_mutex;
  Settings settings;
  std::filesystem::path data_dir;
  std::mutex popup_frame_mutex;
  PopupFrame popup_frame;
  int32_t last_point_x = 0, last_point_y = 0;  // events thread only
  std::mutex update_mutex;
  std::optional<UpdateInfo> pending_update;
  std::shared_ptr<engine::history::History> history;
  std::mutex pending_record_mutex;
  std::optional<PendingRecord> pending_record;
  std::mutex frontmost_mutex;
  std::string frontmost;
  CloudState cloud;
  std::atomic<bool> popup_visible{false};
  std::atomic<bool> searching{false};
  std::atomic<bool> enabled{true};

  // The input hook's handle (absent in tests that run without one).
  std::shared_ptr<hook::HookHandle> hook;
  // Serialises the methods that change settings, so the file, the hook and the record agree.
  std::mutex settings_write_mutex;
  // Time for the pending-record rule and wall-clock stamps.
  std::shared_ptr<common::Clock> clock = common::system_clock();
  // Set by the first shipped-import progress report of this start.
  std::atomic<bool> shipped_notice_sent{false};
  // Set while the dictionaries thread brings the shipped dictionaries in line (see road_records).
  std::atomic<bool> importing_shipped{false};
  // Set when the dictionaries thread has brought the shipped dictionaries in line.
  std::mutex ready_mutex;
  std::condition_variable ready_cv;
  bool dictionaries_ready = false;

  // What kept settings.json from being used at start; set before the state is shared, then only
  // read.
  std::optional<SettingsProblem> settings_problem;
  // The application itself started the engine (not a command-line mode): its capture helper loads
  // text recognition in the background once quiet (see events_loop). Fixed at start.
  bool preload_recognition = false;

  Settings settings_copy();
  // Writes the record to settings.json in the data folder (`save_settings`), unless the file found
  // at start is still there unused: then the save is refused with an error naming it, so the
  // user's own settings are never replaced by the defaults they were never loaded into.
  common::Result<void> store_settings(const Settings& settings) const;
};

// The process-wide state, or nullptr before a successful start. Acquire ordering.
AppState* app_state();
// Stores the state once; false when one was stored before (the argument is then dropped).
bool set_app_state(std::unique_ptr<AppState> state);

// Writes the payload compactly and hands name and JSON to the callback on this thread.
void emit_event(AppState& app, std::string_view name, const common::Json& payload);

// A file of the resources folder (share/kivomar beside bin/) when it exists there, else the name in
// the executable's own folder.
std::filesystem::path bundled_file(std::string_view name);

// Wall-clock Unix seconds of the state's clock, 0 before 1970.
int64_t now_unix(const AppState& app);

// Inclusive on all four sides.
bool point_in_popup(AppState& app, int32_t x, int32_t y);
// Whether an entry of excludedApps names a program that goes by `name` (one of its names: window
// class, window instance, executable): the same text, ASCII case ignored, or the name without an
// edition after a hyphen ("firefox" names "firefox-esr", "libreoffice" names "libreoffice-writer").
bool excluded_entry_names(std::string_view entry, std::string_view name);
// An entry of excludedApps names the frontmost application: `frontmost` holds its names, one per
// line (the front end tells them all, see kv_set_frontmost).
bool frontmost_is_excluded(AppState& app);
bool popup_windowed(AppState& app);
// Turning lookups off hides a visible popup, unless it is a window.
void apply_disabled(AppState& app);

// Progress of the shipped-dictionary import: one "notify" per start, then "import-progress" and
// "tooltip" on every call.
void shipped_import_progress(AppState& app, const std::string& title, uint32_t done, uint32_t total);
// Progress of a user's archive import.
void import_progress(AppState& app, uint32_t done, uint32_t total);

// The dictionaries thread's end: the shipped dictionaries are in place (or failed and logged).
void mark_dictionaries_ready(AppState& app);
// Waits at most `timeout` (on the state's clock) for that; true when it happened.
bool wait_dictionaries_ready(AppState& app, common::Duration timeout);

// The number of journalled AI changes, or none when the history cannot tell.
std::optional<int64_t> mcp_change_count(engine::history::History* history);

// At most 44 characters, else the first 44 and "…".
std::string clip_tip_line(std::string_view text);

// The application's version text.
inline constexpr std::string_view kAppVersion = "1.0.103";

}  // namespace core
