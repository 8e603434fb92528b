// An application state for tests: a manual clock, a temporary data folder and a recording event
// callback; the engine and the history are opened only when a test asks for them.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/app.h"

// Polls (in real time) until `done` holds, for at most `limit`: generous, since a loaded machine
// running a sanitizer build is slow and the wait ends as soon as `done` holds. Returns done().
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60));

struct TestApp {
  TestApp();
  ~TestApp();
  // Opens history.db in the data folder.
  void open_history();
  // "name payload" lines in the order emitted.
  std::vector<std::string> events();
  void clear_events();

  std::unique_ptr<core::AppState> app;
  std::shared_ptr<common::ManualClock> clock;
  std::filesystem::path dir;

 private:
  std::mutex mutex_;
  std::vector<std::string> events_;
};
