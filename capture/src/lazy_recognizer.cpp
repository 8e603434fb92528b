#include "capture/lazy_recognizer.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "capture/protocol.h"
#include "common/log.h"

namespace capture {

// Everything the load threads share with the recogniser; they keep it alive as long as they run,
// so the recogniser itself may go before them.
struct LazyRecognizer::State {
  Load load;
  common::Duration idle;
  std::shared_ptr<common::Clock> clock;

  mutable std::mutex mutex;
  std::condition_variable changed;
  uint64_t version = 0;  // moves at every change the lifecycle thread or a waiter looks at

  std::unique_ptr<Recognizer> recognizer;
  bool kept_until_used = false;  // loaded in the background and not used yet
  common::Instant last_use{};

  int running = 0;         // load threads alive
  int started = 0;         // loads begun in this life
  bool foreground = false;  // a load that a recognition waits for runs
  uint64_t foreground_ends = 0;
  std::optional<common::Error> foreground_error;  // how the last such load failed
  std::optional<common::Instant> failed_at;       // the last failed load, and why
  std::optional<common::Error> failure;

  std::optional<common::Duration> quiet;  // the background load's quiet time, when asked for
  common::Instant last_request{};
  bool abandoned = false;
  bool stopping = false;

  void changed_now() {
    ++version;
    changed.notify_all();
  }
  bool preload_due() const { return quiet && started == 0 && !recognizer && !abandoned && !stopping; }
};

namespace {

using State = LazyRecognizer::State;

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

// The calling thread runs only on time the machine does not use.
void lower_own_priority() {
  if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19) != 0) {
    common::log::debug("capture", "the background load runs at normal priority");
  }
}

// Runs the load and hands its result over: the first recogniser loaded is kept, a later one (or
// one that comes after the end) dropped; a failure is noted for the retry hold.
void load_and_hand_over(const std::shared_ptr<State>& s, bool background) {
  common::Result<std::unique_ptr<Recognizer>> loaded = common::fail("not loaded");
  try {
    loaded = s->load();
  } catch (...) {
    loaded = common::fail(exception_text(std::current_exception()));
  }
  std::unique_ptr<Recognizer> spare;
  const bool failed = !loaded;
  {
    std::lock_guard lock(s->mutex);
    if (!background) {
      s->foreground = false;
      ++s->foreground_ends;
      s->foreground_error.reset();
      if (failed) s->foreground_error = loaded.error();
    }
    if (failed) {
      s->failed_at = s->clock->now();
      s->failure = loaded.error();
      common::log::warn("capture", "text recognition could not be loaded{}: {}", background ? " in the background" : "",
                        common::error_text(loaded.error()));
    } else if (!s->recognizer && !s->stopping) {
      s->recognizer = std::move(*loaded);
      s->kept_until_used = background;
      s->last_use = s->clock->now();
    } else {
      spare = std::move(*loaded);
    }
    s->changed_now();
  }
  // Whatever a failed or an unneeded load took goes back to the system.
  if (failed || spare) {
    spare.reset();
    ::malloc_trim(0);
  }
  // Only now is the load over: nothing of it runs once `loading` says so.
  std::lock_guard lock(s->mutex);
  --s->running;
  s->changed_now();
}

// Begins a load on a thread of its own; false when no thread could be started (nothing counted
// then). Called with the mutex held.
bool start_load(const std::shared_ptr<State>& s, bool background) {
  ++s->running;
  ++s->started;
  if (!background) s->foreground = true;
  try {
    std::thread([s, background] {
      const std::string name(background ? kPreloadThreadName : kLoadThreadName);
      ::pthread_setname_np(::pthread_self(), name.c_str());
      if (background) lower_own_priority();
      load_and_hand_over(s, background);
    }).detach();
    return true;
  } catch (const std::system_error& e) {
    --s->running;
    --s->started;
    if (!background) s->foreground = false;
    common::log::warn("capture", "no thread for loading text recognition: {}", e.what());
    return false;
  }
}

// Drops the recogniser and gives its memory back to the system. Called with the mutex held.
void let_go(State& s) {
  s.recognizer.reset();
  // The models' memory goes back to the system, not only to this process's heap.
  ::malloc_trim(0);
  s.changed_now();
}

common::Error unavailable(common::Error cause) { return std::move(cause).context(std::string(kRecognitionUnavailable)); }

// The "ocr-lifecycle" thread: lets the recogniser go once `idle` has passed since its last use, and
// begins the background load once the quiet time has passed.
void run_lifecycle(const std::shared_ptr<State>& s) {
  ::pthread_setname_np(::pthread_self(), "ocr-lifecycle");
  std::unique_lock lock(s->mutex);
  while (!s->stopping) {
    std::optional<common::Instant> due;
    if (s->recognizer && !s->kept_until_used) due = s->last_use + s->idle;
    if (s->preload_due()) {
      const common::Instant at = s->last_request + *s->quiet;
      due = due ? std::min(*due, at) : at;
    }
    const uint64_t seen = s->version;
    auto woken = [&] { return s->stopping || s->version != seen; };
    if (!due) {
      s->changed.wait(lock, woken);
      continue;
    }
    if (s->clock->wait_until(lock, s->changed, *due, woken)) continue;
    const common::Instant now = s->clock->now();
    if (s->recognizer && !s->kept_until_used && now >= s->last_use + s->idle) let_go(*s);
    if (s->preload_due() && now >= s->last_request + *s->quiet) {
      // Without a thread the recogniser is simply loaded by the first recognition.
      if (!start_load(s, true)) s->quiet.reset();
    }
  }
}

}  // namespace

LazyRecognizer::LazyRecognizer(Load load, common::Duration idle, std::shared_ptr<common::Clock> clock)
    : state_(std::make_shared<State>()) {
  state_->load = std::move(load);
  state_->idle = idle;
  state_->clock = std::move(clock);
  state_->last_request = state_->clock->now();
  try {
    thread_ = std::thread([s = state_] { run_lifecycle(s); });
  } catch (const std::system_error& e) {
    // Without the thread the recogniser, once loaded, is kept, and nothing is loaded in advance.
    common::log::warn("capture", "the text recogniser will not be let go when unused: {}", e.what());
  }
}

LazyRecognizer::~LazyRecognizer() {
  std::unique_ptr<Recognizer> gone;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    gone = std::move(state_->recognizer);
    state_->changed_now();
  }
  if (thread_.joinable()) thread_.join();
}

common::Result<std::vector<OcrLine>> LazyRecognizer::recognize(const std::filesystem::path& png, Point focus) {
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  if (!s.recognizer) {
    if (s.abandoned) return common::fail(unavailable(common::Error::msg("the helper's input closed")));
    if (s.failed_at && s.clock->now() - *s.failed_at < kLoadRetryHold) {
      const common::Error failure = s.failure.value_or(common::Error::msg("load failed"));
      return common::fail(unavailable(failure.context("not tried again within a minute of a failed load")));
    }
    const uint64_t ends = s.foreground_ends;
    // A background load still running is not waited for: at the lowest priority it may hardly run.
    if (!s.foreground && !start_load(state_, false)) {
      // Loaded here instead; only the thread's name, the sign of a load to the outside, is missing.
      ++s.running;
      ++s.started;
      s.foreground = true;
      lock.unlock();
      load_and_hand_over(state_, false);
      lock.lock();
    }
    s.changed.wait(lock, [&] { return s.recognizer || s.abandoned || s.foreground_ends != ends; });
    if (!s.recognizer) {
      if (s.abandoned) return common::fail(unavailable(common::Error::msg("the helper's input closed during the load")));
      return common::fail(unavailable(s.foreground_error.value_or(common::Error::msg("not loaded"))));
    }
  }
  s.kept_until_used = false;
  common::Result<std::vector<OcrLine>> lines = common::fail("not recognised");
  try {
    lines = s.recognizer->recognize(png, focus);
  } catch (...) {
    let_go(s);
    return common::fail(common::Error::msg(exception_text(std::current_exception())).context("text recognition failed"));
  }
  s.last_use = s.clock->now();
  s.changed_now();
  return lines;
}

void LazyRecognizer::preload_when_quiet(common::Duration quiet) {
  std::lock_guard lock(state_->mutex);
  state_->quiet = quiet;
  state_->last_request = state_->clock->now();
  state_->changed_now();
}

void LazyRecognizer::note_request() {
  std::lock_guard lock(state_->mutex);
  state_->last_request = state_->clock->now();
  state_->changed_now();
}

void LazyRecognizer::abandon() { abandoner()(); }

std::function<void()> LazyRecognizer::abandoner() const {
  return [s = state_] {
    std::lock_guard lock(s->mutex);
    s->abandoned = true;
    s->changed_now();
  };
}

bool LazyRecognizer::loaded() const {
  std::lock_guard lock(state_->mutex);
  return state_->recognizer != nullptr;
}

bool LazyRecognizer::loading() const {
  std::lock_guard lock(state_->mutex);
  return state_->running > 0;
}

}  // namespace capture
