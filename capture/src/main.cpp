// kivomar-capture: answers capture requests on standard input with the text under a screen point,
// one JSON reply line per request line, until standard input closes.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <unistd.h>

#include "capture/accessibility.h"
#include "capture/atspi.h"
#include "capture/ocr.h"
#include "capture/protocol.h"
#include "common/log.h"
#include "common/system.h"
#include "src/x11.h"

// The recognizer runs its work on OpenMP threads, which on a busy machine spin and wait on each
// other far longer than one thread takes for a small strip. The OpenMP runtime reads its thread
// limit once, when it is loaded, before main; so the helper starts itself again with the limit
// set, unless the user set one. If that fails it simply goes on with the default.
static void limit_openmp_threads(char** argv) {
  if (std::getenv("OMP_THREAD_LIMIT")) return;
  ::setenv("OMP_THREAD_LIMIT", "1", 1);
  ::execv("/proc/self/exe", argv);
}

int main(int argc, char** argv) {
  // Writing to a closed pipe must fail with an error and end the loop, not kill the process.
  std::signal(SIGPIPE, SIG_IGN);
  if (argc > 1) {
    std::fputs("kivomar-capture takes no arguments; it answers JSON requests on standard input\n", stderr);
    return 2;
  }
  limit_openmp_threads(argv);
  try {
    common::log::init();
    // Everything a request needs is set up before the first one is read: the answer to the
    // application's first line (a ping) says that the helper is ready.
    using Clock = std::chrono::steady_clock;
    const auto since = [](Clock::time_point t) {
      return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
    };
    const auto start = Clock::now();
    auto backend = capture::make_atspi_backend();
    capture::AccessibilityReader accessibility(*backend);
    const auto accessibility_ms = since(start);
    auto grabber = capture::make_x11_grabber();
    auto recognizer = capture::make_tesseract_recognizer();
    const auto recognition_start = Clock::now();
    capture::preload_recognizer(*recognizer);
    common::log::debug("capture", "ready after {} ms: accessibility bus {} ms, text recognition {} ms", since(start),
                       accessibility_ms, since(recognition_start));
    capture::OcrReader ocr(*grabber, *recognizer, [] { return common::runtime_dir(); });

    capture::Readers readers;
    readers.word_at_point = [&](int32_t x, int32_t y) { return accessibility.word_at_point(x, y); };
    readers.ocr_at_point = [&](int32_t x, int32_t y) { return ocr.ocr_at_point(x, y); };
    // An X11 client may always read the screen's pixels.
    readers.screen_capture_allowed = [] { return true; };
    // The application that started the helper: its windows name it as their process (_NET_WM_PID).
    readers.own_window_at = [owner = ::getppid()](int32_t x, int32_t y) { return capture::x11::window_pid_at(x, y) == owner; };
    return capture::run_capture_loop(0, 1, readers);
  } catch (const std::exception& e) {
    common::log::error("capture", "kivomar-capture stopped: {}", e.what());
    return 1;
  }
}
