// The lookup event loop: presses, taps, hold-to-scan, mouse downs and the search box, against a
// scripted capturer, a small real engine and history, and a manual clock.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "core/events_loop.h"
#include "engine/history/history.h"
#include "lookup/lookup_fixture.h"
#include "support/test_app.h"

namespace {

using namespace std::chrono_literals;
using common::Json;
using hook::HookEvent;
using road_test::hit;
using road_test::miss;
using road_test::ScriptedCapturer;

road_test::SmallEngine& small_engine() {
  static road_test::SmallEngine engine;
  return engine;
}

HookEvent press(int32_t x, int32_t y) { return {hook::kEventPress, x, y}; }
HookEvent tap(int32_t x, int32_t y) { return {hook::kEventTap, x, y}; }
HookEvent move(int32_t x, int32_t y) { return {hook::kEventScanMove, x, y}; }
HookEvent down(int32_t x, int32_t y) { return {hook::kEventMouseDown, x, y}; }

class Loop : public ::testing::Test {
 protected:
  Loop() {
    t.open_history();
    t.app->engine = small_engine().shared();
    shared->fallback = hit("食べた", 0);
    loop = std::make_unique<core::EventsLoop>(*t.app, channel, std::make_unique<ScriptedCapturer>(shared, t.clock));
  }

  // Sends the event (not a move) and handles it on this thread.
  void handle(HookEvent e) {
    channel->send(e);
    ASSERT_TRUE(loop->step());
  }

  // The emitted events, shortened: "lookup X,Y KIND[ prefetched|fresh][ rect]", "hide",
  // "history-changed".
  std::vector<std::string> emitted() {
    std::vector<std::string> out;
    for (const auto& line : t.events()) {
      const auto space = line.find(' ');
      const std::string name = line.substr(0, space);
      if (name != "lookup") {
        out.push_back(name);
        continue;
      }
      const Json e = Json::parse(line.substr(space + 1));
      std::string s = "lookup " + std::to_string(e["x"].get<int>()) + "," + std::to_string(e["y"].get<int>()) + " " +
                      e["payload"]["kind"].get<std::string>();
      if (e["payload"].contains("timing"))
        s += e["payload"]["timing"].value("prefetched", false) ? " prefetched" : " fresh";
      if (!e["lineRect"].is_null()) s += " rect";
      out.push_back(s);
    }
    return out;
  }

  std::vector<std::string> captures() {
    std::lock_guard g(shared->mutex);
    std::vector<std::string> out;
    for (const auto& c : shared->calls) out.push_back(std::to_string(c.x) + "," + std::to_string(c.y));
    return out;
  }

  int64_t history_rows() { return t.app->history->totals()->words; }

  TestApp t;
  std::shared_ptr<hook::EventChannel> channel = std::make_shared<hook::EventChannel>(t.clock);
  std::shared_ptr<ScriptedCapturer::Shared> shared = std::make_shared<ScriptedCapturer::Shared>();
  std::unique_ptr<core::EventsLoop> loop;
};

// ---- presses, taps, mouse downs and the search box ----

using StateChange = std::function<void(core::AppState&)>;
using Step = std::variant<HookEvent, StateChange>;

struct Scenario {
  const char* name;
  StateChange setup;
  std::vector<Step> steps;
  std::vector<std::string> captures;
  std::vector<std::string> emitted;
  std::vector<common::Result<core::CaptureResult>> script = {};
  std::set<size_t> loading = {};  // captures that wait for text recognition to load
};

void visible_popup(core::AppState& app) {
  app.popup_visible = true;
  app.popup_frame = core::PopupFrame{0, 0, 50, 50};
  app.last_point_x = 200;
  app.last_point_y = 200;
}

TEST_F(Loop, PressTapAndMouseDownScenarios) {
  const StateChange none = [](core::AppState&) {};
  const StateChange searching_on = [](core::AppState& a) { a.searching = true; };
  const StateChange searching_off = [](core::AppState& a) { a.searching = false; };
  const std::vector<Scenario> scenarios = {
      {"press then tap on the spot uses the prefetch", none, {press(100, 100), tap(100, 100)}, {"100,100"},
       {"history-changed", "lookup 100,100 terms prefetched rect"}},
      {"tap 4 away on both axes still uses it", none, {press(100, 100), tap(104, 96)}, {"100,100"},
       {"history-changed", "lookup 104,96 terms prefetched rect"}},
      {"tap 5 away captures again", none, {press(100, 100), tap(105, 100)}, {"100,100", "105,100"},
       {"history-changed", "lookup 105,100 terms fresh rect"}},
      {"a tap without a press captures", none, {tap(30, 40)}, {"30,40"},
       {"history-changed", "lookup 30,40 terms fresh rect"}},
      {"a second press replaces the prefetch", none, {press(1, 1), press(300, 300), tap(1, 1)},
       {"1,1", "300,300", "1,1"}, {"history-changed", "lookup 1,1 terms fresh rect"}},
      {"tap within 15 of the last lookup hides the visible popup", visible_popup, {tap(215, 185)}, {}, {"hide"}},
      {"tap 16 away looks up", visible_popup, {tap(216, 200)}, {"216,200"},
       {"history-changed", "lookup 216,200 terms fresh rect"}},
      {"the toggle drops the prefetch", visible_popup, {press(200, 200), tap(200, 200), tap(200, 200)},
       {"200,200", "200,200"}, {"hide", "history-changed", "lookup 200,200 terms fresh rect"}},
      {"a windowed popup never toggles",
       [](core::AppState& a) {
         visible_popup(a);
         a.settings.popupWindowed = true;
       },
       {tap(200, 200), down(500, 500)}, {"200,200"}, {"history-changed", "lookup 200,200 terms fresh rect"}},
      {"tapTogglesPopup off looks up",
       [](core::AppState& a) {
         visible_popup(a);
         a.settings.tapTogglesPopup = false;
       },
       {tap(200, 200)}, {"200,200"}, {"history-changed", "lookup 200,200 terms fresh rect"}},
      {"a press on the visible popup captures nothing; the tap captures", visible_popup,
       {press(10, 10), tap(10, 10)}, {"10,10"}, {"history-changed", "lookup 10,10 terms fresh rect"}},
      {"lookups off: nothing but the mouse down's hide",
       [](core::AppState& a) {
         visible_popup(a);
         a.enabled = false;
       },
       {press(100, 100), tap(100, 100), move(100, 100), tap(200, 200), down(100, 100)}, {}, {"hide"}},
      {"excluded application: no lookups, mouse downs still hide",
       [](core::AppState& a) {
         visible_popup(a);
         a.frontmost = "kate";
         a.settings.excludedApps = {"Kate"};
       },
       {press(100, 100), tap(100, 100), down(10, 10), down(100, 100)}, {}, {"hide"}},
      {"mouse downs: inside the popup nothing, outside hide once", visible_popup,
       {down(50, 50), down(51, 50), down(300, 300)}, {}, {"hide"}},
      {"search box open: only mouse downs count; the prefetch is dropped", none,
       {press(100, 100), searching_on, tap(100, 100), move(5, 5), press(7, 7),
        [](core::AppState& a) { visible_popup(a); }, down(10, 10), down(100, 100), searching_off, tap(100, 100)},
       {"100,100", "100,100"}, {"hide", "history-changed", "lookup 100,100 terms fresh rect"}},
      {"a move interrupted by a tap scans nothing", none, {move(100, 100), tap(100, 100)}, {"100,100"},
       {"history-changed", "lookup 100,100 terms fresh rect"}},
      {"a failed capture shows its message and records nothing", none, {press(1, 2), tap(1, 2)}, {"1,2"},
       {"lookup 1,2 empty"}, {common::fail(common::Error::msg("x").context("capture timed out twice"))}},
      {"a miss shows its message", none, {tap(1, 2)}, {"1,2"}, {"lookup 1,2 empty"}, {miss()}},
      {"a symbol shows its message with timing", none, {press(1, 2), tap(1, 2)}, {"1,2"},
       {"lookup 1,2 empty prefetched rect"}, {hit("。。。", 1)}},
      {"history recording off", [](core::AppState& a) { a.settings.recordHistory = false; }, {tap(1, 2)}, {"1,2"},
       {"lookup 1,2 terms fresh rect"}},
      // While a capture waits for text recognition to load, the popup says so at once; the result
      // takes its place when it comes: the tap's, or the press's own where its tap has not come by
      // then (the key still down), and that tap shows it again, records it and is no toggle.
      {"a tap that waits for a load says so before its result", none, {tap(30, 40)}, {"30,40"},
       {"lookup 30,40 empty", "history-changed", "lookup 30,40 terms fresh rect"}, {}, {0}},
      {"a press that waits for a load says so; its tap in meanwhile shows the result", none,
       {press(100, 100), tap(100, 100)}, {"100,100"},
       {"lookup 100,100 empty", "history-changed", "lookup 100,100 terms prefetched rect"}, {}, {0}},
      {"a press that waits for a load, the key still down, shows its result", none,
       {press(100, 100), none, tap(100, 100)}, {"100,100"},
       {"lookup 100,100 empty", "lookup 100,100 terms fresh rect", "history-changed",
        "lookup 100,100 terms prefetched rect"},
       {}, {0}},
      {"the tap of a press that showed its result is no toggle", visible_popup, {press(200, 200), none, tap(200, 200)},
       {"200,200"},
       {"lookup 200,200 empty", "lookup 200,200 terms fresh rect", "history-changed",
        "lookup 200,200 terms prefetched rect"},
       {}, {0}},
      {"a press that showed its result, then a tap elsewhere", none, {press(100, 100), none, tap(300, 300)},
       {"100,100", "300,300"},
       {"lookup 100,100 empty", "lookup 100,100 terms fresh rect", "history-changed", "lookup 300,300 terms fresh rect"},
       {}, {0}},
  };
  for (const auto& s : scenarios) {
    SCOPED_TRACE(s.name);
    // Each scenario starts from a fresh state, loop and script.
    t.clear_events();
    {
      std::lock_guard g(shared->mutex);
      shared->calls.clear();
      shared->script.assign(s.script.begin(), s.script.end());
      shared->loading = s.loading;
    }
    auto& app = *t.app;
    app.popup_visible = false;
    app.searching = false;
    app.enabled = true;
    app.popup_frame = {};
    app.last_point_x = app.last_point_y = 0;
    app.frontmost.clear();
    app.settings = core::Settings{};
    loop = std::make_unique<core::EventsLoop>(app, channel, std::make_unique<ScriptedCapturer>(shared, t.clock));
    s.setup(app);
    // Consecutive events go into the channel together (a move must be followed by the event that
    // ends its rest); a setup step runs once the loop has handled everything before it.
    auto drain = [&] {
      while (channel->size() > 0 || loop->has_queued()) ASSERT_TRUE(loop->step());
    };
    for (const auto& step : s.steps) {
      if (auto* e = std::get_if<HookEvent>(&step)) {
        channel->send(*e);
      } else {
        drain();
        std::get<StateChange>(step)(app);
      }
    }
    drain();
    EXPECT_EQ(captures(), s.captures);
    EXPECT_EQ(emitted(), s.emitted);
  }
}

TEST_F(Loop, TapRecordsAndSendsThePayloadWithTiming) {
  handle(press(100, 100));
  EXPECT_TRUE(loop->has_prefetch());
  EXPECT_TRUE(t.events().empty());  // a press never emits or records
  handle(tap(101, 99));
  EXPECT_FALSE(loop->has_prefetch());
  EXPECT_TRUE(t.app->popup_visible.load());
  EXPECT_EQ(t.app->last_point_x, 101);
  EXPECT_EQ(t.app->last_point_y, 99);
  EXPECT_EQ(history_rows(), 1);
  const auto events = t.events();
  ASSERT_EQ(events.size(), 2u);
  const Json e = Json::parse(events[1].substr(events[1].find(' ') + 1));
  EXPECT_EQ(e["lineRect"], Json::array({10.0, 20.0, 300.0, 24.0}));
  EXPECT_EQ(e["payload"]["result"]["entries"][0]["expression"], "食べる");
  EXPECT_EQ(e["payload"]["timing"],
            (Json{{"captureMs", 0}, {"lookupMs", 0}, {"prefetched", true}, {"source", "accessibility"}}));
}

// While the shipped dictionaries come in, a lookup that finds no word (a kanji card: the word's
// dictionary may not be in yet) is shown but not recorded; one that finds a word is recorded.
TEST_F(Loop, KanjiCardsAreNotRecordedWhileTheShippedDictionariesComeIn) {
  t.app->importing_shipped = true;
  shared->fallback = hit("猫", 0);
  handle(tap(100, 100));
  shared->fallback = hit("食べた", 0);
  handle(tap(300, 300));
  t.app->importing_shipped = false;
  shared->fallback = hit("猫", 0);
  handle(tap(500, 500));
  EXPECT_EQ(emitted(), (std::vector<std::string>{"lookup 100,100 kanji fresh rect", "history-changed",
                                                 "lookup 300,300 terms fresh rect", "history-changed",
                                                 "lookup 500,500 kanji fresh rect"}));
  EXPECT_EQ(history_rows(), 2);
}

// ---- hold-to-scan on the manual clock ----

class HoldScan : public Loop {
 protected:
  // Runs one step of the loop on a worker thread while the test drives the clock.
  void start_step() {
    pending_step = std::async(std::launch::async, [this] { return loop->step(); });
  }
  bool step_done() {
    return eventually([&] { return pending_step.wait_for(0s) == std::future_status::ready; }) && pending_step.get();
  }
  // True once the loop has taken every event sent and waits on the clock.
  bool resting() {
    return eventually([&] { return channel->size() == 0 && t.clock->waiters() >= 1; });
  }
  common::Duration since_start(size_t call) {
    std::lock_guard g(shared->mutex);
    return shared->calls.at(call).at - t0;
  }
  // A complete scan: a move, 350 ms of rest.
  void scan(HookEvent e) {
    channel->send(e);
    start_step();
    ASSERT_TRUE(resting());
    t.clock->advance(core::kScanRest);
    ASSERT_TRUE(step_done());
  }

  common::Instant t0 = t.clock->now();
  std::future<bool> pending_step;
};

TEST_F(HoldScan, ScansOnceThePointerRested350ms) {
  channel->send(move(100, 100));
  start_step();
  ASSERT_TRUE(resting());
  t.clock->advance(349ms);
  ASSERT_TRUE(resting());
  t.clock->advance(1ms);
  ASSERT_TRUE(step_done());
  ASSERT_EQ(captures(), (std::vector<std::string>{"100,100"}));
  EXPECT_EQ(since_start(0), 350ms);
  EXPECT_EQ(emitted(), (std::vector<std::string>{"lookup 100,100 terms rect"}));  // no timing on this road
  EXPECT_EQ(t.app->last_point_x, 100);
  EXPECT_EQ(loop->last_scanned_text(), "食べた");
  // The result waits as the pending record.
  EXPECT_EQ(history_rows(), 0);
  std::lock_guard g(t.app->pending_record_mutex);
  ASSERT_TRUE(t.app->pending_record);
  EXPECT_EQ(t.app->pending_record->record.word, "食べる");
}

TEST_F(HoldScan, JitterKeepsTheTimerAndTheReferencePoint) {
  channel->send(move(100, 100));
  start_step();
  ASSERT_TRUE(resting());
  t.clock->advance(200ms);
  channel->send(move(103, 104));  // within 4: ignored
  ASSERT_TRUE(resting());
  channel->send(move(96, 97));
  ASSERT_TRUE(resting());
  t.clock->advance(150ms);
  ASSERT_TRUE(step_done());
  EXPECT_EQ(captures(), (std::vector<std::string>{"100,100"}));
  EXPECT_EQ(since_start(0), 350ms);
}

TEST_F(HoldScan, AMoveOf5RestartsTheTimerAtTheNewPoint) {
  channel->send(move(100, 100));
  start_step();
  ASSERT_TRUE(resting());
  t.clock->advance(200ms);
  channel->send(move(105, 100));
  ASSERT_TRUE(resting());
  t.clock->advance(150ms);
  ASSERT_TRUE(resting());  // 350 ms after the first move, but only 150 after the real one
  t.clock->advance(200ms);
  ASSERT_TRUE(step_done());
  EXPECT_EQ(captures(), (std::vector<std::string>{"105,100"}));
  EXPECT_EQ(since_start(0), 550ms);
  EXPECT_EQ(emitted(), (std::vector<std::string>{"lookup 105,100 terms rect"}));
}

TEST_F(HoldScan, AnotherEventEndsTheRestAndIsHandledNext) {
  channel->send(move(100, 100));
  start_step();
  ASSERT_TRUE(resting());
  t.clock->advance(300ms);
  channel->send(press(400, 400));
  ASSERT_TRUE(step_done());
  EXPECT_TRUE(captures().empty());  // no scan
  EXPECT_FALSE(loop->has_prefetch());
  ASSERT_TRUE(loop->step());  // the queued press, without receiving
  EXPECT_EQ(captures(), (std::vector<std::string>{"400,400"}));
  EXPECT_TRUE(loop->has_prefetch());
}

TEST_F(HoldScan, PendingRecordKeptOnlyAfter700ms) {
  shared->script.push_back(hit("食べた", 0));
  shared->script.push_back(hit("飲む", 0));
  shared->script.push_back(hit("学生", 0));
  // Replaced 350 ms after it was shown: a glance, never recorded.
  scan(move(100, 100));
  scan(move(200, 200));
  EXPECT_EQ(history_rows(), 0);
  // Shown for 450 + 350 = 800 ms when the next result replaces it: recorded then.
  t.clock->advance(450ms);
  scan(move(300, 300));
  EXPECT_EQ(history_rows(), 1);
  EXPECT_EQ(t.app->history->list("", std::nullopt, false, 10)->at(0).word, "飲む");
  EXPECT_EQ(emitted(), (std::vector<std::string>{"lookup 100,100 terms rect", "lookup 200,200 terms rect",
                                                  "history-changed", "lookup 300,300 terms rect"}));
  // Pending for 1 s when a mouse down arrives: recorded at that event.
  t.clock->advance(1s);
  handle(down(10, 10));
  EXPECT_EQ(history_rows(), 2);
  EXPECT_EQ(t.app->history->list("", std::nullopt, false, 10)->at(0).word, "学生");
}

TEST_F(HoldScan, KanjiCardsAreNotRecordedWhileTheShippedDictionariesComeIn) {
  t.app->importing_shipped = true;
  shared->script.push_back(hit("猫", 0));
  scan(move(100, 100));
  t.clock->advance(1s);
  handle(down(10, 10));
  EXPECT_EQ(history_rows(), 0);
  EXPECT_EQ(emitted(), (std::vector<std::string>{"lookup 100,100 kanji rect", "hide"}));
}

// What the reader settles on is recorded: a result that stays on the screen 0.7 s. A young one
// stays pending at the next event while it is shown, and is dropped when the popup is hidden or a
// tap's lookup takes its place before then.
TEST_F(HoldScan, WhatStaysShown700msIsRecorded) {
  // (The press captures too, for the tap it may be the start of.)
  shared->script = {hit("食べた", 0), hit("食べた", 0), hit("飲む", 0), hit("学生", 0), hit("日本", 0)};
  scan(move(100, 100));
  t.clock->advance(699ms);
  handle(press(900, 900));  // a press shows nothing: 食べる is still shown
  EXPECT_EQ(history_rows(), 0);
  t.clock->advance(1ms);
  handle(down(10, 10));
  EXPECT_EQ(history_rows(), 1);

  // A result that `ending` takes off the screen after 300 ms: never recorded, however long until
  // the next event.
  auto shownFor300ms = [&](HookEvent at, HookEvent ending) {
    scan(at);
    t.clock->advance(300ms);
    handle(ending);
    t.clock->advance(5s);
    handle(down(10, 10));
  };
  shownFor300ms(move(200, 200), down(10, 10));  // 飲む, hidden by a click
  EXPECT_EQ(history_rows(), 1);
  shownFor300ms(move(300, 300), tap(600, 600));  // 学生, replaced by a tap's lookup of 日本 (recorded, as taps are)
  EXPECT_EQ(history_rows(), 2);
  EXPECT_EQ(t.app->history->list("", std::nullopt, false, 10)->at(0).word, "日本");
}

// A sweep of the held key across 忙しくて: the key let go before the pointer rested 350 ms ends the
// sweep there, and the word under the pointer at that moment (the particle て) is neither looked up
// nor recorded.
TEST_F(HoldScan, ReleasingTheKeyEndsTheSweepWithoutAScan) {
  channel->send(move(100, 100));
  start_step();
  ASSERT_TRUE(resting());
  t.clock->advance(200ms);
  channel->send(move(140, 100));
  ASSERT_TRUE(resting());
  t.clock->advance(100ms);
  channel->send(HookEvent{hook::kEventScanEnd, 140, 100});
  ASSERT_TRUE(step_done());
  ASSERT_TRUE(loop->step());  // the queued end of the sweep
  t.clock->advance(5s);
  handle(down(10, 10));
  EXPECT_TRUE(captures().empty());
  EXPECT_TRUE(emitted().empty());
  EXPECT_EQ(history_rows(), 0);
}

TEST_F(HoldScan, TheWordShownIsNotShownAgain) {
  scan(move(100, 100));
  scan(move(200, 200));  // the same word while the popup is visible: nothing
  EXPECT_EQ(emitted(), (std::vector<std::string>{"lookup 100,100 terms rect"}));
  t.app->popup_visible = false;  // the front end hid it
  scan(move(300, 300));
  handle(tap(900, 900));  // a tap clears the last scanned text
  EXPECT_EQ(loop->last_scanned_text(), "");
  scan(move(400, 400));
  // (The first result, pending for 700 ms when the third move arrives, is recorded then.)
  EXPECT_EQ(emitted(), (std::vector<std::string>{"lookup 100,100 terms rect", "history-changed",
                                                  "lookup 300,300 terms rect", "history-changed",
                                                  "lookup 900,900 terms fresh rect", "lookup 400,400 terms rect"}));
}

TEST_F(HoldScan, NothingReadableShowsNothing) {
  shared->script.push_back(miss());
  shared->script.push_back(common::fail("capture timed out twice"));
  shared->script.push_back(hit("。。。", 1));  // a message payload
  shared->script.push_back(hit("ぬぬ", 0));    // a miss in the dictionary
  for (int i = 0; i < 4; ++i) scan(move(100 * i, 0));
  EXPECT_EQ(captures().size(), 4u);
  EXPECT_TRUE(t.events().empty());
  std::lock_guard g(t.app->pending_record_mutex);
  EXPECT_FALSE(t.app->pending_record);
}

TEST_F(HoldScan, NoScanOverTheVisiblePopupOrWhenOff) {
  visible_popup(*t.app);
  scan(move(10, 10));
  t.app->popup_visible = false;
  t.app->enabled = false;
  scan(move(10, 10));
  EXPECT_TRUE(captures().empty());
}

TEST_F(HoldScan, DisconnectionScansAtOnceThenEndsTheLoop) {
  channel->send(move(100, 100));
  channel->close();
  ASSERT_TRUE(loop->step());
  EXPECT_EQ(captures(), (std::vector<std::string>{"100,100"}));
  EXPECT_EQ(since_start(0), 0ms);
  EXPECT_FALSE(loop->step());
}

TEST(EventsLoopRun, PrestartsAndStopsTheCapturerWhenTheHookGoes) {
  TestApp t;
  road_test::SmallEngine& engine = small_engine();
  t.app->engine = engine.shared();
  auto shared = std::make_shared<ScriptedCapturer::Shared>();
  shared->fallback = hit("食べた", 0);
  auto channel = std::make_shared<hook::EventChannel>(t.clock);
  channel->send(press(1, 1));
  channel->send(tap(1, 1));
  channel->close();
  core::events_loop(*t.app, channel, std::make_unique<ScriptedCapturer>(shared, t.clock));
  EXPECT_EQ(shared->prestarts, 1);
  EXPECT_TRUE(shared->destroyed);
  EXPECT_EQ(shared->calls.size(), 1u);
  ASSERT_EQ(t.events().size(), 1u);  // no history open: nothing recorded, the lookup sent
}

}  // namespace
