// An in-process channel between threads, with timed receive on an injectable clock.
//
// Any number of threads may send and receive. `close` ends the channel: sends are refused and
// receivers get what is left, then `Closed`. A channel is shared through std::shared_ptr by the
// threads that use it.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

#include "common/clock.h"

namespace common {

enum class RecvStatus { Ok, Timeout, Closed };

template <class T>
class Channel {
 public:
  explicit Channel(std::shared_ptr<Clock> clock = system_clock()) : clock_(std::move(clock)) {}

  // False when the channel is closed (the value is dropped).
  bool send(T value) {
    {
      std::lock_guard g(mutex_);
      if (closed_) return false;
      queue_.push_back(std::move(value));
    }
    cv_.notify_one();
    return true;
  }

  void close() {
    {
      std::lock_guard g(mutex_);
      closed_ = true;
    }
    cv_.notify_all();
  }

  // Blocks until a value arrives; nullopt once closed and empty.
  std::optional<T> recv() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return !queue_.empty() || closed_; });
    return pop_locked();
  }

  std::optional<T> try_recv() {
    std::lock_guard g(mutex_);
    return pop_locked();
  }

  // Waits at most `timeout` on the channel's clock. `status` tells why nothing came.
  std::optional<T> recv_timeout(Duration timeout, RecvStatus* status = nullptr) {
    std::unique_lock lock(mutex_);
    const Instant deadline = clock_->now() + timeout;
    clock_->wait_until(lock, cv_, deadline, [&] { return !queue_.empty() || closed_; });
    auto v = pop_locked();
    if (status) *status = v ? RecvStatus::Ok : closed_ ? RecvStatus::Closed : RecvStatus::Timeout;
    return v;
  }

  size_t size() const {
    std::lock_guard g(mutex_);
    return queue_.size();
  }
  bool closed() const {
    std::lock_guard g(mutex_);
    return closed_;
  }
  const std::shared_ptr<Clock>& clock() const { return clock_; }

 private:
  std::optional<T> pop_locked() {
    if (queue_.empty()) return std::nullopt;
    T v = std::move(queue_.front());
    queue_.pop_front();
    return v;
  }

  std::shared_ptr<Clock> clock_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<T> queue_;
  bool closed_ = false;
};

}  // namespace common
