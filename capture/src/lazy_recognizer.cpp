#include "capture/lazy_recognizer.h"

#include <malloc.h>
#include <pthread.h>

#include <exception>
#include <string>
#include <system_error>
#include <utility>

#include "common/log.h"

namespace capture {

namespace {

// What an exception says, for an error message.
std::string exception_text(std::exception_ptr thrown) {
  try {
    std::rethrow_exception(thrown);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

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

common::Result<std::unique_ptr<Recognizer>> LazyRecognizer::load_on_own_thread() {
  common::Result<std::unique_ptr<Recognizer>> loaded = common::fail("not loaded");
  auto body = [&] {
    try {
      loaded = load_();
    } catch (...) {
      loaded = common::fail(exception_text(std::current_exception()));
    }
  };
  try {
    std::thread loader([&] {
      pthread_setname_np(pthread_self(), std::string(kLoadThreadName).c_str());
      body();
    });
    loader.join();
  } catch (const std::system_error& e) {
    // Loaded here instead; only the thread's name, the sign of a load to the outside, is missing.
    common::log::warn("capture", "text recognition loads without its own thread: {}", e.what());
    body();
  }
  return loaded;
}

common::Result<std::vector<OcrLine>> LazyRecognizer::recognize(const std::filesystem::path& png, Point focus) {
  std::lock_guard lock(mutex_);
  if (!recognizer_) {
    auto loaded = load_on_own_thread();
    if (!loaded) {
      // Whatever the failed load took goes back; the next recognition tries again.
      ::malloc_trim(0);
      return common::fail(std::move(loaded).error().context(std::string(kRecognitionUnavailable)));
    }
    recognizer_ = std::move(*loaded);
  }
  common::Result<std::vector<OcrLine>> lines = common::fail("not recognised");
  try {
    lines = recognizer_->recognize(png, focus);
  } catch (...) {
    let_go();
    return common::fail(common::Error::msg(exception_text(std::current_exception())).context("text recognition failed"));
  }
  last_use_ = clock_->now();
  changed_.notify_all();
  return lines;
}

bool LazyRecognizer::loaded() const {
  std::lock_guard lock(mutex_);
  return recognizer_ != nullptr;
}

void LazyRecognizer::let_go() {
  recognizer_.reset();
  // The models' memory goes back to the system, not only to this process's heap.
  ::malloc_trim(0);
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
    let_go();
  }
}

}  // namespace capture
