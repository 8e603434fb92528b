// The process-wide state shared by `hook::start`, `HookHandle` and the hook thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "hook/hook.h"

namespace hook::detail {

struct HookState {
  HookState(std::shared_ptr<EventChannel> sender, Trigger trigger, int wake_fd)
      : sender(std::move(sender)), machine(common::system_clock(), trigger), wake_fd(wake_fd) {}

  std::shared_ptr<EventChannel> sender;
  TriggerMachine machine;
  // An eventfd that wakes the hook thread when a setting changed (grabs may have to change).
  int wake_fd;

  // Every change bumps `requested`; the hook thread copies it into `applied` once the change is
  // in effect on a live connection.
  std::mutex mutex;
  std::condition_variable applied_cv;
  uint64_t requested = 0;
  uint64_t applied = 0;

  // Bumps `requested` and wakes the hook thread; returns the new generation.
  uint64_t request_apply();
  // Called by the hook thread: everything requested up to `generation` is in effect.
  void mark_applied(uint64_t generation);
  uint64_t requested_generation();
};

// The hook thread's body; never returns.
[[noreturn]] void run_x11_hook(HookState& state);

}  // namespace hook::detail
