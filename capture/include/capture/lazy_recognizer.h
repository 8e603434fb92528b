// A text recogniser that is loaded when a recognition first needs it, and let go again after a
// while without one.
//
// Tesseract's Japanese and English models take some 80 MB and about a third of a second to load
// (seconds on a busy machine). Most lookups read accessible text and recognise nothing, and every
// `kivomar --call` starts a helper too, so the helper does not load them at its start: the first
// recognition loads the recogniser and waits for it, and once `idle` has passed without a
// recognition it is let go, the freed memory given back to the system, and the next recognition
// loads it again.
//
// The load runs on a thread of its own named `kLoadThreadName`, which the recognition waits for:
// while that thread lives, anyone may see from outside (the application's capture client does, in
// /proc) that the helper is loading its recogniser, not hanging.
//
// A load that fails (it throws, say `std::bad_alloc` under a memory limit, or returns an error)
// keeps nothing: that recognition fails with an error whose outer message is
// `kRecognitionUnavailable`, and the next recognition tries to load again. A recognition that
// throws fails with its error too, and the recogniser, whose state is unknown then, is let go.
//
// Threads: `recognize` is called from the helper's one thread. A thread of the recogniser's own
// ("ocr-lifecycle") waits on the clock for the idle time; both hold one mutex, so the recogniser
// is never let go during a recognition (nor during its load). The destructor stops that thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "capture/ocr.h"
#include "common/clock.h"
#include "common/error.h"

namespace capture {

// How long the helper keeps its recogniser without a recognition.
inline constexpr common::Duration kRecognizerIdle = std::chrono::minutes(5);

// The name of the thread that loads the recogniser, alive only during the load. The application's
// capture client looks for a thread of this name (it keeps its own copy of the name).
inline constexpr std::string_view kLoadThreadName = "ocr-load";

class LazyRecognizer final : public Recognizer {
 public:
  using Load = std::function<common::Result<std::unique_ptr<Recognizer>>()>;

  LazyRecognizer(Load load, common::Duration idle, std::shared_ptr<common::Clock> clock);
  ~LazyRecognizer() override;
  LazyRecognizer(const LazyRecognizer&) = delete;
  LazyRecognizer& operator=(const LazyRecognizer&) = delete;

  // Loads the recogniser when it is not loaded, and recognises.
  common::Result<std::vector<OcrLine>> recognize(const std::filesystem::path& png, Point focus) override;

  // Whether the recogniser is loaded now.
  bool loaded() const;

 private:
  // Runs `load_` on the load thread and waits for it; an exception becomes an error.
  common::Result<std::unique_ptr<Recognizer>> load_on_own_thread();
  // The "ocr-lifecycle" thread: lets the recogniser go once `idle_` has passed since its last use.
  void run();
  // Drops the recogniser and gives its memory back to the system. Called with the mutex held.
  void let_go();

  const Load load_;
  const common::Duration idle_;
  const std::shared_ptr<common::Clock> clock_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;  // a load, a use, or the stop
  std::unique_ptr<Recognizer> recognizer_;
  common::Instant last_use_{};
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace capture
