#include "capture/lazy_recognizer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace capture {
namespace {

using namespace std::chrono_literals;

// A recogniser that reads one line and counts how many of its kind are alive.
class Counted final : public Recognizer {
 public:
  explicit Counted(std::atomic<int>& alive) : alive_(alive) { ++alive_; }
  ~Counted() override { --alive_; }
  common::Result<std::vector<OcrLine>> recognize(const std::filesystem::path&, Point) override {
    return std::vector<OcrLine>{OcrLine{"line", {}, Rect{0, 0, 10, 10}}};
  }

 private:
  std::atomic<int>& alive_;
};

// Polls (in real time, briefly) until `done` holds; false after ten seconds.
template <class F>
bool soon(F done) {
  for (int i = 0; i < 10000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return done();
}

// Whether a thread of this process has the name.
bool thread_named(std::string_view name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    if (comm == name) return true;
  }
  return false;
}

// Opens a closed gate of the loads; when it goes, it opens the gate if a failed check left it
// closed, so that no load waits forever. Declared after the recogniser, it goes first.
class Opener {
 public:
  explicit Opener(std::promise<void>& gate) : gate_(gate) {}
  ~Opener() { open(); }
  void open() {
    if (!opened_) gate_.set_value();
    opened_ = true;
  }

 private:
  std::promise<void>& gate_;
  bool opened_ = false;
};

class LazyRecognizerTest : public ::testing::Test {
 protected:
  // Each load counts, and waits until the test opens `gate` when it is closed.
  LazyRecognizer::Load load() {
    return [this] {
      ++loads;
      gate.wait();
      return std::make_unique<Counted>(alive);
    };
  }

  std::shared_ptr<common::ManualClock> clock = std::make_shared<common::ManualClock>();
  std::atomic<int> loads = 0, alive = 0;
  std::shared_future<void> gate = [] {
    std::promise<void> open;
    open.set_value();
    return open.get_future().share();
  }();
};

TEST_F(LazyRecognizerTest, LoadsForTheFirstRecognitionAndLetsGoAfterFiveMinutesUnused) {
  {
    LazyRecognizer r(load(), kRecognizerIdle, clock);
    EXPECT_FALSE(r.loaded());
    EXPECT_EQ(loads, 0) << "nothing is loaded unless asked";

    auto lines = r.recognize("strip.png", {});
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->front().text, "line");
    EXPECT_EQ(loads, 1);

    // Each recognition starts the five minutes again.
    clock->advance(4min);
    ASSERT_TRUE(r.recognize("strip.png", {}));
    clock->advance(4min);
    std::this_thread::sleep_for(20ms);  // time for a wrong release to show
    EXPECT_TRUE(r.loaded());
    EXPECT_EQ(loads, 1);

    clock->advance(1min);
    EXPECT_TRUE(soon([&] { return !r.loaded(); }));
    EXPECT_EQ(alive, 0);

    // Let go, it is loaded again by the next recognition.
    ASSERT_TRUE(r.recognize("strip.png", {}));
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(alive, 1);
  }
  // Destroyed while loaded: its thread ends and the recogniser goes with it.
  EXPECT_EQ(alive, 0);
}

// A recognition that has to load waits for its load and is the only one to load; the five minutes
// count from the recognition, and the recogniser is never let go during a recognition.
TEST_F(LazyRecognizerTest, TheRecognitionThatLoadsWaitsForTheLoadAndLoadsOnce) {
  std::promise<void> open;
  gate = open.get_future().share();
  LazyRecognizer r(load(), kRecognizerIdle, clock);
  auto first = std::async(std::launch::async, [&] { return r.recognize("strip.png", {}); });
  Opener opener(open);  // goes first: the load ends, then the recognition is waited for
  ASSERT_TRUE(soon([&] { return loads == 1; }));
  // The load shows from outside, by its thread's name, as long as it lasts.
  EXPECT_TRUE(thread_named(kLoadThreadName));
  // Five minutes pass during the load: nothing is let go, the time counts from the recognition.
  clock->advance(kRecognizerIdle);
  EXPECT_EQ(first.wait_for(50ms), std::future_status::timeout);
  opener.open();
  ASSERT_TRUE(first.get());
  EXPECT_FALSE(thread_named(kLoadThreadName));
  ASSERT_TRUE(r.recognize("strip.png", {}));
  EXPECT_EQ(loads, 1);
  std::this_thread::sleep_for(20ms);  // time for a wrong release to show
  EXPECT_TRUE(r.loaded());

  clock->advance(kRecognizerIdle);
  EXPECT_TRUE(soon([&] { return !r.loaded(); }));
  EXPECT_EQ(alive, 0);
}

// A recognition that throws (out of memory in the middle, say) fails with what it threw, and the
// recogniser, whose state is unknown then, is let go: the next recognition loads a fresh one.
TEST_F(LazyRecognizerTest, ARecognitionThatThrowsFailsAndTheNextOneLoadsAfresh) {
  class Throws final : public Recognizer {
   public:
    common::Result<std::vector<OcrLine>> recognize(const std::filesystem::path&, Point) override {
      throw std::bad_alloc();
    }
  };
  LazyRecognizer r(
      [&]() -> common::Result<std::unique_ptr<Recognizer>> {
        if (++loads == 1) return std::make_unique<Throws>();
        return std::make_unique<Counted>(alive);
      },
      kRecognizerIdle, clock);
  auto failed = r.recognize("strip.png", {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(common::error_text(failed.error()), "text recognition failed: std::bad_alloc");
  EXPECT_FALSE(r.loaded());
  ASSERT_TRUE(r.recognize("strip.png", {}));
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(alive, 1);
}

}  // namespace
}  // namespace capture
