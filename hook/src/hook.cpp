/*
 * Connects the threads that change settings to the hook thread, and launches that thread. A setter
 * stores its value in the machine first and only then asks for a new generation, which also wakes
 * the hook thread through the eventfd. That thread reads the generation, brings its key grabs up
 * to date and reports the number back, which releases waiters. The handle carries no data: it
 * finds the state through one atomic pointer, so before `start` the setters do nothing.
 */
#include "hook/hook.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <system_error>
#include <thread>

#include "state.h"

namespace hook {
namespace detail {

uint64_t HookState::request_apply() {
  uint64_t generation;
  {
    std::lock_guard g(mutex);
    generation = ++requested;
  }
  uint64_t one = 1;
  // A full counter still wakes the thread; nothing else can go wrong with an eventfd write.
  [[maybe_unused]] auto n = ::write(wake_fd, &one, sizeof one);
  return generation;
}

void HookState::mark_applied(uint64_t generation) {
  {
    std::lock_guard g(mutex);
    // Keeps `applied` from ever going down, since a waiter that has seen its generation reached
    // must not see it undone.
    if (generation > applied) applied = generation;
  }
  applied_cv.notify_all();
}

uint64_t HookState::requested_generation() {
  std::lock_guard g(mutex);
  return requested;
}

}  // namespace detail

namespace {

std::atomic<bool> g_started{false};
std::atomic<detail::HookState*> g_state{nullptr};

}  // namespace

void HookHandle::set_paused(bool paused) const {
  if (auto* s = g_state.load(std::memory_order_acquire)) {
    s->machine.set_paused(paused);
    s->request_apply();
  }
}

void HookHandle::set_trigger(Trigger trigger) const {
  if (auto* s = g_state.load(std::memory_order_acquire)) {
    s->machine.set_trigger(trigger);
    s->request_apply();
  }
}

void HookHandle::set_hold_scan(bool on) const {
  if (auto* s = g_state.load(std::memory_order_acquire)) {
    s->machine.set_hold_scan(on);
    s->request_apply();
  }
}

bool HookHandle::wait_applied(std::chrono::milliseconds timeout) const {
  auto* s = g_state.load(std::memory_order_acquire);
  if (!s) return false;
  // Takes a generation of its own: it is newer than every change this thread made before, so
  // reaching it covers them all. The wake-up also makes the hook thread report even when nothing
  // changed.
  uint64_t generation = s->request_apply();
  std::unique_lock lock(s->mutex);
  return s->applied_cv.wait_for(lock, timeout, [&] { return s->applied >= generation; });
}

common::Result<HookHandle> start(std::shared_ptr<EventChannel> sender, Trigger trigger) {
  if (g_started.exchange(true)) return common::fail("hook already started");
  int wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd < 0) return common::fail_errno();
  // The state lives for the rest of the process, like the thread that uses it.
  auto* state = new detail::HookState(std::move(sender), trigger, wake_fd);
  // Published before the thread is launched; the release store pairs with the acquire loads above,
  // so a handle sees a fully built state.
  g_state.store(state, std::memory_order_release);
  try {
    std::thread([state] {
      pthread_setname_np(pthread_self(), "kivomar-hook");
      detail::run_x11_hook(*state);
    }).detach();
  } catch (const std::system_error& e) {
    return common::fail(common::Error::os(e.code().value()));
  }
  return HookHandle{};
}

}  // namespace hook
