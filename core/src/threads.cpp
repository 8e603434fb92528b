#include "core/threads.h"

#include <pthread.h>

#include <system_error>
#include <thread>

#include "common/log.h"
#include "core/cloud_thread.h"
#include "core/dictionaries_thread.h"
#include "core/events_loop.h"
#include "core/update.h"

namespace core {

common::Result<void> spawn_named(const std::string& name, std::function<void()> body) {
  try {
    std::thread t([name, body = std::move(body)] {
      // Linux thread names hold at most 15 bytes.
      (void)pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
      body();
    });
    t.detach();
    return {};
  } catch (const std::system_error& e) {
    return common::fail(common::Error::os(e.code().value()).context(fmt::format("starting thread {}", name)));
  }
}

common::Result<void> start_worker_threads(AppState& app, std::shared_ptr<hook::EventChannel> events) {
  // 1. "kivomar-events": the lookup road, owner of the capture client, fed by `events`.
  KV_TRYV(spawn_named("kivomar-events", [&app, events] { events_loop(app, events); }));
  // 2. "kivomar-dictionaries": the shipped dictionaries, once per start.
  KV_TRYV(spawn_named("kivomar-dicts", [&app] {
    import_bundled_dictionaries(app);
    mark_dictionaries_ready(app);
  }));
  // 3. "kivomar-history": one pass that fills in missing details of history words.
  KV_TRYV(spawn_named("kivomar-history", [&app] { history_backfill(app); }));
  // 4. "kivomar-cloud": account refresh and sync.
  KV_TRYV(spawn_named("kivomar-cloud", [&app] { cloud_run(app); }));
  return {};
}

void spawn_update_check(AppState& app) {
  // A failure to start the update thread only means no automatic checks.
  (void)spawn_named("kivomar-update", [&app] {
    update_check_loop(app, [](std::string_view url) { return check_update(url); },
                      [] { return app_state() != nullptr; });
  });
}

}  // namespace core
