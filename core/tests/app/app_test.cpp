/*
 * Tests the app state's helper functions, the history recorder and the cloud status through a
 * fresh TestApp in each test. A test sets fields on the state directly, calls free functions on
 * it, then checks the return value, the changed state or the emitted events, which are compared as
 * a name, a space and compact JSON. Where time matters, the tests move TestApp's clock by hand
 * instead of sleeping. Tests that read app->history must call open_history() first.
 */
#include <gtest/gtest.h>

#include <thread>

#include "common/text.h"
#include "core/app.h"
#include "core/cloud.h"
#include "core/recording.h"
#include "engine/history/history.h"
#include "support/test_app.h"

using namespace core;
using common::Json;

namespace {

TEST(AppHelpers, PointInPopupIsInclusive) {
  TestApp t;
  EXPECT_TRUE(point_in_popup(*t.app, 0, 0));  // nothing reported yet: only the origin
  EXPECT_FALSE(point_in_popup(*t.app, 1, 0));
  // The frame is x, y, width, height, so it spans x 100 to 300 and y 50 to 150 with both ends
  // included: (300,150) is inside, while (301,60) and (150,151) are one step out.
  t.app->popup_frame = {100, 50, 200, 100};
  struct Case {
    int x, y;
    bool in;
  } cases[] = {{100, 50, true}, {300, 150, true}, {99, 60, false}, {301, 60, false}, {150, 151, false}, {-5, 60, false}};
  for (auto c : cases) EXPECT_EQ(point_in_popup(*t.app, c.x, c.y), c.in) << c.x << "," << c.y;
}

// An entry matches an equal name, ignoring ASCII case, or a name that continues it with a hyphen
// and at least one more character. The order of the two arguments matters, and an empty string on
// either side matches nothing.
TEST(AppHelpers, ExcludedEntriesNameAProgramByAnyOfItsNames) {
  struct Case {
    const char* entry;
    const char* name;
    bool names;
  };
  const Case cases[] = {
      {"firefox", "firefox", true},
      {"FIREFOX", "firefox", true},                // ASCII case ignored
      {"Éditeur", "éditeur", false},               // only ASCII case
      {"firefox", "firefox-esr", true},            // Debian's Firefox ESR: class and executable
      {"firefox", "firefox-developer-edition", true},
      {"libreoffice", "libreoffice-writer", true},
      {"firefox-esr", "firefox", false},           // an edition names only itself
      {"firefox", "firefoxy", false},
      {"firefox", "firefox-", false},              // no edition after the hyphen
      {"fire", "firefox-esr", false},
      {"org", "org.gnome.nautilus", false},
      {"", "firefox", false},
      {"firefox", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(excluded_entry_names(c.entry, c.name), c.names) << c.entry << " / " << c.name;
}

TEST(AppHelpers, FrontmostExcludedByAnyOfItsNames) {
  TestApp t;
  t.app->settings.excludedApps = {"FIREFOX", "Éditeur", "steam"};
  struct Case {
    const char* frontmost;  // class, instance and executable, one per line
    bool excluded;
  };
  // One matching line is enough: "game.exe\ngame.exe\nsteam" is excluded by its third line.
  // "steam_app_70" is not, because an underscore does not start an edition the way a hyphen does,
  // and blank lines match nothing.
  const Case cases[] = {
      {"", false},
      {"firefox", true},
      {"éditeur", false},
      {"firefox-esr\nnavigator\nfirefox-esr", true},
      {"hl_linux\nsteam_app_70\nhl_linux", false},
      {"game.exe\ngame.exe\nsteam", true},
      {"\n\nkate\n", false},
  };
  for (const Case& c : cases) {
    t.app->frontmost = c.frontmost;
    EXPECT_EQ(frontmost_is_excluded(*t.app), c.excluded) << c.frontmost;
  }
}

TEST(AppHelpers, EventsAreCompactAndSorted) {
  TestApp t;
  emit_event(*t.app, "notify", Json{{"title", "T"}, {"body", "B"}});
  // The 1/3 step sends the notice, the progress and the tooltip; the 2/3 step sends only the last
  // two.
  shipped_import_progress(*t.app, "EDICT", 1, 3);
  shipped_import_progress(*t.app, "EDICT", 2, 3);
  // Without a title there is one progress event, with no "title" key and no tooltip.
  import_progress(*t.app, 4, 5);
  std::vector<std::string> want = {
      R"(notify {"body":"B","title":"T"})",
      R"(notify {"body":"第一次啟動會匯入內附的日文字典,約需 30 秒;期間已可查詢。","title":"Kivomar 正在準備字典"})",
      R"(import-progress {"done":1,"title":"EDICT","total":3})",
      R"(tooltip {"text":"Kivomar — 正在匯入字典「EDICT」1/3"})",
      R"(import-progress {"done":2,"title":"EDICT","total":3})",
      R"(tooltip {"text":"Kivomar — 正在匯入字典「EDICT」2/3"})",
      R"(import-progress {"done":4,"total":5})",
  };
  EXPECT_EQ(t.events(), want);
}

// Both threads see a visible popup, yet only one may send "hide". Testing popup_visible and
// clearing it must therefore be a single step; the rounds repeat the race to give a split step
// chances to show.
TEST(AppHelpers, ApplyDisabledHidesOnceAcrossThreads) {
  for (int round = 0; round < 50; ++round) {
    TestApp t;
    t.app->popup_visible = true;
    std::thread a([&] { apply_disabled(*t.app); });
    std::thread b([&] { apply_disabled(*t.app); });
    a.join();
    b.join();
    ASSERT_EQ(t.events(), std::vector<std::string>{"hide {}"});
  }
  // A windowed popup outlives disabling: it stays visible and no event is sent.
  TestApp windowed;
  windowed.app->popup_visible = true;
  windowed.app->settings.popupWindowed = true;
  apply_disabled(*windowed.app);
  EXPECT_TRUE(windowed.app->popup_visible);
  EXPECT_TRUE(windowed.events().empty());
}

TEST(AppHelpers, ClipTipLine) {
  // 44 characters is the longest line kept whole. The limit counts characters, not bytes: 45 kana
  // take 135 bytes in UTF-8 and are still cut after the 44th.
  std::string s44(44, 'a');
  EXPECT_EQ(clip_tip_line(s44), s44);
  EXPECT_EQ(clip_tip_line(s44 + "b"), s44 + "…");
  std::string kana;
  for (int i = 0; i < 45; ++i) kana += "あ";
  EXPECT_EQ(common::char_count(clip_tip_line(kana)), 45u);  // 44 characters and the ellipsis
}

TEST(Recording, HonoursSettingAndAnnounces) {
  TestApp t;
  t.open_history();
  auto wake = std::make_shared<common::Channel<bool>>();
  // The channel has to be in place before recording, because the sync request is read back from it
  // at the end of the test.
  t.app->cloud.wake = wake;
  engine::history::LookupRecord rec{"ja", "食べる", "たべる", "to eat", "", {}, std::nullopt};

  t.app->settings.recordHistory = false;
  record_into_history(*t.app, rec);
  EXPECT_TRUE(t.events().empty());
  EXPECT_EQ(t.app->history->totals()->words, 0);

  t.app->settings.recordHistory = true;
  record_into_history(*t.app, rec);
  EXPECT_EQ(t.events(), std::vector<std::string>{"history-changed {}"});
  EXPECT_EQ(t.app->history->totals()->words, 1);
  EXPECT_EQ(wake->try_recv(), std::optional<bool>(false));  // a debounced sync request
}

TEST(Recording, PendingRecordWaitsSevenTenths) {
  TestApp t;
  t.open_history();
  engine::history::LookupRecord first{"en", "first", "", "", "", {}, std::nullopt};
  engine::history::LookupRecord second{"en", "second", "", "", "", {}, std::nullopt};
  set_pending_record(*t.app, first);
  t.clock->advance(std::chrono::milliseconds(300));
  // The delay restarts with the replacement. At the first flush 990 ms have passed since "first"
  // was set but only 690 since "second", so nothing is written; 10 ms more make exactly 700, which
  // is enough.
  set_pending_record(*t.app, second);  // replaces the first, which is never recorded
  t.clock->advance(std::chrono::milliseconds(690));
  flush_pending_record(*t.app);
  EXPECT_EQ(t.app->history->totals()->words, 0);
  t.clock->advance(std::chrono::milliseconds(10));
  flush_pending_record(*t.app);
  EXPECT_FALSE(t.app->pending_record);
  auto items = *t.app->history->list("", std::nullopt, false, 10);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].word, "second");
}

TEST(Cloud, StatusObjectAndClear) {
  TestApp t;
  t.app->cloud.status = CloudStatus{true, "a@b.c", {{"d1", "pc", "linux", 5}}, "me", false, 7, "boom", false};
  EXPECT_EQ(common::write_json(cloud_status_json(cloud_status_snapshot(*t.app))),
            R"({"devices":[{"id":"d1","lastSeen":5,"name":"pc","platform":"linux"}],"email":"a@b.c","lastError":"boom",)"
            R"("lastSyncAt":7,"pending":false,"signedIn":true,"syncing":false,"thisDevice":"me"})");
  // Clearing drops the account, its devices and the last sync results but keeps thisDevice. Unset
  // values are written as null, so the set of keys stays the same.
  clear_account(*t.app);
  EXPECT_EQ(common::write_json(cloud_status_json(cloud_status_snapshot(*t.app))),
            R"({"devices":[],"email":null,"lastError":null,"lastSyncAt":null,"pending":false,"signedIn":false,"syncing":false,"thisDevice":"me"})");
  request_sync(t.app->cloud, true);  // no channel yet: nothing happens
}

}  // namespace

namespace {

TEST(AppHelpers, DictionariesReadyWaitsOnTheClock) {
  TestApp t;
  bool ready = true;
  std::thread waiter([&] { ready = wait_dictionaries_ready(*t.app, std::chrono::seconds(180)); });
  // The thread must already be waiting on the clock before it moves. If the clock advanced first,
  // the 180 seconds would be counted from the later time and join() would never return.
  t.clock->wait_for_waiters(1);
  t.clock->advance(std::chrono::seconds(180));
  waiter.join();
  EXPECT_FALSE(ready);
  mark_dictionaries_ready(*t.app);
  // With a zero timeout the call still returns true, so readiness counts even when there is no
  // time left to wait.
  EXPECT_TRUE(wait_dictionaries_ready(*t.app, std::chrono::seconds(0)));
}

}  // namespace
