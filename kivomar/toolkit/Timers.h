// One-shot timers behind a seam, so that tests run time forward by hand instead of sleeping.
//
// Every delayed action of the front end (debounces, badges and toasts that hide themselves) is a
// `OneShotTimer`. By default it runs on Qt's timers on the main thread; a test installs its own
// `TimerService` (`FakeTimers` of kivomar/testing/TestSeams.h) and advances a virtual clock. Main
// thread only.
#pragma once

#include <functional>

namespace kivomar {

class TimerService {
 public:
  virtual ~TimerService() = default;
  // Calls `fire` once, `ms` milliseconds from now, on the main thread; returns a handle above 0.
  virtual int schedule(int ms, std::function<void()> fire) = 0;
  // Drops a pending call; an unknown or already fired handle is ignored.
  virtual void cancel(int handle) = 0;
};

// The service every `OneShotTimer` uses from now on; null restores Qt's timers. Install it before
// the objects whose timers it should run start them.
void setTimerService(TimerService* service);
TimerService& timerService();

// A restartable one-shot timer; its pending call is dropped when it is stopped, restarted or
// destroyed, so the callback may use the object that owns the timer.
class OneShotTimer {
 public:
  OneShotTimer() = default;
  ~OneShotTimer() { stop(); }
  OneShotTimer(const OneShotTimer&) = delete;
  OneShotTimer& operator=(const OneShotTimer&) = delete;

  // Replaces a pending call with `fire` in `ms` milliseconds.
  void start(int ms, std::function<void()> fire);
  void stop();
  bool isActive() const { return handle_ != 0; }

 private:
  int handle_ = 0;
  TimerService* service_ = nullptr;
};

}  // namespace kivomar
