// The whole application on the accessibility road, on a private Xvfb desktop with the AT-SPI bus:
// the real `kivomar`, started with no arguments in a fresh home with the shipped dictionaries, and
// the engine tests' Qt window showing 昨日パンを食べた。. After the first start's import, 20 XTest Shift
// taps over 食 are timed from the key's release to the moment the popup's pixels are on the screen
// (a strip of its tool bar, read from the screen until it matches the popup's); the popup is hidden
// between taps by a click elsewhere. Then the application's resident memory is read, and the
// application is started again a few times in the same home, each time until its first window.
//
// Prints "name: value" lines:
//   app_tap_release_to_popup_ms_p50 / _max   release of the tap → the popup's pixels on the screen
//   app_tap_release_to_trace_ms_p50           release of the tap → the popup's trace line
//   app_capture_ms_p50 / app_lookup_ms_p50    the engine's capture and lookup, from the trace
//   app_popup_ui_ms_p50                       the popup's own share (event to drawn), from the trace
//   app_rss_mb                                resident memory after the taps
//   app_rss_peak_mb                           the highest resident memory of the run (VmHWM)
//   app_start_to_window_ms_p50 / _max         the application started again in that home (5
//                                             times): its start to its first window on the screen
// The point is first read by the capture helper directly, to make sure that the road measured is
// the accessibility one (AT-SPI, not text recognition).
//
// Re-runs itself inside scripts/test-session --desktop when started outside a desktop session of
// its own.
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app_bench.h"
#include "app_session.h"
#include "stats.h"

using namespace std::chrono_literals;
using kivomar::e2e::Child;

namespace {

constexpr int kTaps = 20;
constexpr int kStarts = 5;

// A line "Name:   123 kB" of /proc/<pid>/status, in megabytes; -1 when missing.
double statusMegabytes(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(name + ":", 0) == 0) return std::stod(line.substr(name.size() + 1)) / 1024.0;
  }
  return -1;
}

using bench::median;

int fail(const std::string& why, Child* app = nullptr) { return bench::fail_with_transcript("app_road_bench", why, app); }

}  // namespace

int main(int argc, char** argv) {
  if (!bench::in_desktop_session(DESKTOP_SESSION, argv)) return fail("cannot start the desktop session");
  (void)argc;
  kivomar::e2e::Desktop desktop;
  if (!desktop.ok()) return fail("no X display");

  // A fresh home; the shipped resources as they are.
  kivomar::e2e::AppHome home(KIVOMAR_RESOURCES_DIR);
  auto env = home.env();
  env["KIVOMAR_RESOURCES"] = KIVOMAR_RESOURCES_DIR;
  Child app({KIVOMAR_BIN}, env);
  if (!app.waitFor([](const Child::Line& l) { return l.text.find("bundled dictionaries imported") != std::string::npos; },
                   600s)) {
    return fail("the shipped dictionaries were not imported", &app);
  }
  // The other program's window, on top of the first run's wizard.
  Child window({ROAD_WINDOW}, {{"QT_ACCESSIBILITY", "1"}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}, {"QT_QPA_PLATFORM", "xcb"}});
  auto shown = window.waitFor([](const Child::Line& l) { return l.text.find("\"target\"") != std::string::npos; }, 30s);
  if (!shown) return fail("the test window showed no text");
  const QJsonObject target =
      QJsonDocument::fromJson(QByteArray::fromStdString(shown->text)).object().value("target").toObject();
  const int x = target.value("x").toInt(), y = target.value("y").toInt();

  // The helper reads this point through AT-SPI.
  {
    Child helper({CAPTURE_BIN});
    helper.send("{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + ",\"ocrOnly\":false}");
    auto reply = helper.waitFor([](const Child::Line& l) { return !l.stderrLine; }, 30s);
    if (!reply || reply->text.find("\"source\":\"accessibility\"") == std::string::npos) {
      return fail("the helper does not read the test window through AT-SPI: " + (reply ? reply->text : std::string("no reply")));
    }
  }

  auto isTrace = [](const Child::Line& l) { return kivomar::e2e::popupTrace(l.text).has_value(); };
  // The first lookups warm the accessibility connection up.
  bool warm = false;
  for (int i = 0; i < 30 && !warm; ++i) {
    desktop.move(x, y);
    std::this_thread::sleep_for(150ms);
    desktop.tap("Shift_L");
    auto line = app.waitFor(isTrace, 8s);
    warm = line && kivomar::e2e::popupTrace(line->text)->kind == "terms";
    desktop.click(1200, 760);
    std::this_thread::sleep_for(300ms);
  }
  if (!warm) return fail("no popup of 食べた", &app);

  // Where the popup shows, and what a strip of its tool bar looks like on the screen.
  desktop.move(x, y);
  std::this_thread::sleep_for(150ms);
  desktop.tap("Shift_L");
  if (!app.waitFor(isTrace, 8s)) return fail("no popup", &app);
  std::this_thread::sleep_for(1s);
  QRect frame;
  for (const auto& w : desktop.windowsOf(app.pid())) {
    if (w.topLevel && w.frame.left() == x + 12) frame = w.frame;
  }
  if (frame.isNull()) return fail("no popup window beside the text", &app);
  const QRect strip(frame.left() + 4, frame.top() + 2, std::min(160, frame.width() - 8), 20);
  const QImage popupStrip = desktop.shot(strip);
  desktop.click(1200, 760);

  std::vector<double> latencies, traces, capture, lookup, ui;
  for (int i = 0; i < kTaps; ++i) {
    // Hidden: the strip shows what lies under the popup again.
    const auto hideBy = std::chrono::steady_clock::now() + 5s;
    while (desktop.shot(strip) == popupStrip) {
      if (std::chrono::steady_clock::now() > hideBy) return fail("the popup does not hide", &app);
      std::this_thread::sleep_for(5ms);
    }
    desktop.move(x, y);
    std::this_thread::sleep_for(200ms);
    const int64_t released = desktop.tap("Shift_L", 80ms);
    int64_t onScreen = 0;
    while (!onScreen) {
      if (desktop.shot(strip) == popupStrip) onScreen = kivomar::e2e::nowNs();
      if (kivomar::e2e::nowNs() - released > 8'000'000'000) return fail("a tap without the popup on the screen", &app);
    }
    auto line = app.waitFor(isTrace, 8s);
    if (!line) return fail("a tap without a popup trace", &app);
    const auto trace = kivomar::e2e::popupTrace(line->text);
    if (trace->kind != "terms") return fail("a tap that found no entry: " + line->text, &app);
    latencies.push_back(double(onScreen - released) / 1e6);
    traces.push_back(double(line->ns - released) / 1e6);
    capture.push_back(trace->captureMs);
    lookup.push_back(trace->lookupMs);
    ui.push_back(trace->uiMs);
    desktop.click(1200, 760);
    std::this_thread::sleep_for(300ms);
  }
  std::this_thread::sleep_for(1s);
  std::printf("app_tap_release_to_popup_ms_p50: %.1f\n", median(latencies));
  std::printf("app_tap_release_to_popup_ms_max: %.1f\n", *std::max_element(latencies.begin(), latencies.end()));
  std::printf("app_tap_release_to_trace_ms_p50: %.1f\n", median(traces));
  std::printf("app_capture_ms_p50: %.1f\n", median(capture));
  std::printf("app_lookup_ms_p50: %.1f\n", median(lookup));
  std::printf("app_popup_ui_ms_p50: %.1f\n", median(ui));
  std::printf("app_rss_mb: %.1f\n", statusMegabytes(app.pid(), "VmRSS"));
  std::printf("app_rss_peak_mb: %.1f\n", statusMegabytes(app.pid(), "VmHWM"));

  app.stop();
  std::vector<double> starts;
  for (int i = 0; i < kStarts; ++i) {
    const int64_t started = kivomar::e2e::nowNs();
    Child again({KIVOMAR_BIN}, env);
    int64_t shown = 0;
    while (!shown) {
      for (const auto& w : desktop.windowsOf(again.pid()))
        if (w.topLevel) shown = kivomar::e2e::nowNs();
      if (!shown && kivomar::e2e::nowNs() - started > 60'000'000'000) return fail("no window after a start", &again);
      if (!shown) std::this_thread::sleep_for(2ms);
    }
    starts.push_back(double(shown - started) / 1e6);
    again.stop();
  }
  std::printf("app_start_to_window_ms_p50: %.1f\n", median(starts));
  std::printf("app_start_to_window_ms_max: %.1f\n", *std::max_element(starts.begin(), starts.end()));
  return 0;
}
