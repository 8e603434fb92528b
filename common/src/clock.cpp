/*
 * Supplies time from two sources behind one interface: the machine's steady and wall clocks, or
 * counters that move only when a caller moves them. Sleeping is built on wait_until, so it follows
 * whichever clock is in use. With the manual clock, a driving thread calls wait_for_waiters, then
 * advance, and blocked waiters notice the new time on their next poll.
 */
#include "common/clock.h"


namespace common {
namespace {

class SystemClock : public Clock {
 public:
  Instant now() const override {
    return std::chrono::duration_cast<Instant>(std::chrono::steady_clock::now().time_since_epoch());
  }
  int64_t wall_ms() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Instant deadline,
                  const std::function<bool()>& pred) override {
    // An Instant counts from the steady clock's epoch, so a deadline must be built from now(), not
    // from wall_ms().
    auto tp = std::chrono::steady_clock::time_point(std::chrono::duration_cast<std::chrono::steady_clock::duration>(deadline));
    return cv.wait_until(lock, tp, pred);
  }
};

}  // namespace

std::shared_ptr<Clock> system_clock() {
  static std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  return clock;
}

void Clock::sleep_for(Duration d) {
  std::mutex m;
  std::condition_variable cv;
  std::unique_lock lock(m);
  // The predicate is never true and nothing notifies cv, so only the deadline ends the wait.
  wait_until(lock, cv, now() + d, [] { return false; });
}

ManualClock::ManualClock(int64_t wall_ms) : wall_ms_(wall_ms) {}

Instant ManualClock::now() const {
  std::lock_guard g(mutex_);
  return now_;
}

int64_t ManualClock::wall_ms() const {
  std::lock_guard g(mutex_);
  return wall_ms_;
}

bool ManualClock::wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Instant deadline,
                             const std::function<bool()>& pred) {
  {
    // The guard ends before the loop because now() locks mutex_ itself; holding it there would
    // deadlock the waiter.
    std::lock_guard g(mutex_);
    ++waiters_;
  }
  changed_.notify_all();
  // The waiter re-checks its predicate and this clock's time in short real-time slices: cheap,
  // and it needs no link from the clock to the waiter's condition variable.
  bool result;
  while (true) {
    if (pred()) {
      result = true;
      break;
    }
    if (now() >= deadline) {
      result = pred();
      break;
    }
    cv.wait_for(lock, std::chrono::milliseconds(1));
  }
  {
    std::lock_guard g(mutex_);
    --waiters_;
  }
  changed_.notify_all();
  return result;
}

// Does not notify: changed_ signals changes to waiters_ only, and waiters poll the time.
void ManualClock::advance(Duration d) {
  std::lock_guard g(mutex_);
  now_ += d;
  wall_ms_ += std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

void ManualClock::set_wall_ms(int64_t ms) {
  std::lock_guard g(mutex_);
  wall_ms_ = ms;
}

size_t ManualClock::waiters() const {
  std::lock_guard g(mutex_);
  return waiters_;
}

void ManualClock::wait_for_waiters(size_t n) const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return waiters_ >= n; });
}

}  // namespace common
