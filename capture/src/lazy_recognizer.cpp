#include "capture/lazy_recognizer.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
  RaisePriority raise;

  mutable std::mutex mutex;
  std::condition_variable changed;
  uint64_t version = 0;  // moves at every change the lifecycle thread or a waiter looks at

  std::unique_ptr<Recognizer> recognizer;
  common::Instant last_use{};  // the last recognition, or the end of the load that brought it

  int running = 0;                 // load threads alive
  bool foreground = false;         // a load begun for a recognition runs
  bool background = false;         // the background load runs
  pid_t background_tid = 0;        // its thread, once it has begun
  bool background_raised = false;  // it runs at a request's priority (or will, once it begins)
  bool raise_refused = false;      // the system refused to raise it
  std::optional<common::Error> last_error;  // how the last load that failed failed

  std::optional<common::Instant> held_until;  // no load begins before this ...
  std::optional<common::Error> hold_cause;    // ... for this reason

  std::optional<common::Duration> quiet;  // the background load's quiet time, when asked for
  bool preload_wanted = false;            // at the start, and after a recognition
  bool back_since_let_go = true;          // a request has come since an unused recogniser went
  common::Instant last_request{};
  bool abandoned = false;
  bool stopping = false;

  void changed_now() {
    ++version;
    changed.notify_all();
  }
  bool held(common::Instant now) const { return held_until && now < *held_until; }
  // When the background load is due, if it is.
  std::optional<common::Instant> preload_at() const {
    if (!quiet || !preload_wanted || recognizer || running > 0 || abandoned || stopping || !back_since_let_go) {
      return std::nullopt;
    }
    const common::Instant at = last_request + *quiet;
    return held_until ? std::max(at, *held_until) : at;
  }
  // Whether a load that a recognition may wait for runs.
  bool awaited_load_runs() const { return foreground || (background && background_raised); }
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

// Runs `tid` at the calling thread's nice value.
bool raise_to_own_priority(pid_t tid) {
  errno = 0;
  const int own = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  if (own == -1 && errno != 0) return false;
  return ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), own) == 0;
}

// The background load, if it runs, at the calling thread's priority from now on: true when it
// does (or will, once its thread begins). Called with the mutex held.
bool raise_background(State& s) {
  if (!s.background || s.raise_refused) return false;
  if (s.background_raised) return true;
  if (s.background_tid != 0 && !s.raise(s.background_tid)) {
    s.raise_refused = true;
    common::log::debug("capture", "the background load stays at the lowest priority: the system refused to raise it");
    return false;
  }
  s.background_raised = true;
  s.changed_now();
  return true;
}

// Runs the load and hands its result over: the first recogniser loaded is kept, a later one (or
// one that comes after the end) dropped; a failure holds loads off for a while.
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
    if (background) {
      s->background = false;
      s->background_tid = 0;
    } else {
      s->foreground = false;
    }
    const common::Instant now = s->clock->now();
    if (failed) {
      s->last_error = loaded.error();
      s->held_until = now + kLoadRetryHold;
      s->hold_cause = loaded.error().context("not tried again within a minute of a failed load");
      common::log::warn("capture", "text recognition could not be loaded{}: {}", background ? " in the background" : "",
                        common::error_text(loaded.error()));
    } else if (!s->recognizer && !s->stopping) {
      s->recognizer = std::move(*loaded);
      s->last_use = now;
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
  (background ? s->background : s->foreground) = true;
  if (background) {
    s->background_raised = false;
    s->raise_refused = false;
    s->preload_wanted = false;
  }
  try {
    std::thread([s, background] {
      {
        // Named and known under the mutex: whoever sees the name can raise the thread.
        std::lock_guard lock(s->mutex);
        const std::string name(background ? kPreloadThreadName : kLoadThreadName);
        ::pthread_setname_np(::pthread_self(), name.c_str());
        if (background) {
          s->background_tid = ::gettid();
          // A request that came before the thread began wants it at its own priority.
          if (!s->background_raised) lower_own_priority();
        }
      }
      load_and_hand_over(s, background);
    }).detach();
    return true;
  } catch (const std::system_error& e) {
    --s->running;
    (background ? s->background : s->foreground) = false;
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
// begins the background load when it is due.
void run_lifecycle(const std::shared_ptr<State>& s) {
  ::pthread_setname_np(::pthread_self(), "ocr-lifecycle");
  std::unique_lock lock(s->mutex);
  while (!s->stopping) {
    std::optional<common::Instant> due;
    if (s->recognizer) due = s->last_use + s->idle;
    if (const auto preload = s->preload_at()) due = due ? std::min(*due, *preload) : *preload;
    const uint64_t seen = s->version;
    auto woken = [&] { return s->stopping || s->version != seen; };
    if (!due) {
      s->changed.wait(lock, woken);
      continue;
    }
    if (s->clock->wait_until(lock, s->changed, *due, woken)) continue;
    const common::Instant now = s->clock->now();
    if (s->recognizer && now >= s->last_use + s->idle) {
      let_go(*s);
      // Not loaded again in the background before the user is back.
      s->back_since_let_go = false;
    }
    if (const auto preload = s->preload_at(); preload && now >= *preload) {
      // Without a thread the recogniser is simply loaded by the first recognition.
      if (!start_load(s, true)) s->quiet.reset();
    }
  }
}

}  // namespace

LazyRecognizer::LazyRecognizer(Load load, common::Duration idle, std::shared_ptr<common::Clock> clock, RaisePriority raise)
    : state_(std::make_shared<State>()) {
  state_->load = std::move(load);
  state_->idle = idle;
  state_->clock = std::move(clock);
  state_->raise = raise ? std::move(raise) : RaisePriority(raise_to_own_priority);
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
  // A capture over a picture: the recogniser is worth loading ahead again once it has gone.
  s.preload_wanted = true;
  if (!s.recognizer) {
    if (s.abandoned) return common::fail(unavailable(common::Error::msg("the client has gone")));
    if (s.held(s.clock->now())) return common::fail(unavailable(s.hold_cause.value_or(common::Error::msg("held"))));
    // The background load, raised to this request's priority, is the load to wait for; where it
    // cannot be raised, the recognition loads for itself.
    if (!raise_background(s) && !s.foreground && !start_load(state_, false)) {
      // Loaded here instead; only the thread's name, the sign of a load to the outside, is missing.
      ++s.running;
      s.foreground = true;
      lock.unlock();
      load_and_hand_over(state_, false);
      lock.lock();
    }
    s.changed.wait(lock, [&] { return s.recognizer || s.abandoned || !s.awaited_load_runs(); });
    if (!s.recognizer) {
      if (s.abandoned) return common::fail(unavailable(common::Error::msg("the client has gone during the load")));
      return common::fail(unavailable(s.last_error.value_or(common::Error::msg("not loaded"))));
    }
  }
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
  state_->preload_wanted = true;
  state_->last_request = state_->clock->now();
  state_->changed_now();
}

void LazyRecognizer::note_request() {
  std::lock_guard lock(state_->mutex);
  state_->last_request = state_->clock->now();
  state_->back_since_let_go = true;
  raise_background(*state_);
  state_->changed_now();
}

void LazyRecognizer::hold_loads(common::Duration duration, common::Error why) {
  std::lock_guard lock(state_->mutex);
  const common::Instant until = state_->clock->now() + duration;
  if (!state_->held_until || *state_->held_until < until) {
    state_->held_until = until;
    state_->hold_cause = std::move(why);
  }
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
