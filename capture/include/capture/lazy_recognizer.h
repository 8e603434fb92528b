// A text recogniser that is loaded when a recognition first needs it (or, when asked, in the
// background once the helper has been quiet a while), and let go again after a while without a
// recognition.
//
// Tesseract's Japanese and English models take some 80 MB and about a third of a second to load
// (seconds on a busy machine). Most lookups read accessible text and recognise nothing, and every
// `kivomar --call` starts a helper too, so the helper does not load them at its start: the first
// recognition loads the recogniser and waits for it, and once `idle` has passed without a
// recognition it is let go, the freed memory given back to the system, and the next recognition
// loads it again.
//
// Preloading: the application's own helper is asked (`preload_when_quiet`) to load the recogniser
// in the background once no request has come for a given time, so that the first recognition
// finds it loaded. That load runs on a thread named `kPreloadThreadName` at the lowest CPU priority
// (nice 19), so it takes little of the time the machine uses for anything else. (Not SCHED_IDLE: a
// process ends only once each of its threads has run again, and a SCHED_IDLE thread on a busy
// processor waits for that about twice as long as one at nice 19: seconds, which the helper then
// lingered after its client had gone or a kill.) A recogniser loaded so is let go like any other,
// `idle` after its load when no recognition used it. It is loaded in the background again only
// once a recognition (a capture over a picture) has shown that the user needs it, and only after
// the user is back: a recogniser let go for want of use is not loaded again before a request has
// come since, and then at the next quiet time.
//
// The background load is a load like any other to a recognition that comes while it runs: the
// recognition waits for it, and a request raises it to the priority of the request's thread (the
// user is waiting now). Where the system refuses that (an unprivileged process may not lower a
// nice value again unless its RLIMIT_NICE allows), the recognition loads for itself at normal
// priority, on the thread below, and whichever load ends first is kept, the other dropped when it
// ends.
//
// A load begun for a recognition runs on a thread of its own named `kLoadThreadName`. While either
// load thread lives, anyone may see from outside (the application's capture client does, in /proc)
// that the helper is loading its recogniser, not hanging.
//
// A load that fails (it throws, say `std::bad_alloc` under a memory limit, or returns an error)
// keeps nothing: the recognition waiting for it fails with an error whose outer message is
// `kRecognitionUnavailable`, and for `kLoadRetryHold` after the failure every recognition fails so
// at once, without a load: a load that failed under a memory limit would only fail again, each
// time after seconds of work. `hold_loads` holds loads off in the same way from outside (the
// application hands its own hold to a new helper). A recognition that throws fails with its error
// too, and the recogniser, whose state is unknown then, is let go.
//
// The client gone (`abandon`, once nobody reads the helper's replies): a recognition waiting for a
// load fails at once, and no load starts any more. Loads are never waited for by anyone else: the
// destructor does not wait for a load thread still running (it drops what that load brings), so
// a helper whose client has gone can end at once, even in the middle of a load that hangs.
//
// Threads: `recognize` is called from the helper's one request thread. A thread of the recogniser's
// own ("ocr-lifecycle") waits on the clock for the idle time and the quiet time; load threads hand
// their result over under the same mutex, which a recognition holds while it recognises, so the
// recogniser is never let go during a recognition. `note_request`, `abandon`, `hold_loads`,
// `loaded` and `loading` may be called from any thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "capture/ocr.h"
#include "common/clock.h"
#include "common/error.h"

namespace capture {

// How long the helper keeps its recogniser without a recognition.
inline constexpr common::Duration kRecognizerIdle = std::chrono::minutes(5);
// How long after a failed load every recognition fails without loading again.
inline constexpr common::Duration kLoadRetryHold = std::chrono::minutes(1);

// The name of the thread that loads the recogniser for a recognition that waits, alive only during
// that load. The application's capture client looks for a thread of this name or the next (it
// keeps its own copies of the names).
inline constexpr std::string_view kLoadThreadName = "ocr-load";
// The name of the thread of the background load.
inline constexpr std::string_view kPreloadThreadName = "ocr-preload";

class LazyRecognizer final : public Recognizer {
 public:
  using Load = std::function<common::Result<std::unique_ptr<Recognizer>>()>;
  // Runs the thread `tid` (the background load) at the calling thread's priority from now on;
  // false when the system refuses.
  using RaisePriority = std::function<bool(pid_t tid)>;

  // `raise`: by default the system's `setpriority` (tests may refuse it).
  LazyRecognizer(Load load, common::Duration idle, std::shared_ptr<common::Clock> clock, RaisePriority raise = {});
  // Never waits for a load still running.
  ~LazyRecognizer() override;
  LazyRecognizer(const LazyRecognizer&) = delete;
  LazyRecognizer& operator=(const LazyRecognizer&) = delete;

  // Loads the recogniser when it is not loaded (or waits for the load that runs), and recognises.
  common::Result<std::vector<OcrLine>> recognize(const std::filesystem::path& png, Point focus) override;

  // Loads the recogniser in the background once `quiet` has passed since the later of this call
  // and the last `note_request`, unless it is loaded (or a load runs) then; again later as said
  // above.
  void preload_when_quiet(common::Duration quiet);
  // A request came: the quiet time of the background load starts again, and a background load
  // that runs is raised to this thread's priority.
  void note_request();
  // For `duration` from now no load begins: recognitions that need one fail at once, with `why`.
  void hold_loads(common::Duration duration, common::Error why);
  // The client has gone: a recognition waiting for a load fails at once; no load starts any more.
  void abandon();
  // The same, for a thread that may outlive this object (the helper's watch on its output).
  std::function<void()> abandoner() const;

  // Whether the recogniser is loaded now.
  bool loaded() const;
  // Whether a load thread runs now.
  bool loading() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace capture
