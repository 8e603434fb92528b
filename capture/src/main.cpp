// kivomar-capture: answers capture requests on standard input with the text under a screen point,
// one JSON reply line per request line, until standard input closes.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include <sys/prctl.h>
#include <unistd.h>

#include "capture/accessibility.h"
#include "capture/atspi.h"
#include "capture/lazy_recognizer.h"
#include "capture/ocr.h"
#include "capture/protocol.h"
#include "common/error.h"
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
  // The process's own name in ps and top, also after the start again through /proc/self/exe
  // (which would name it "exe").
  ::prctl(PR_SET_NAME, "kivomar-capture");
  // Writing to a closed pipe must fail with an error and end the loop, not kill the process.
  std::signal(SIGPIPE, SIG_IGN);
  if (argc > 1) {
    std::fputs("kivomar-capture takes no arguments; it answers JSON requests on standard input\n", stderr);
    return 2;
  }
  limit_openmp_threads(argv);
  try {
    common::log::init();
    // The accessibility bus is connected before the first line is read, so the answer to the
    // application's first line (a ping) says that the helper is ready. Text recognition is loaded
    // only when a request first needs it, and that request waits for the load (on a thread whose
    // name tells the application that the helper is loading, not hanging); after five minutes
    // unused the recogniser is let go again. A helper that recognises nothing (most lookups read
    // accessible text; a `kivomar --call` starts one too) never holds its models. A load that
    // fails (no language data, or no memory for it) fails that request alone; the next request
    // that needs recognition tries again.
    using Clock = std::chrono::steady_clock;
    const auto since = [](Clock::time_point t) {
      return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
    };
    const auto start = Clock::now();
    capture::LazyRecognizer recognizer(
        [&]() -> common::Result<std::unique_ptr<capture::Recognizer>> {
          const auto load_start = Clock::now();
          auto tesseract = capture::make_tesseract_recognizer();
          KV_TRYV(capture::preload_recognizer(*tesseract));
          common::log::debug("capture", "text recognition loaded in {} ms", since(load_start));
          return tesseract;
        },
        capture::kRecognizerIdle, common::system_clock());
    auto backend = capture::make_atspi_backend();
    capture::AccessibilityReader accessibility(*backend);
    common::log::debug("capture", "accessibility bus connected after {} ms", since(start));
    auto grabber = capture::make_x11_grabber();
    // Recognition reads the window under the point only, never on into the window beside it.
    capture::OcrReader ocr(*grabber, recognizer, [] { return common::runtime_dir(); }, capture::x11::window_rect_at);

    capture::Readers readers;
    readers.word_at_point = [&](int32_t x, int32_t y) { return accessibility.word_at_point(x, y); };
    readers.ocr_at_point = [&](int32_t x, int32_t y) { return ocr.ocr_at_point(x, y); };
    // The application that started the helper: its windows name it as their process (_NET_WM_PID).
    readers.own_window_at = [owner = ::getppid()](int32_t x, int32_t y) { return capture::x11::window_pid_at(x, y) == owner; };
    return capture::run_capture_loop(0, 1, readers);
  } catch (const std::exception& e) {
    common::log::error("capture", "kivomar-capture stopped: {}", e.what());
    return 1;
  }
}
