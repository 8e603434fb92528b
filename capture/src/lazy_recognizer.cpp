#include "capture/lazy_recognizer.h"

#include <malloc.h>
#include <pthread.h>

#include <exception>
#include <system_error>

#include "common/log.h"

namespace capture {

LazyRecognizer::LazyRecognizer(Load load, common::Duration idle, std::shared_ptr<common::Clock> clock)
    : load_(std::move(load)), idle_(idle), clock_(std::move(clock)) {
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error& e) {
    // Without the thread the recogniser is loaded by the recognition that needs it and, once
    // loaded, kept.
    common::log::warn("capture", "the text recogniser will neither be loaded ahead nor let go when unused: {}",
                      e.what());
  }
}

LazyRecognizer::~LazyRecognizer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

common::Result<std::vector<OcrLine>> LazyRecognizer::recognize(const std::filesystem::path& png, Point focus) {
  std::unique_lock lock(mutex_);
  // A load ahead that is pending or under way ends first: the recogniser is loaded once.
  changed_.wait(lock, [&] { return !load_wanted_ && !loading_; });
  if (!recognizer_) recognizer_ = load_();
  auto lines = recognizer_->recognize(png, focus);
  last_use_ = clock_->now();
  changed_.notify_all();
  return lines;
}

void LazyRecognizer::load_ahead() {
  {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable() || recognizer_ || loading_ || stopping_) return;
    load_wanted_ = true;
  }
  changed_.notify_all();
}

void LazyRecognizer::wait_for_load() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !load_wanted_ && !loading_; });
}

bool LazyRecognizer::loaded() const {
  std::lock_guard lock(mutex_);
  return recognizer_ != nullptr;
}

void LazyRecognizer::run() {
  pthread_setname_np(pthread_self(), "ocr-lifecycle");
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    changed_.wait(lock, [&] { return stopping_ || load_wanted_ || recognizer_; });
    if (stopping_) break;
    if (load_wanted_) {
      load_wanted_ = false;
      if (recognizer_) continue;
      // Loaded without the mutex, so that `loaded` answers meanwhile; a recognition waits for it.
      loading_ = true;
      lock.unlock();
      std::unique_ptr<Recognizer> loaded;
      try {
        loaded = load_();
      } catch (const std::exception& e) {
        // The recognition that needs it tries again, and reports what fails then.
        common::log::warn("capture", "loading the text recogniser ahead failed: {}", e.what());
      }
      lock.lock();
      loading_ = false;
      recognizer_ = std::move(loaded);
      last_use_ = clock_->now();
      changed_.notify_all();
      continue;
    }
    const common::Instant used = last_use_;
    clock_->wait_until(lock, changed_, used + idle_, [&] { return stopping_ || last_use_ != used; });
    if (stopping_ || last_use_ != used || !recognizer_) continue;
    recognizer_.reset();
    // The models' memory goes back to the system, not only to this process's heap.
    ::malloc_trim(0);
  }
}

}  // namespace capture
