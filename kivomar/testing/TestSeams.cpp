#include "testing/TestSeams.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "common/log.h"
#include "toolkit/UserDefaults.h"

namespace kivomar::testing {

FakeTimers::FakeTimers() { setTimerService(this); }

FakeTimers::~FakeTimers() { setTimerService(nullptr); }

// Handles count up from 1 and are not reused. A delay of zero or less is due now, yet still waits
// for the next `advance`.
int FakeTimers::schedule(int ms, std::function<void()> fire) {
  const int handle = ++last_;
  pending_.emplace(handle, Pending{now_ + std::max(0, ms), std::move(fire)});
  return handle;
}

void FakeTimers::cancel(int handle) { pending_.erase(handle); }

void FakeTimers::advance(int ms) {
  const qint64 until = now_ + ms;
  for (;;) {
    // The earliest call due by then; among equal times, the one scheduled first.
    auto next = pending_.end();
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      if (it->second.due <= until && (next == pending_.end() || it->second.due < next->second.due)) next = it;
    }
    if (next == pending_.end()) break;
    // The clock stands at the call's own time while it runs: one due at 100 that schedules 50 ms
    // more gets 150, even within advance(200). It leaves the map first, since it may schedule or
    // cancel.
    now_ = next->second.due;
    std::function<void()> fire = std::move(next->second.fire);
    pending_.erase(next);
    fire();
  }
  now_ = until;
}

TestPasteboard::TestPasteboard() { setPasteboard(this); }

TestPasteboard::~TestPasteboard() { setPasteboard(nullptr); }

bool TestPasteboard::writeText(const QString& text) {
  if (failing) return false;
  writes.push_back(text);
  return true;
}

TestUserDefaults::TestUserDefaults() { setUserDefaultsFile(dir_.filePath(QStringLiteral("defaults.ini"))); }

TestUserDefaults::~TestUserDefaults() { setUserDefaultsFile(QString()); }

LoggedWarnings::LoggedWarnings() {
  common::log::set_filter("warn");
  ::testing::internal::CaptureStderr();
}

LoggedWarnings::~LoggedWarnings() {
  (void)text();
  // The filter the tests run with.
  const char* filter = std::getenv("KIVOMAR_LOG");
  common::log::set_filter(filter ? filter : "info");
}

const std::string& LoggedWarnings::text() {
  // Only the first call ends the capture; later ones, the destructor's included, find the text
  // kept.
  if (capturing_) {
    text_ = ::testing::internal::GetCapturedStderr();
    capturing_ = false;
  }
  return text_;
}

}  // namespace kivomar::testing
