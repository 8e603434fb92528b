// How long the main thread's event loop is held up, for the benchmarks of the front end: a thread
// posts a call to the main thread every 5 ms and waits for it to run; the longest wait is the
// longest time the event loop did not turn.
#pragma once

#include <QApplication>
#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace bench {

class Watchdog {
 public:
  // `mainThreadObject` lives on the main thread; the posted calls run in its context.
  explicit Watchdog(QObject* mainThreadObject) : target_(mainThreadObject) {
    thread_ = std::thread([this] { run(); });
  }
  ~Watchdog() {
    stop_ = true;
    thread_.join();
  }
  double longestMs() const { return longest_.load(); }
  void reset() { longest_ = 0; }

 private:
  void run() {
    using clock = std::chrono::steady_clock;
    while (!stop_) {
      auto answered = std::make_shared<std::atomic<bool>>(false);
      const auto posted = clock::now();
      QMetaObject::invokeMethod(target_, [answered] { *answered = true; }, Qt::QueuedConnection);
      while (!*answered && !stop_) std::this_thread::sleep_for(std::chrono::microseconds(200));
      const double waited = std::chrono::duration<double, std::milli>(clock::now() - posted).count();
      if (*answered && waited > longest_) longest_ = waited;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  QObject* target_;
  std::atomic<bool> stop_ = false;
  std::atomic<double> longest_ = 0;
  std::thread thread_;
};

// Runs the event loop until `done` holds.
template <class Done>
void spinUntil(Done done) {
  while (!done()) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace bench
