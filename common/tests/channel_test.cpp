/*
 * Checks channel timeouts and closing, the manual clock's arithmetic and the log filter's
 * matching, using a clock moved by hand so that no test sleeps.
 */
#include <gtest/gtest.h>

#include <thread>

#include "common/channel.h"
#include "common/log.h"

using namespace common;
using namespace std::chrono_literals;

namespace {

TEST(Channel, TimeoutFollowsTheManualClock) {
  auto clock = std::make_shared<ManualClock>();
  Channel<int> ch(clock);
  RecvStatus status = RecvStatus::Ok;
  std::optional<int> got;
  std::thread t([&] { got = ch.recv_timeout(5s, &status); });
  // The receiver must be waiting before time moves; if the clock advanced first, its 5 s would
  // count from a later moment and the join below could hang.
  clock->wait_for_waiters(1);
  clock->advance(4s);
  EXPECT_EQ(clock->waiters(), 1u);  // still waiting: 1 s to go
  clock->advance(1s);
  t.join();
  EXPECT_FALSE(got);
  EXPECT_EQ(status, RecvStatus::Timeout);
}

TEST(Channel, ValuesBeatTimeoutAndCloseEnds) {
  auto clock = std::make_shared<ManualClock>();
  Channel<std::string> ch(clock);
  std::thread t([&] { ch.send("a"); });
  RecvStatus status;
  // Nothing advances the clock here, so the 900 s cannot run out: only the sent value can end the
  // wait.
  auto v = ch.recv_timeout(900s, &status);
  t.join();
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, "a");
  EXPECT_EQ(status, RecvStatus::Ok);
  ch.send("b");
  ch.close();
  EXPECT_FALSE(ch.send("c"));
  EXPECT_EQ(*ch.recv(), "b");  // what was queued before closing is still delivered
  EXPECT_FALSE(ch.recv());
  EXPECT_FALSE(ch.recv_timeout(1s, &status));
  EXPECT_EQ(status, RecvStatus::Closed);
}

TEST(Clock, ManualWallTime) {
  ManualClock clock(1'000'000);
  clock.advance(2500ms);
  EXPECT_EQ(clock.wall_ms(), 1'002'500);
  // 1,002,500 ms is 1002.5 s, and the fraction is dropped. The wall time begins at the
  // constructor's value, while now() counts from zero.
  EXPECT_EQ(clock.wall_seconds(), 1002);
  EXPECT_EQ(clock.now(), Instant(2500ms));
}

TEST(Log, FilterDirectives) {
  log::set_filter("warn,engine::ja=debug,present=off");
  EXPECT_TRUE(log::enabled(log::Level::Warn, "core"));
  EXPECT_FALSE(log::enabled(log::Level::Info, "core"));
  EXPECT_TRUE(log::enabled(log::Level::Debug, "engine::ja::lookup"));
  EXPECT_FALSE(log::enabled(log::Level::Debug, "engine::japan"));  // prefixes stop at "::"
  EXPECT_FALSE(log::enabled(log::Level::Error, "present"));
  log::set_filter("");
  EXPECT_TRUE(log::enabled(log::Level::Info, "anything"));
  EXPECT_FALSE(log::enabled(log::Level::Debug, "anything"));
  // The filter outlives the test, so a fixed one is set for whatever runs next in the process.
  log::set_filter("warn");
}

}  // namespace
