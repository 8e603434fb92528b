// The application's first text recognition after a start, on a private Xvfb desktop with the AT-SPI
// bus: the real `kivomar` in a fresh home (no wizard, no guide), and the engine tests' Qt window
// showing 昨日パンを食べた。 as a picture, so that only text recognition reads it. Each XTest Shift
// tap over 食 (held 80 ms) is timed from the key's press, where the capture starts, to the popup's
// trace line of its answer, and to the one of the message that it waits for text recognition to
// load when that came first.
//
//   - after a quiet start: the application is started and left alone until its capture helper has
//     loaded text recognition in the background (at least 6 s after the helper's start), then
//     tapped once (the first recognition), then 5 times more (later ones);
//   - at once: the application is started and tapped as soon as its helper runs, so the first
//     recognition loads text recognition itself (what every first recognition paid before the
//     background load);
//   - busy: after a quiet start (12 s) with the application on one CPU shared with three busy
//     loops, where a load at the lowest priority hardly runs: the first tap must still be answered.
// Three rounds of each; medians.
//
// Prints "name: value" lines:
//   app_first_recognition_after_quiet_start_ms     press → popup trace, first tap after a quiet start
//   app_later_recognition_ms_p50                    the taps after it
//   app_first_after_quiet_start_vs_later_ratio
//   app_first_recognition_at_start_ms               first tap right after the start
//   app_first_at_start_vs_later_ratio / app_first_at_start_vs_after_quiet_start_ratio
//   app_quiet_start_wait_ms_p50                     the helper's start to the quiet start's tap
//   app_first_at_start_loading_notices / _notice_ms  taps at once that said first that recognition
//                                                    loads, and press → that message
//   app_busy_first_recognition_ms / _max_ms / app_busy_later_recognition_ms_p50 /
//   app_busy_first_vs_later_ratio / app_busy_first_loading_notices / _notice_ms
//
// KIVOMAR_BENCH_APP names another build's kivomar to measure (with the helper beside it).
// Re-runs itself inside scripts/test-session --desktop when started outside a desktop session of
// its own.
#include <dirent.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app_bench.h"
#include "app_session.h"
#include "stats.h"

using namespace std::chrono_literals;
using kivomar::e2e::Child;

namespace {

constexpr int kRounds = 3;
constexpr int kLater = 5;
constexpr int kBusyLoops = 3;

int fail(const std::string& why, Child* app = nullptr) { return bench::fail_with_transcript("app_recognition_bench", why, app); }

// A field of /proc/<pid>/stat after the command's closing parenthesis (0: the state).
std::string statField(pid_t pid, int index) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return {};
  std::string rest = text.substr(close + 2);
  for (int i = 0; i < index; ++i) {
    const size_t space = rest.find(' ');
    if (space == std::string::npos) return {};
    rest = rest.substr(space + 1);
  }
  return rest.substr(0, rest.find(' '));
}

// The application's capture helper (a child named kivomar-capture), or 0.
pid_t helperOf(pid_t app) {
  std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
  if (!proc) return 0;
  while (dirent* e = readdir(proc.get())) {
    const pid_t pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name == "kivomar-capture" && statField(pid, 1) == std::to_string(app)) return pid;
  }
  return 0;
}

std::set<std::string> threadNames(pid_t pid) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names.insert(name);
  }
  return names;
}

// Waits until the application's helper runs; its pid and the moment it was seen.
std::optional<std::pair<pid_t, int64_t>> awaitHelper(Child& app) {
  const int64_t until = kivomar::e2e::nowNs() + 60'000'000'000;
  while (kivomar::e2e::nowNs() < until) {
    if (const pid_t helper = helperOf(app.pid())) return std::make_pair(helper, kivomar::e2e::nowNs());
    std::this_thread::sleep_for(5ms);
  }
  return std::nullopt;
}

struct Bench {
  kivomar::e2e::Desktop& desktop;
  std::map<std::string, std::string> env;
  int x = 0, y = 0;

  // The message that the tap waits for text recognition to load, when it showed: its press → its
  // trace (ms); set by `tap`.
  std::optional<double> notice;

  // One tap over 食: its press → the popup's trace of its answer (ms), or none (after a message on
  // stderr).
  std::optional<double> tap(Child& app) {
    desktop.move(x, y);
    std::this_thread::sleep_for(200ms);
    // The capture starts at the key's press; the tap (its release) shows what it found.
    const int64_t pressed = kivomar::e2e::nowNs();
    desktop.key("Shift_L", true);
    std::this_thread::sleep_for(80ms);
    desktop.key("Shift_L", false);
    notice.reset();
    auto line = app.waitFor(
        [&](const Child::Line& l) {
          if (kivomar::e2e::popupAnswerTrace(l.text)) return true;
          if (kivomar::e2e::popupTrace(l.text) && !notice) notice = double(l.ns - pressed) / 1e6;
          return false;
        },
        90s);
    if (!line) {
      fail("a tap without a popup", &app);
      return std::nullopt;
    }
    const auto trace = kivomar::e2e::popupTrace(line->text);
    if (trace->kind != "terms") {
      fail("a tap that found no entry: " + line->text, &app);
      return std::nullopt;
    }
    const double ms = double(line->ns - pressed) / 1e6;
    desktop.click(1200, 760);
    std::this_thread::sleep_for(300ms);
    return ms;
  }

  std::unique_ptr<Child> start(const std::vector<std::string>& prefix = {}) {
    std::vector<std::string> argv = prefix;
    argv.push_back(program);
    return std::make_unique<Child>(argv, env);
  }

  std::string program;
};

}  // namespace

int main(int, char** argv) {
  if (!bench::in_desktop_session(DESKTOP_SESSION, argv)) return fail("cannot start the desktop session");
  kivomar::e2e::Desktop desktop;
  if (!desktop.ok()) return fail("no X display");

  kivomar::e2e::AppHome home(KIVOMAR_RESOURCES_DIR);
  Bench bench{desktop, home.env()};
  const char* other = std::getenv("KIVOMAR_BENCH_APP");
  bench.program = other && *other ? other : KIVOMAR_BIN;
  // No wizard and no guide over the picture.
  const std::filesystem::path data = home.root / "home/.local/share/app.kivomar.desktop";
  std::filesystem::create_directories(data);
  std::ofstream(data / "settings.json") << R"({"themeChosen":true,"showWelcome":false})";
  {
    // The first start imports the dictionaries; the starts measured find them in place.
    Child first({bench.program}, bench.env);
    if (!first.waitFor([](const Child::Line& l) { return l.text.find("bundled dictionaries imported") != std::string::npos; },
                       600s)) {
      return fail("the dictionaries were not imported", &first);
    }
    first.stop();
  }

  Child window({ROAD_WINDOW, "--picture"},
               {{"QT_ACCESSIBILITY", "1"}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}, {"QT_QPA_PLATFORM", "xcb"}});
  auto shown = window.waitFor([](const Child::Line& l) { return l.text.find("\"target\"") != std::string::npos; }, 30s);
  if (!shown) return fail("the picture window showed nothing");
  const QJsonObject target =
      QJsonDocument::fromJson(QByteArray::fromStdString(shown->text)).object().value("target").toObject();
  bench.x = target.value("x").toInt();
  bench.y = target.value("y").toInt();
  std::this_thread::sleep_for(1s);

  std::vector<double> quietFirst, later, atStart, atStartNotice, quietWait;
  for (int round = 0; round < kRounds; ++round) {
    {
      auto app = bench.start();
      auto helper = awaitHelper(*app);
      if (!helper) return fail("no capture helper", app.get());
      // Quiet until the background load has run: it begins 5 s after the helper's start.
      std::this_thread::sleep_for(6s);
      const int64_t until = kivomar::e2e::nowNs() + 120'000'000'000;
      while (threadNames(helper->first).count("ocr-preload") && kivomar::e2e::nowNs() < until) {
        std::this_thread::sleep_for(50ms);
      }
      quietWait.push_back(double(kivomar::e2e::nowNs() - helper->second) / 1e6);
      auto first = bench.tap(*app);
      if (!first) return 1;
      quietFirst.push_back(*first);
      for (int i = 0; i < kLater; ++i) {
        auto again = bench.tap(*app);
        if (!again) return 1;
        later.push_back(*again);
      }
      app->stop();
    }
    {
      auto app = bench.start();
      if (!awaitHelper(*app)) return fail("no capture helper", app.get());
      auto first = bench.tap(*app);
      if (!first) return 1;
      atStart.push_back(*first);
      if (bench.notice) atStartNotice.push_back(*bench.notice);
      app->stop();
    }
  }
  const double laterMs = bench::median(later);
  std::printf("app_first_recognition_after_quiet_start_ms: %.1f\n", bench::median(quietFirst));
  std::printf("app_later_recognition_ms_p50: %.1f\n", laterMs);
  std::printf("app_first_after_quiet_start_vs_later_ratio: %.2f\n", bench::median(quietFirst) / laterMs);
  std::printf("app_first_recognition_at_start_ms: %.1f\n", bench::median(atStart));
  std::printf("app_first_at_start_vs_later_ratio: %.2f\n", bench::median(atStart) / laterMs);
  std::printf("app_first_at_start_vs_after_quiet_start_ratio: %.2f\n", bench::median(atStart) / bench::median(quietFirst));
  std::printf("app_quiet_start_wait_ms_p50: %.1f\n", bench::median(quietWait));
  // How many of the taps at once said first that text recognition was loading, and how soon.
  std::printf("app_first_at_start_loading_notices: %zu of %zu\n", atStartNotice.size(), atStart.size());
  if (!atStartNotice.empty()) std::printf("app_first_at_start_loading_notice_ms: %.1f\n", bench::median(atStartNotice));
  std::fflush(stdout);

  // Busy: the application (and so its helper) on one CPU with busy loops, started afresh each
  // round and left quiet for 12 s, so that its background load, at the lowest priority, has hardly
  // run when the first tap comes.
  const std::string cpu = std::to_string(sysconf(_SC_NPROCESSORS_ONLN) - 1);
  std::vector<std::unique_ptr<Child>> loops;
  for (int i = 0; i < kBusyLoops; ++i) {
    loops.push_back(std::make_unique<Child>(std::vector<std::string>{"/usr/bin/taskset", "-c", cpu, "/bin/sh", "-c", "while :; do :; done"}));
  }
  std::vector<double> busyFirst, busyNotice, busyLater;
  for (int round = 0; round < kRounds; ++round) {
    auto app = bench.start({"/usr/bin/taskset", "-c", cpu});
    if (!awaitHelper(*app)) return fail("no capture helper (busy)", app.get());
    std::this_thread::sleep_for(12s);
    auto first = bench.tap(*app);
    if (!first) return 1;
    busyFirst.push_back(*first);
    if (bench.notice) busyNotice.push_back(*bench.notice);
    for (int i = 0; i < kLater; ++i) {
      auto again = bench.tap(*app);
      if (!again) return 1;
      busyLater.push_back(*again);
    }
    app->stop();
  }
  loops.clear();
  std::printf("app_busy_first_recognition_ms: %.1f\n", bench::median(busyFirst));
  std::printf("app_busy_first_recognition_max_ms: %.1f\n", *std::max_element(busyFirst.begin(), busyFirst.end()));
  std::printf("app_busy_later_recognition_ms_p50: %.1f\n", bench::median(busyLater));
  std::printf("app_busy_first_vs_later_ratio: %.2f\n", bench::median(busyFirst) / bench::median(busyLater));
  std::printf("app_busy_first_loading_notices: %zu of %zu\n", busyNotice.size(), busyFirst.size());
  if (!busyNotice.empty()) std::printf("app_busy_first_loading_notice_ms: %.1f\n", bench::median(busyNotice));
  return 0;
}
