#include "capture/lazy_recognizer.h"

#include <malloc.h>
#include <pthread.h>

#include <system_error>
#include <utility>

#include "common/log.h"

namespace capture {

LazyRecognizer::LazyRecognizer(Load load, common::Duration idle, std::shared_ptr<common::Clock> clock)
    : load_(std::move(load)), idle_(idle), clock_(std::move(clock)) {
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error& e) {
    // Without the thread the recogniser, once loaded, is kept.
    common::log::warn("capture", "the text recogniser will not be let go when unused: {}", e.what());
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
  std::lock_guard lock(mutex_);
  if (!recognizer_) recognizer_ = load_();
  auto lines = recognizer_->recognize(png, focus);
  last_use_ = clock_->now();
  changed_.notify_all();
  return lines;
}

bool LazyRecognizer::loaded() const {
  std::lock_guard lock(mutex_);
  return recognizer_ != nullptr;
}

void LazyRecognizer::run() {
  pthread_setname_np(pthread_self(), "ocr-lifecycle");
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    changed_.wait(lock, [&] { return stopping_ || recognizer_; });
    if (stopping_) break;
    const common::Instant used = last_use_;
    clock_->wait_until(lock, changed_, used + idle_, [&] { return stopping_ || last_use_ != used; });
    if (stopping_ || last_use_ != used || !recognizer_) continue;
    recognizer_.reset();
    // The models' memory goes back to the system, not only to this process's heap.
    ::malloc_trim(0);
  }
}

}  // namespace capture
