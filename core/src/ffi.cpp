// The exported functions and the start-up sequence of the engine side.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "common/log.h"
#include "common/system.h"
#include "common/text.h"
#include "core/app.h"
#include "core/cloud.h"
#include "core/dispatch.h"
#include "core/kv.h"
#include "core/recording.h"
#include "core/startup.h"
#include "core/threads.h"
#include "core/update.h"
#include "engine/engine.h"
#include "engine/history/history.h"
#include "engine/history/review.h"
#include "engine/history/sync_store.h"
#include "hook/hook.h"
#include "sync/client.h"
#include "sync/http.h"
#include "sync/session_file.h"

namespace fs = std::filesystem;

namespace core {

common::Result<fs::path> instance_lock_path() {
  auto runtime = KV_TRY(common::runtime_dir());
  return runtime / std::string(kLockFileName);
}

LockResult take_instance_lock(const fs::path& path) {
  // Opened without blocking: a named pipe in the lock's place (with nobody reading it) fails to
  // open instead of holding the start up, and anything but a regular file is not taken as a lock.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0) return LockResult::Unavailable;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return LockResult::Unavailable;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return LockResult::Taken;  // fd stays open: the lock lives with it
  const int e = errno;
  ::close(fd);
  return e == EWOULDBLOCK ? LockResult::HeldElsewhere : LockResult::Unavailable;
}

std::string read_or_create_device_id(const fs::path& data_dir) {
  constexpr std::string_view kLog = "kivomar_mac::ffi";
  const fs::path file = data_dir / "device.id";
  if (auto text = common::read_small_file(file, kDeviceIdMaxBytes)) {
    const std::string_view given = common::trim_whitespace(*text);
    // The id names this installation in every review entry it sends, so it follows the rule for
    // keys, or every other installation leaves those entries out: an id the rule changes is kept
    // as the rule leaves it, one it refuses (too long, or nothing left) is replaced.
    auto id = engine::sync_store::recordable_key("device", given);
    if (id && !id->empty()) {
      if (*id != given) {
        common::log::info(kLog, "device.id cleaned by the rule for keys: now {}", *id);
        (void)common::write_file_atomic(file, *id);  // unwritten, it is cleaned again at the next start
      }
      return std::move(*id);
    }
    if (!given.empty())
      common::log::warn(kLog, "device.id replaced by a new id: {}",
                        id ? std::string("the rule for keys leaves nothing of it") : common::error_text(id.error()));
  }
  std::string id = engine::review::new_id();
  (void)common::write_file_atomic(file, id);  // a write error only means a new id next time
  return id;
}

std::string computer_name() {
  char buf[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buf, sizeof buf - 1) == 0) {
    std::string name(common::trim_whitespace(common::sanitize_utf8(buf)));
    if (!name.empty()) return name;
  }
  return "Linux";
}

namespace {

constexpr std::string_view kFfiTarget = "kivomar_mac::ffi";

// The cloud client's API base: KIVOMAR_API_BASE when set and not empty, else the built-in or
// KIVOMAR_API base; trailing slashes removed.
std::string cloud_base() {
  const char* env = std::getenv("KIVOMAR_API_BASE");
  std::string base = (env && *env && common::is_valid_utf8(env)) ? std::string(env) : cloudsync::base_url();
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

common::Result<int32_t> start(KvEventCallback callback, SettingsUse settings_use, bool application) {
  // An update renames the running executable to "<executable>.old" before it puts the new one in
  // its place; the first start after it removes that old copy (a missing one is no error).
  {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
      fs::path old = exe;
      old += ".old";
      fs::remove(old, ec);
    }
  }
  auto app = std::make_unique<AppState>();
  app->preload_recognition = application;
  if (callback) {
    app->callback = [callback](std::string_view name, std::string_view json) {
      callback(name.data(), name.size(), json.data(), json.size());
    };
  }
  app->data_dir = KV_TRY(common::data_dir());
  {
    std::error_code ec;
    fs::create_directories(app->data_dir, ec);
    if (ec) return common::fail(common::Error::os(ec.value()).context(fmt::format("creating {}", app->data_dir.string())));
  }
  {
    SettingsAtStart loaded = load_settings_at_start(app->data_dir, now_unix(*app), read_settings_text, settings_use);
    app->settings = std::move(loaded.settings);
    app->settings_problem = std::move(loaded.problem);
  }

  app->engine = KV_TRY(engine::Engine::open(app->data_dir / "kivomar.db", bundled_file("en-dict.db")));

  if (auto history = engine::history::History::open(app->data_dir / "history.db")) {
    app->history = std::move(*history);
  } else {
    common::log::warn("kivomar_mac::app", "history unavailable: {}", common::error_text(history.error()));
  }

  auto events = std::make_shared<hook::EventChannel>();
  auto trigger = hook::Trigger::parse(app->settings.triggerKey).value_or(hook::kDefaultTrigger);
  auto handle = KV_TRY(hook::start(events, trigger));
  handle.set_hold_scan(app->settings.holdScan);
  app->hook = std::make_shared<hook::HookHandle>(handle);

  const std::string device_id = read_or_create_device_id(app->data_dir);
  cloudsync::ClientConfig config;
  config.base = cloud_base();
  cloudsync::AgentOptions agent;
  agent.connect_timeout = std::chrono::seconds(10);
  agent.timeout = std::chrono::seconds(60);
  agent.user_agent = cloudsync::user_agent("linux");
  config.agent = cloudsync::make_curl_agent(agent);
  config.store = std::make_unique<cloudsync::SessionFile>(app->data_dir / "account.json");
  config.device = cloudsync::Device{device_id, computer_name(), "linux"};
  if (auto client = cloudsync::Client::create(std::move(config))) {
    app->cloud.client = std::move(*client);
  } else {
    // A refused API base (for example plain http to a remote host) leaves the account features
    // off rather than sending tokens in the clear.
    common::log::error("kivomar_mac::app", "cloud account unavailable: {}", common::error_text(client.error()));
  }
  app->cloud.status.thisDevice = device_id;
  if (app->cloud.client) {
    if (auto user = app->cloud.client->signed_in()) {
      app->cloud.status.signedIn = true;
      app->cloud.status.email = user->email;
    }
  }

  AppState* state = app.get();
  if (!set_app_state(std::move(app))) return common::fail("already started");
  KV_TRYV(start_worker_threads(*state, events));
  spawn_update_check(*state);
  return 0;
}

char* reply_text(const std::string& text) {
  // A reply that would hold a zero byte cannot be a C string: the empty text stands for it.
  const bool has_nul = text.find('\0') != std::string::npos;
  const std::string& out = has_nul ? std::string() : text;
  char* buf = static_cast<char*>(std::malloc(out.size() + 1));
  if (!buf) return nullptr;
  std::memcpy(buf, out.data(), out.size());
  buf[out.size()] = '\0';
  return buf;
}

std::string_view utf8_or_empty(const char* p, size_t n) {
  if (!p || n == 0) return {};
  std::string_view s(p, n);
  return common::is_valid_utf8(s) ? s : std::string_view();
}

int32_t start_once(KvEventCallback callback, SettingsUse settings_use, bool application = false) {
  try {
    // A helper that exits must never kill the application through a write to its pipe.
    ::signal(SIGPIPE, SIG_IGN);
    common::log::init();
    if (auto lock = core::instance_lock_path()) {
      if (core::take_instance_lock(*lock) == core::LockResult::HeldElsewhere) return 1;
    }
    if (core::app_state()) return 0;
    auto r = core::start(callback, settings_use, application);
    if (!r) {
      common::log::error(core::kFfiTarget, "start failed: {}", common::error_text(r.error()));
      return 2;
    }
    return *r;
  } catch (const std::exception& e) {
    common::log::error(core::kFfiTarget, "start failed: {}", e.what());
    return 2;
  } catch (...) {
    return 2;
  }
}

}  // namespace
}  // namespace core

extern "C" {

int32_t kv_start(KvEventCallback callback) { return core::start_once(callback, core::SettingsUse::Owned); }

int32_t kv_start_read_only(KvEventCallback callback) { return core::start_once(callback, core::SettingsUse::LookOnly); }

int32_t kv_start_application(KvEventCallback callback) {
  return core::start_once(callback, core::SettingsUse::Owned, true);
}

char* kv_call(const char* method, size_t method_len, const char* args, size_t args_len) {
  try {
    const std::string_view name = core::utf8_or_empty(method, method_len);
    auto parsed = common::parse_json_value(core::utf8_or_empty(args, args_len));
    const common::Json value = parsed ? std::move(*parsed) : common::Json(nullptr);
    core::AppState* app = core::app_state();
    common::Json envelope;
    if (!app) {
      envelope["err"] = "Kivomar 尚未啟動";
    } else {
      auto out = core::dispatch_method(*app, name, value);
      if (out)
        envelope["ok"] = std::move(*out);
      else
        envelope["err"] = std::move(out.error());
    }
    return core::reply_text(common::write_json(envelope));
  } catch (const std::exception& e) {
    return core::reply_text(common::write_json(common::Json{{"err", e.what()}}));
  } catch (...) {
    return core::reply_text("{\"err\":\"internal error\"}");
  }
}

void kv_free(char* reply) { std::free(reply); }

uint8_t* kv_english_audio(const char* word, size_t word_len, size_t* out_len) {
  if (out_len) *out_len = 0;
  try {
    core::AppState* app = core::app_state();
    if (!app || !app->engine || !out_len) return nullptr;
    auto rec = app->engine->english_recording(core::utf8_or_empty(word, word_len));
    if (!rec || !*rec || (*rec)->empty()) return nullptr;
    const auto& bytes = **rec;
    auto* buf = static_cast<uint8_t*>(std::malloc(bytes.size()));
    if (!buf) return nullptr;
    std::memcpy(buf, bytes.data(), bytes.size());
    *out_len = bytes.size();
    return buf;
  } catch (...) {
    return nullptr;
  }
}

void kv_free_bytes(uint8_t* bytes, size_t len) {
  if (bytes && len) std::free(bytes);
}

void kv_popup_hidden(void) {
  if (core::AppState* app = core::app_state()) {
    app->popup_visible.store(false);
    app->searching.store(false);
    try {
      core::end_pending_display(*app);
    } catch (...) {
    }
  }
}

void kv_set_frontmost(const char* identifier, size_t len) {
  try {
    core::AppState* app = core::app_state();
    if (!app) return;
    std::string lower = common::to_lower(core::utf8_or_empty(identifier, len));
    std::lock_guard g(app->frontmost_mutex);
    app->frontmost = std::move(lower);
  } catch (...) {
  }
}

void kv_set_popup_frame(double x, double y, double width, double height) {
  if (core::AppState* app = core::app_state()) {
    std::lock_guard g(app->popup_frame_mutex);
    app->popup_frame = core::PopupFrame{x, y, width, height};
  }
}

char* kv_instance_lock_path(void) {
  try {
    auto lock = core::instance_lock_path();
    return lock ? core::reply_text(lock->string()) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

int32_t kv_wait_dictionaries(uint32_t timeout_ms) {
  try {
    core::AppState* app = core::app_state();
    if (!app) return 0;
    return core::wait_dictionaries_ready(*app, std::chrono::milliseconds(timeout_ms)) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
