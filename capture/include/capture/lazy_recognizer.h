// A text recogniser that is loaded ahead of need or when a recognition first needs it, and let go
// again after a while without one.
//
// Tesseract's Japanese and English models take some 80 MB and about half a second to load (many
// seconds on a busy machine). Held for the helper's whole life, they weighed on every helper,
// although most lookups read accessible text and recognise nothing. `LazyRecognizer` loads the
// recogniser on its own thread when asked to (`load_ahead`: the helper does so at its start, so its
// first recognition finds it ready), or else for the recognition that needs it, which then waits
// for the load; once `idle` has passed without a recognition (counted from the load) it lets the
// recogniser go and gives the freed memory back to the system, and the next recognition loads it
// again.
//
// Threads: `recognize`, `load_ahead` and `wait_for_load` are called from the helper's one thread. A
// thread of the recogniser's own ("ocr-lifecycle") loads it ahead and waits on the clock for the
// idle time; both hold one mutex (the load ahead runs without it), so the recogniser is never let
// go during a recognition, nor loaded twice. The destructor stops that thread, after a load under
// way has ended.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "capture/ocr.h"
#include "common/clock.h"

namespace capture {

// How long the helper keeps its recogniser without a recognition.
inline constexpr common::Duration kRecognizerIdle = std::chrono::minutes(5);

class LazyRecognizer final : public Recognizer {
 public:
  using Load = std::function<std::unique_ptr<Recognizer>()>;

  LazyRecognizer(Load load, common::Duration idle, std::shared_ptr<common::Clock> clock);
  ~LazyRecognizer() override;
  LazyRecognizer(const LazyRecognizer&) = delete;
  LazyRecognizer& operator=(const LazyRecognizer&) = delete;

  // Waits for a load under way, loads the recogniser when it is not loaded, and recognises.
  common::Result<std::vector<OcrLine>> recognize(const std::filesystem::path& png, Point focus) override;

  // Starts loading the recogniser on the recogniser's thread and returns at once; nothing when it
  // is loaded or loading already (or the thread could not be started).
  void load_ahead();
  // Returns once no load asked for by `load_ahead` is pending or under way.
  void wait_for_load();

  // Whether the recogniser is loaded now.
  bool loaded() const;

 private:
  // The "ocr-lifecycle" thread: loads the recogniser when asked to, and lets it go once `idle_`
  // has passed since its load or its last use.
  void run();

  const Load load_;
  const common::Duration idle_;
  const std::shared_ptr<common::Clock> clock_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;  // a load asked for, begun or ended, a use, or the stop
  std::unique_ptr<Recognizer> recognizer_;
  common::Instant last_use_{};
  bool load_wanted_ = false;  // asked for by `load_ahead`, not yet begun
  bool loading_ = false;      // under way on the thread, without the mutex
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace capture
