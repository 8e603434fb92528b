// Crash consistency of settings.json: a child process saves the settings over and over and is
// killed with SIGKILL at a random moment. After every kill settings.json reads as a whole record,
// either the last one the child reported saved or the one it was saving.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "common/system.h"
#include "core/settings.h"
#include "crash/harness.h"
#include "support/yomitan_fixture.h"

namespace {

namespace fs = std::filesystem;
using crashtest::Reporter;

// Save number `n`: every save differs (popupWidth = n), and the text is large enough that a write
// takes a while.
core::Settings version(uint32_t n) {
  core::Settings s;
  s.popupWidth = n;
  s.theme = n % 2 ? "forest" : "ocean";
  for (uint32_t i = 0; i < 200; ++i) s.excludedApps.push_back("應用程式-" + std::to_string(n) + "-" + std::to_string(i));
  return s;
}

TEST(CrashSettings, SettingsFileIsTheOldOrTheNewRecordWhole) {
  std::mt19937_64 rng(crashtest::seed("settings save"));
  kvtest::TempDir dir;
  const fs::path data = dir.path() / "data";
  ASSERT_TRUE(core::save_settings(version(0), data));
  constexpr uint32_t kSaves = 12;

  uint32_t last = 0;  // the number in the file after the previous trial
  auto work = [&data](uint32_t first) {
    return [&data, first](Reporter& r) {
      r.line("ready");
      for (uint32_t n = first; n < first + kSaves; ++n) {
        auto saved = core::save_settings(version(n), data);
        if (!saved) r.fail(common::error_text(saved.error()));
        r.line("saved " + std::to_string(n));
      }
    };
  };

  const auto span = crashtest::calibrate(work(1));
  last = kSaves;
  int killed = 0;
  for (int trial = 0; trial < 20; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const uint32_t first = last + 1;
    const auto t = crashtest::run_child(work(first), crashtest::kill_point(rng, span));
    ASSERT_TRUE(t.error().empty()) << t.error();
    killed += t.killed;
    uint32_t reported = last;
    for (const auto& line : t.lines)
      if (line.rfind("saved ", 0) == 0) reported = static_cast<uint32_t>(std::stoul(line.substr(6)));

    auto text = common::read_file(data / "settings.json");
    ASSERT_TRUE(text) << common::error_text(text.error());
    auto settings = core::parse_settings_file(*text);
    ASSERT_TRUE(settings) << "settings.json is not a whole record: " << common::error_text(settings.error());
    // The last save reported, or the one under way at the kill.
    const uint32_t n = settings->popupWidth;
    EXPECT_TRUE(n == reported || (t.killed && n == reported + 1)) << "file holds save " << n << ", last reported " << reported;
    EXPECT_EQ(*settings, version(n)) << "file of save " << n << " is not that save's record";
    EXPECT_EQ(*text, core::settings_file_text(version(n)));
    last = n;
  }
  // A kill between writing the temporary file and the rename may leave that file behind; it is
  // never read.
  std::printf("[ crash    ] settings save: 20 trials, %d killed mid-run (uninterrupted run %lld us)\n", killed,
              (long long)span.count());
}

}  // namespace
