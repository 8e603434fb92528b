// The toolkit's seams as the front end's tests fill them; each is installed while it exists.
//
// `FakeTimers`: time by hand. It runs every `OneShotTimer` (toolkit/Timers.h) on a virtual clock
// that only `advance` moves, so debounces, badges and toasts are tested without sleeping. Declare
// it before the objects whose timers it runs.
// `TestPasteboard`: a clipboard that records what is written (and can refuse writes).
// `TestUserDefaults`: user defaults in a temporary file.
// `LoggedWarnings`: what the log writes (warnings and worse) while it lives.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <string>

#include "toolkit/Pasteboard.h"
#include "toolkit/Timers.h"

namespace kivomar::testing {

class FakeTimers final : public TimerService {
 public:
  FakeTimers();
  ~FakeTimers() override;
  FakeTimers(const FakeTimers&) = delete;
  FakeTimers& operator=(const FakeTimers&) = delete;

  int schedule(int ms, std::function<void()> fire) override;
  void cancel(int handle) override;

  // Moves the clock `ms` forward, firing every call that falls due on the way, in time order
  // (calls scheduled meanwhile included when they fall due within the step).
  void advance(int ms);
  qint64 now() const { return now_; }
  // The number of calls waiting.
  int pending() const { return static_cast<int>(pending_.size()); }

 private:
  struct Pending {
    qint64 due;
    std::function<void()> fire;
  };
  qint64 now_ = 0;
  int last_ = 0;
  std::map<int, Pending> pending_;
};

class TestPasteboard final : public Pasteboard {
 public:
  TestPasteboard();
  ~TestPasteboard() override;
  bool writeText(const QString& text) override;

  QStringList writes;   // every text written, in order
  bool failing = false;  // make writes fail
};

class TestUserDefaults {
 public:
  TestUserDefaults();
  ~TestUserDefaults();

 private:
  QTemporaryDir dir_;
};

// Captures the log's lines (standard error) at the level "warn" while it lives; `text` ends the
// capture and gives what was written. One at a time.
class LoggedWarnings {
 public:
  LoggedWarnings();
  ~LoggedWarnings();
  LoggedWarnings(const LoggedWarnings&) = delete;
  LoggedWarnings& operator=(const LoggedWarnings&) = delete;
  const std::string& text();

 private:
  bool capturing_ = true;
  std::string text_;
};

}  // namespace kivomar::testing
