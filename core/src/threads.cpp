#include "core/threads.h"

#include <pthread.h>

#include <system_error>
#include <thread>

#include "common/log.h"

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
  (void)app;
  (void)events;
  return {};
}

void spawn_update_check(AppState&) {}

}  // namespace core
