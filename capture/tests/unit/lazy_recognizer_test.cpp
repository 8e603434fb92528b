#include "capture/lazy_recognizer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace capture {
namespace {

using namespace std::chrono_literals;

// A recogniser that reads one line and counts how many of its kind are alive.
class Counted final : public Recognizer {
 public:
  explicit Counted(int& alive) : alive_(alive) { ++alive_; }
  ~Counted() override { --alive_; }
  common::Result<std::vector<OcrLine>> recognize(const std::filesystem::path&, Point) override {
    return std::vector<OcrLine>{OcrLine{"line", {}, Rect{0, 0, 10, 10}}};
  }

 private:
  int& alive_;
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

TEST(LazyRecognizer, LoadsForTheFirstRecognitionAndLetsGoAfterFiveMinutesUnused) {
  auto clock = std::make_shared<common::ManualClock>();
  int loads = 0, alive = 0;
  std::vector<std::string> notes;
  {
    LazyRecognizer r(
        [&] {
          ++loads;
          return std::make_unique<Counted>(alive);
        },
        [&](bool loaded) { notes.push_back(loaded ? "loaded" : "loading"); }, kRecognizerIdle, clock);
    EXPECT_FALSE(r.loaded());
    EXPECT_EQ(loads, 0);

    auto lines = r.recognize("strip.png", {});
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->front().text, "line");
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(notes, (std::vector<std::string>{"loading", "loaded"}));

    // Each recognition starts the five minutes again.
    clock->advance(4min);
    ASSERT_TRUE(r.recognize("strip.png", {}));
    clock->advance(4min);
    std::this_thread::sleep_for(20ms);  // time for a wrong release to show
    EXPECT_TRUE(r.loaded());
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(notes.size(), 2u) << "no notes without a load";

    clock->advance(1min);
    EXPECT_TRUE(soon([&] { return !r.loaded(); }));
    EXPECT_EQ(alive, 0);

    // Let go, it is loaded again by the next recognition, with its notes.
    ASSERT_TRUE(r.recognize("strip.png", {}));
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(notes, (std::vector<std::string>{"loading", "loaded", "loading", "loaded"}));
    EXPECT_EQ(alive, 1);
  }
  // Destroyed while loaded: its thread ends and the recogniser goes with it.
  EXPECT_EQ(alive, 0);
}

}  // namespace
}  // namespace capture
