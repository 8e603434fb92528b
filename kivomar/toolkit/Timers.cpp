#include "toolkit/Timers.h"

#include <QHash>
#include <QTimer>

namespace kivomar {
namespace {

// Qt's timers: one single-shot QTimer per pending call. Precise, not Qt's default coarse timers,
// which may fire 5 % early: a button armed for 3 seconds disarmed after 2.85.
class QtTimerService final : public TimerService {
 public:
  int schedule(int ms, std::function<void()> fire) override {
    const int handle = ++last_;
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [this, handle, fire = std::move(fire)] {
      QTimer* done = timers_.take(handle);
      if (done) done->deleteLater();
      fire();
    });
    timers_.insert(handle, timer);
    timer->start(ms);
    return handle;
  }
  void cancel(int handle) override {
    if (QTimer* timer = timers_.take(handle)) {
      timer->stop();
      timer->deleteLater();
    }
  }

 private:
  int last_ = 0;
  QHash<int, QTimer*> timers_;
};

TimerService* g_service = nullptr;

}  // namespace

void setTimerService(TimerService* service) { g_service = service; }

TimerService& timerService() {
  if (g_service) return *g_service;
  static QtTimerService qt;
  return qt;
}

void OneShotTimer::start(int ms, std::function<void()> fire) {
  stop();
  service_ = &timerService();
  // The handle is cleared before the callback runs, so the callback may start the timer again.
  handle_ = service_->schedule(ms, [this, fire = std::move(fire)] {
    handle_ = 0;
    fire();
  });
}

void OneShotTimer::stop() {
  if (handle_ != 0 && service_) service_->cancel(handle_);
  handle_ = 0;
}

}  // namespace kivomar
