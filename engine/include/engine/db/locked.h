// A value behind its own mutex.
//
// `Locked<T>` owns a T (on the heap, so types that cannot move, such as a database connection,
// fit too) and the mutex that guards it; the only way to reach the value is `lock()`, which
// returns a guard that holds the mutex for as long as it lives. The engine keeps each of its
// connections and its list of enabled dictionaries in one of these, so the lock rules (which lock
// is taken before which) are visible at every use.
//
// Threading: `lock()` may be called from any thread; the guard belongs to the thread that took it.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace engine::db {

template <class T>
class Locked {
 public:
  class Guard {
   public:
    Guard(std::mutex& m, T& value) : lock_(m), value_(&value) {}
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

   private:
    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  Locked() : value_(std::make_unique<T>()) {}
  explicit Locked(std::unique_ptr<T> value) : value_(std::move(value)) {}
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

  // Blocks until the mutex is free. The value is synchronised internally, so a const owner may
  // still change it through the guard.
  Guard lock() const { return Guard(mutex_, *value_); }

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<T> value_;
};

}  // namespace engine::db
