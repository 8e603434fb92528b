// kivomar-capture: answers capture requests on standard input with the text under a screen point,
// one JSON reply line per request line, until standard input closes.
//
// Usage: kivomar-capture [--preload-after=SECONDS] [--hold-recognition=SECONDS]. With the first
// option (the application gives it to its own helper) text recognition is loaded in the
// background, at the lowest CPU priority, once no request has come for that many seconds; without
// it nothing is loaded until a request needs it. With the second (the application gives it to a
// helper it starts while it holds text recognition off, after a load that failed or ran out of
// time) no load begins for that many seconds: requests that need recognition are answered at once
// that it is unavailable.
#include <sys/prctl.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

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

struct Arguments {
  std::optional<std::chrono::seconds> preload_after;
  std::optional<std::chrono::seconds> hold_recognition;
};

// The options, each at most once, in any order, with 0 to 3600 seconds; an error for anything else.
static common::Result<Arguments> parse_arguments(int argc, char** argv) {
  Arguments out;
  const std::pair<std::string_view, std::optional<std::chrono::seconds>*> options[] = {
      {"--preload-after=", &out.preload_after}, {"--hold-recognition=", &out.hold_recognition}};
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    bool known = false;
    for (const auto& [name, value] : options) {
      if (!arg.starts_with(name) || *value) continue;
      const std::string_view number = arg.substr(name.size());
      int seconds = -1;
      auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), seconds);
      if (ec == std::errc() && end == number.data() + number.size() && seconds >= 0 && seconds <= 3600) {
        *value = std::chrono::seconds(seconds);
        known = true;
      }
      break;
    }
    if (!known) {
      return common::fail(
          "usage: kivomar-capture [--preload-after=SECONDS] [--hold-recognition=SECONDS]; it answers JSON requests on "
          "standard input");
    }
  }
  return out;
}

int main(int argc, char** argv) {
  // The process's own name in ps and top, also after the start again through /proc/self/exe
  // (which would name it "exe").
  ::prctl(PR_SET_NAME, "kivomar-capture");
  // Writing to a closed pipe must fail with an error and end the loop, not kill the process.
  std::signal(SIGPIPE, SIG_IGN);
  const auto arguments = parse_arguments(argc, argv);
  if (!arguments) {
    std::fprintf(stderr, "%s\n", common::error_text(arguments.error()).c_str());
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
    // fails (no language data, or no memory for it) fails that request, and the requests of the
    // next minute, at once. Asked for at the start, the recogniser is loaded in the background
    // once the helper has been quiet a while (the application's own helper), let go like any
    // other when unused, and loaded ahead again only after a recognition has been asked for.
    using Clock = std::chrono::steady_clock;
    const auto since = [](Clock::time_point t) {
      return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
    };
    const auto start = Clock::now();
    capture::LazyRecognizer recognizer(
        [since]() -> common::Result<std::unique_ptr<capture::Recognizer>> {
          const auto load_start = Clock::now();
          auto tesseract = capture::make_tesseract_recognizer();
          KV_TRYV(capture::preload_recognizer(*tesseract));
          common::log::debug("capture", "text recognition loaded in {} ms", since(load_start));
          return tesseract;
        },
        capture::kRecognizerIdle, common::system_clock());
    // Nobody left to read a reply (the client has gone, not only closed its end of the input),
    // no load is waited for any more: the helper answers what is left, which nobody reads, sees
    // the end of its input or a failed write, and ends. A client that has only closed the input
    // gets every reply to the requests it wrote before, as if it had kept the input open.
    if (!capture::watch_reader(1, recognizer.abandoner())) {
      common::log::warn("capture", "the helper will wait for a load after its client has gone");
    }
    if (arguments->hold_recognition) {
      recognizer.hold_loads(*arguments->hold_recognition,
                            common::Error::msg("held off by the application after a load that failed or ran out of time"));
    }
    if (arguments->preload_after) recognizer.preload_when_quiet(*arguments->preload_after);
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
    readers.on_request = [&] { recognizer.note_request(); };
    const int status = capture::run_capture_loop(0, 1, readers);
    // No load starts from here on; one still running is never waited for (it may hang, and nobody
    // wants its result now): the process ends without the destructors that would meet it.
    recognizer.abandon();
    if (recognizer.loading()) {
      std::fflush(nullptr);
      std::_Exit(status);
    }
    return status;
  } catch (const std::exception& e) {
    common::log::error("capture", "kivomar-capture stopped: {}", e.what());
    return 1;
  }
}
