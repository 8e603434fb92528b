// Time for timers and time stamps, behind an interface so tests can drive it.
//
// `Clock` gives a monotonic time (for time-outs and back-off) and a wall time (Unix seconds for
// stored rows), and waits on a condition variable until a predicate holds or a monotonic deadline
// passes. `system_clock()` is the real one. `ManualClock` only moves when a test calls `advance`;
// its waiters notice within a millisecond, so time-outs fire without sleeping real seconds.
//
// Every member may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace common {

using Duration = std::chrono::nanoseconds;
// Monotonic time since an arbitrary origin.
using Instant = std::chrono::nanoseconds;

// The start limit: the longest a start waits for something another program does first (a helper
// getting ready, another program's migration of a shared file) before it goes on without it.
inline constexpr Duration kStartLimit = std::chrono::seconds(30);

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Instant now() const = 0;
  // Unix time in milliseconds.
  virtual int64_t wall_ms() const = 0;
  int64_t wall_seconds() const { return wall_ms() / 1000; }

  // With `lock` held on the mutex that guards the predicate's state: waits until `pred()` is true
  // (returns true) or `deadline` has passed (returns pred()). `cv` must be notified by whoever
  // changes that state.
  virtual bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Instant deadline,
                          const std::function<bool()>& pred) = 0;

  // Sleeps for `d` on this clock.
  void sleep_for(Duration d);
};

// The process's real clock (steady and system clocks).
std::shared_ptr<Clock> system_clock();

// A clock that moves only when told.
class ManualClock : public Clock {
 public:
  explicit ManualClock(int64_t wall_ms = 1'700'000'000'000);
  Instant now() const override;
  int64_t wall_ms() const override;
  bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Instant deadline,
                  const std::function<bool()>& pred) override;

  // Moves both times forward; waiters whose deadline has passed return.
  void advance(Duration d);
  void set_wall_ms(int64_t ms);
  // How many threads are waiting on this clock now (for tests that must know a timer is armed).
  size_t waiters() const;
  // Blocks (in real time, briefly polling) until at least `n` threads wait on this clock.
  void wait_for_waiters(size_t n) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  Instant now_{};
  int64_t wall_ms_;
  size_t waiters_ = 0;
};

}  // namespace common
