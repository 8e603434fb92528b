#include "capture/lazy_recognizer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/types.h>

#include <array>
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

// The id of a thread of this process with the name, or 0.
pid_t thread_id(std::string_view name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    if (comm == name) return static_cast<pid_t>(std::stoi(task.path().filename().string()));
  }
  return 0;
}

bool thread_named(std::string_view name) { return thread_id(name) != 0; }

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

  // Load number i (from 0) waits until the test opens gates[i]; `returned` counts the loads that
  // have returned.
  LazyRecognizer::Load gated_load() {
    return [this] {
      const int i = loads++;
      gates.at(static_cast<size_t>(i)).get_future().wait();
      auto loaded = std::make_unique<Counted>(alive);
      ++returned;
      return loaded;
    };
  }
  // Opens every gate not opened yet and waits until every load begun has returned and nothing it
  // loaded for nothing is alive, and until the load threads, which run on a little after their
  // load returns, have ended: a load thread never outlives the test that began it, nor is it
  // taken by its name for a later one's.
  void drain(int alive_after) {
    for (size_t i = 0; i < gates.size(); ++i) open_gate(i);
    EXPECT_TRUE(soon([&] { return returned == loads && alive == alive_after; }));
    EXPECT_TRUE(soon([] { return !thread_named(kPreloadThreadName) && !thread_named(kLoadThreadName); }))
        << "a load thread still runs";
  }
  void open_gate(size_t i) {
    if (!opened[i]) gates[i].set_value();
    opened[i] = true;
  }

  std::shared_ptr<common::ManualClock> clock = std::make_shared<common::ManualClock>();
  std::atomic<int> loads = 0, alive = 0, returned = 0;
  std::array<std::promise<void>, 4> gates;
  std::array<bool, 4> opened{};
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

// Only a helper asked to (the application's own) loads in the background, once no request has
// come for the quiet time, on a thread of its own at the lowest CPU priority. What it brings is let
// go like anything loaded, the idle time after the load when nothing used it, and not loaded again
// in the background for a user who never needed it; after a recognition (a capture over a picture)
// it is loaded again in the background, once the user is back after it was let go, at the next
// quiet time.
TEST_F(LazyRecognizerTest, PreloadsWhenAskedOnceQuietAtIdlePriorityAndLetsGoAfterTheIdleTime) {
  {
    LazyRecognizer alone(gated_load(), kRecognizerIdle, clock);
    clock->advance(std::chrono::hours(1));
    std::this_thread::sleep_for(20ms);  // time for a wrong load to show
    EXPECT_EQ(loads, 0) << "a helper asked nothing loads nothing";
  }
  LazyRecognizer r(gated_load(), kRecognizerIdle, clock);
  r.preload_when_quiet(5s);
  clock->advance(4s);
  r.note_request();
  clock->advance(4s);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(loads, 0) << "a request starts the quiet time again";
  clock->advance(1s);
  ASSERT_TRUE(soon([&] { return loads == 1; }));
  const pid_t preload = thread_id(kPreloadThreadName);
  ASSERT_NE(preload, 0);
  EXPECT_FALSE(thread_named(kLoadThreadName)) << "no request waits for this load";
  EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(preload)), 19) << "the background load at normal priority";
  open_gate(0);
  ASSERT_TRUE(soon([&] { return r.loaded() && !r.loading(); }));

  // Unused, it goes the idle time after its load, and nothing loads it again, however long the
  // helper runs and whatever requests come.
  clock->advance(kRecognizerIdle - 1ms);
  std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(r.loaded()) << "let go before the idle time";
  clock->advance(1ms);
  EXPECT_TRUE(soon([&] { return !r.loaded(); }));
  EXPECT_EQ(alive, 0);
  clock->advance(std::chrono::hours(1));
  r.note_request();
  clock->advance(std::chrono::hours(1));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(loads, 1) << "loaded again in the background for a user who never recognised anything";

  // A capture over a picture loads it for itself; once let go after it, it is loaded again in the
  // background at the next quiet time after a request, not at once.
  open_gate(1);
  ASSERT_TRUE(r.recognize("strip.png", {}));
  EXPECT_EQ(loads, 2);
  clock->advance(kRecognizerIdle);
  EXPECT_TRUE(soon([&] { return !r.loaded(); }));
  clock->advance(std::chrono::hours(1));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(loads, 2) << "loaded again before the user is back";
  r.note_request();
  clock->advance(4s);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(loads, 2) << "loaded again before the quiet time";
  clock->advance(1s);
  ASSERT_TRUE(soon([&] { return loads == 3; }));
  EXPECT_TRUE(thread_named(kPreloadThreadName));
  open_gate(2);
  ASSERT_TRUE(soon([&] { return r.loaded() && !r.loading(); }));
  clock->advance(kRecognizerIdle);
  EXPECT_TRUE(soon([&] { return !r.loaded(); }));
  r.note_request();
  clock->advance(std::chrono::hours(1));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(loads, 3) << "loaded in the background twice for one capture over a picture";
  drain(0);
}

// A recognition that comes while the background load runs waits for that load, which the request
// raises to its own priority (on a busy machine a thread at the lowest priority hardly runs);
// where the system refuses, the recognition loads at normal priority on the thread the
// application looks for, and whichever load ends first is kept, the other's recogniser dropped.
TEST_F(LazyRecognizerTest, ARecognitionDuringTheBackgroundLoadWaitsForItAtItsOwnPriority) {
  for (const bool allowed : {true, false}) {
    SCOPED_TRACE(allowed ? "raised" : "the system refuses to raise it");
    std::array<std::promise<void>, 4> fresh;
    gates.swap(fresh);
    opened = {};
    loads = 0;
    returned = 0;
    std::vector<pid_t> raised;
    LazyRecognizer r(gated_load(), kRecognizerIdle, clock, [&](pid_t tid) {
      raised.push_back(tid);
      return allowed;
    });
    r.preload_when_quiet(0s);
    ASSERT_TRUE(soon([&] { return loads == 1 && thread_named(kPreloadThreadName); }));
    const pid_t preload = thread_id(kPreloadThreadName);
    r.note_request();
    auto first = std::async(std::launch::async, [&] { return r.recognize("strip.png", {}); });
    if (allowed) {
      std::this_thread::sleep_for(20ms);  // time for a wrong load of its own to show
      EXPECT_EQ(loads, 1) << "a second load";
      EXPECT_EQ(first.wait_for(0s), std::future_status::timeout) << "did not wait for the background load";
      open_gate(0);
    } else {
      ASSERT_TRUE(soon([&] { return loads == 2; }));
      EXPECT_TRUE(thread_named(kLoadThreadName));
      open_gate(1);
    }
    ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
    ASSERT_TRUE(first.get());
    EXPECT_EQ(raised, std::vector<pid_t>{preload}) << "raised once, the background load's thread";
    if (!allowed) {
      EXPECT_TRUE(r.loading()) << "the background load still runs";
      open_gate(0);
      ASSERT_TRUE(soon([&] { return !r.loading(); }));
      EXPECT_EQ(alive, 1) << "the later recogniser is dropped";
    }
    ASSERT_TRUE(r.recognize("strip.png", {}));
    EXPECT_EQ(loads, allowed ? 1 : 2);
    drain(1);
  }
}

// Loads held off from outside (the application's hold, handed to a new helper): a recognition
// fails at once with the reason given, without a load, and the background load waits for the
// hold's end.
TEST_F(LazyRecognizerTest, HeldLoadsFailAtOnceAndTheBackgroundLoadWaitsForTheHoldsEnd) {
  LazyRecognizer r(gated_load(), kRecognizerIdle, clock);
  r.hold_loads(60s, common::Error::msg("held off"));
  r.preload_when_quiet(5s);
  auto held = r.recognize("strip.png", {});
  ASSERT_FALSE(held);
  EXPECT_EQ(common::error_text(held.error()), "text recognition could not be loaded: held off");
  clock->advance(59s);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(loads, 0);
  clock->advance(1s);
  ASSERT_TRUE(soon([&] { return loads == 1; }));
  open_gate(0);
  ASSERT_TRUE(soon([&] { return r.loaded(); }));
  drain(1);
}

// The client gone (nobody reads the helper's replies): the recognition waiting for a load that
// hangs fails at once, no later one loads, and the recogniser goes without waiting for the load
// thread.
TEST_F(LazyRecognizerTest, AbandonEndsTheWaitForALoadAndNothingWaitsForTheLoadThread) {
  auto r = std::make_unique<LazyRecognizer>(gated_load(), kRecognizerIdle, clock);
  auto waiting = std::async(std::launch::async, [&] { return r->recognize("strip.png", {}); });
  ASSERT_TRUE(soon([&] { return loads == 1; }));
  EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
  r->abandon();
  ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
  auto failed = waiting.get();
  ASSERT_FALSE(failed);
  EXPECT_EQ(common::error_text(failed.error()), "text recognition could not be loaded: the client has gone during the load");
  auto after = r->recognize("strip.png", {});
  ASSERT_FALSE(after);
  EXPECT_EQ(loads, 1);
  EXPECT_TRUE(r->loading());
  auto gone = std::async(std::launch::async, [&] { r.reset(); });
  EXPECT_EQ(gone.wait_for(10s), std::future_status::ready) << "the destructor waits for the load that hangs";
  drain(0);
}

}  // namespace
}  // namespace capture
