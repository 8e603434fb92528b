#include "support/test_app.h"

#include <thread>

#include "common/system.h"
#include "engine/history/history.h"

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TestApp::TestApp() : app(std::make_unique<core::AppState>()), clock(std::make_shared<common::ManualClock>()) {
  dir = std::filesystem::temp_directory_path() / ("kv-core-" + common::uuid_v4());
  std::filesystem::create_directories(dir);
  app->data_dir = dir;
  app->clock = clock;
  app->callback = [this](std::string_view name, std::string_view json) {
    std::lock_guard g(mutex_);
    events_.push_back(std::string(name) + " " + std::string(json));
  };
}

TestApp::~TestApp() {
  app.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

void TestApp::open_history() { app->history = *engine::history::History::open(dir / "history.db", clock); }

std::vector<std::string> TestApp::events() {
  std::lock_guard g(mutex_);
  return events_;
}

void TestApp::clear_events() {
  std::lock_guard g(mutex_);
  events_.clear();
}
