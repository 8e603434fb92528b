// A text recogniser loaded when a recognition first needs it and let go again after a while
// without one.
//
// Tesseract's Japanese and English models take some 80 MB and about half a second to load (many
// seconds on a busy machine). Loaded at start, they were held by every helper, although most
// lookups read accessible text and recognise nothing. `LazyRecognizer` loads the recogniser for
// the first recognition, telling `loading` before (false) and after (true), so that the helper can
// tell its client that the wait is a start and not a slow answer; once `idle` has passed without a
// recognition it lets the recogniser go and gives the freed memory back to the system, and the
// next recognition loads it again.
//
// Threads: `recognize` is called from the helper's one thread. A thread of the recogniser's own
// ("ocr-release") waits on the clock for the idle time; both hold one mutex, so the recogniser is
// never let go during a recognition. The destructor stops that thread.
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
  // Called with false before a load and with true once it is done.
  using Loading = std::function<void(bool loaded)>;

  LazyRecognizer(Load load, Loading loading, common::Duration idle, std::shared_ptr<common::Clock> clock);
  ~LazyRecognizer() override;
  LazyRecognizer(const LazyRecognizer&) = delete;
  LazyRecognizer& operator=(const LazyRecognizer&) = delete;

  common::Result<std::vector<OcrLine>> recognize(const std::filesystem::path& png, Point focus) override;

  // Whether the recogniser is loaded now.
  bool loaded() const;

 private:
  // The "ocr-release" thread: lets the recogniser go once `idle_` has passed since its last use.
  void release_when_idle();

  const Load load_;
  const Loading loading_;
  const common::Duration idle_;
  const std::shared_ptr<common::Clock> clock_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;  // a load, a use or the stop
  std::unique_ptr<Recognizer> recognizer_;
  common::Instant last_use_{};
  bool stopping_ = false;
  std::thread releaser_;
};

}  // namespace capture
