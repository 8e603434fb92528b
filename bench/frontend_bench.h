// What the front end's benchmarks share: their statistics, and for those on the real engine a
// private data folder and the engine started there on the shipped dictionaries.
#pragma once

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "bridge/EngineCall.h"
#include "common/system.h"
#include "core/kv.h"

namespace frontend_bench {

// The value below which the share `p` (0 to 1) of `v` lies; `p` 0.5 is the median.
inline double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(std::min<double>(v.size() - 1, std::floor(p * static_cast<double>(v.size()))))];
}

inline double median(std::vector<double> v) { return percentile(std::move(v), 0.5); }

inline double msSince(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// Points the data, configuration and runtime folders at `home`, quiets the engine's log and picks
// the offscreen platform unless QT_QPA_PLATFORM names another. Before the application object.
inline void usePrivateHome(const QTemporaryDir& home) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
    setenv(var, home.path().toLocal8Bit().constData(), 1);
  }
  setenv("KIVOMAR_LOG", "error", 1);
}

// The data folder of a private home (`usePrivateHome`), made, for files written before the engine
// starts; none when it cannot be told.
inline std::optional<std::filesystem::path> privateDataFolder(const QTemporaryDir& home) {
  usePrivateHome(home);
  auto data = common::data_dir();
  if (!data) return std::nullopt;
  std::error_code ec;
  std::filesystem::create_directories(*data, ec);
  if (ec) return std::nullopt;
  return *data;
}

// Routes the front end's engine calls to the engine, starts it and waits for the shipped
// dictionaries (the first start imports them); false, with a message naming `bench`, if it fails.
inline bool startShippedEngine(const char* bench) {
  kivomar::setEngineFunctions(
      [](std::string_view method, std::string_view json) { return kv_call(method.data(), method.size(), json.data(), json.size()); },
      [](char* reply) { kv_free(reply); });
  if (kv_start(kivomar::engineEventCallback) != 0 || kv_wait_dictionaries(600'000) != 1) {
    std::fprintf(stderr, "%s: the engine did not start\n", bench);
    return false;
  }
  return true;
}

}  // namespace frontend_bench
