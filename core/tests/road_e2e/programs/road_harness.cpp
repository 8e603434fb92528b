// The lookup road without the front end, for the end-to-end test and the latency benchmark: an
// application state with an engine on a freshly imported dictionary and a history, the real X11
// input hook, the events loop and the real capture helper.
//
//   road_harness --capture <kivomar-capture> --data <folder> --archive <yomitan.zip>
//                [--reply-timeout-ms N]   (the capture client's reply deadline; default 1500)
//
// Standard output: "ready" once the hook has its grabs in place, then one line per engine event,
// "event <CLOCK_MONOTONIC nanoseconds> <name> <json>", and "ok" after each command.
// Standard input, one command per line: "trigger <key text>" (new trigger, answered once the hook
// applied it), "hidden" (the front end hid the popup). End of input ends the program.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/log.h"
#include "core/app.h"
#include "core/events_loop.h"
#include "core/lookup.h"
#include "engine/engine.h"
#include "engine/history/history.h"
#include "hook/hook.h"

namespace {

std::mutex out_mutex;

void say(const std::string& line) {
  std::lock_guard g(out_mutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "road_harness: %s\n", message.c_str());
  std::_Exit(2);
}

int64_t monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  common::log::init();
  std::string capture, data, archive;
  long reply_timeout_ms = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--capture") capture = argv[i + 1];
    else if (flag == "--data") data = argv[i + 1];
    else if (flag == "--archive") archive = argv[i + 1];
    else if (flag == "--reply-timeout-ms") reply_timeout_ms = std::strtol(argv[i + 1], nullptr, 10);
  }
  if (capture.empty() || data.empty() || archive.empty()) {
    die("usage: road_harness --capture <kivomar-capture> --data <folder> --archive <yomitan.zip>");
  }

  auto app = std::make_unique<core::AppState>();
  app->data_dir = data;
  auto engine = engine::Engine::open(app->data_dir / "kivomar.db", app->data_dir / "en-dict.db");
  if (!engine) die("engine: " + common::error_text(engine.error()));
  app->engine = *engine;
  if (auto imported = app->engine->import_dictionary(archive, nullptr); !imported) {
    die("import: " + common::error_text(imported.error()));
  }
  auto history = engine::history::History::open(app->data_dir / "history.db", app->clock);
  if (!history) die("history: " + common::error_text(history.error()));
  app->history = *history;
  app->callback = [](std::string_view name, std::string_view json) {
    say("event " + std::to_string(monotonic_ns()) + " " + std::string(name) + " " + std::string(json));
  };

  auto events = std::make_shared<hook::EventChannel>(app->clock);
  auto trigger = hook::Trigger::parse(app->settings.triggerKey).value_or(hook::kDefaultTrigger);
  auto handle = hook::start(events, trigger);
  if (!handle) die("hook: " + common::error_text(handle.error()));
  handle->set_hold_scan(app->settings.holdScan);
  if (!handle->wait_applied(std::chrono::seconds(10))) die("the hook did not connect to the display");
  app->hook = std::make_shared<hook::HookHandle>(*handle);

  core::AppState& state = *app;
  core::CaptureClientOptions options;
  options.helper = capture;
  if (reply_timeout_ms > 0) options.reply_timeout = std::chrono::milliseconds(reply_timeout_ms);
  std::thread([&state, events, options] {
    core::events_loop(state, events, std::make_unique<core::HelperCapturer>(options));
  }).detach();
  say("ready");

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.rfind("trigger ", 0) == 0) {
      auto parsed = hook::Trigger::parse(line.substr(8));
      if (!parsed) die("not a trigger: " + line.substr(8));
      handle->set_trigger(*parsed);
      if (!handle->wait_applied(std::chrono::seconds(10))) die("the hook did not apply the trigger");
      say("ok");
    } else if (line == "hidden") {
      state.popup_visible = false;
      state.searching = false;
      say("ok");
    }
  }
  // Threads are never joined (as in the application); the capture helper ends when its input
  // closes with this process.
  std::fflush(stdout);
  std::_Exit(0);
}
