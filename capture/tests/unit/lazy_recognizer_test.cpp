#include "capture/lazy_recognizer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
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
  // Five minutes pass during the load: nothing is let go, the time counts from the recognition.
  clock->advance(kRecognizerIdle);
  EXPECT_EQ(first.wait_for(50ms), std::future_status::timeout);
  opener.open();
  ASSERT_TRUE(first.get());
  ASSERT_TRUE(r.recognize("strip.png", {}));
  EXPECT_EQ(loads, 1);
  std::this_thread::sleep_for(20ms);  // time for a wrong release to show
  EXPECT_TRUE(r.loaded());

  clock->advance(kRecognizerIdle);
  EXPECT_TRUE(soon([&] { return !r.loaded(); }));
  EXPECT_EQ(alive, 0);
}

}  // namespace
}  // namespace capture
