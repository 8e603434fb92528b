// The usage-guide, status-menu, popup and key-recorder methods.
#include <gtest/gtest.h>

#include "bridge_fixture.h"
#include "common/system.h"

namespace {

using namespace bridge_test;

// Reads the file on disk rather than b.app->settings, so the checks prove that a value was
// written. Both results are dereferenced unchecked, so settings.json must exist and parse when
// this is called.
core::Settings saved(Bridge& b) { return *core::parse_settings_file(*common::read_file(b.dir / "settings.json")); }

TEST(PopupMethods, SingleKeysSave) {
  Bridge b({.history = false});
  // Zoom is clamped, not refused: 5 becomes 2.0 here, and 0.1 becomes 0.7 below.
  ASSERT_TRUE(b.call("set_popup_side", Json{{"zoom", 5}}));
  EXPECT_EQ(saved(b).popupSideZoom, 2.0);
  ASSERT_TRUE(b.call("set_popup_side", Json{{"zoom", 0.1}, {"width", 900.5}, {"collapsed", true}}));
  EXPECT_EQ(saved(b).popupSideZoom, 0.7);
  EXPECT_EQ(saved(b).popupSideWidth, 900.5);
  EXPECT_TRUE(saved(b).popupSideCollapsed);
  // With the file gone, the next successful read proves that the call wrote it anew. The "no" is
  // not a boolean, so it is ignored and collapsed stays true.
  std::filesystem::remove(b.dir / "settings.json");
  ASSERT_TRUE(b.call("set_popup_side", Json{{"collapsed", "no"}}));  // saves even with nothing to change
  EXPECT_TRUE(saved(b).popupSideCollapsed);

  ASSERT_TRUE(b.call("set_popup_windowed", Json{{"on", true}}));
  EXPECT_TRUE(saved(b).popupWindowed);
  // A missing "on" reads as false, so this call switches the window mode off.
  ASSERT_TRUE(b.call("set_popup_windowed"));
  EXPECT_FALSE(saved(b).popupWindowed);

  EXPECT_EQ(b.status("save_popup_window_rect", Json{{"rect", Json::array({1, 2, 3})}}),
            "invalid length 3, expected an array of length 4");
  // 4294967296 is 2^32, too large for a 32-bit coordinate, so the call fails instead of wrapping.
  // Negative coordinates are valid, as the saved -10 below shows.
  EXPECT_EQ(b.status("save_popup_window_rect", Json{{"rect", Json::array({1, 2, 3, 4294967296})}}),
            "invalid value: integer `4294967296`, expected i32");
  ASSERT_TRUE(b.call("save_popup_window_rect", Json{{"rect", Json::array({-10, 20, 300, 400})}}));
  EXPECT_EQ(saved(b).popupWindowRect, (std::array<int32_t, 4>{-10, 20, 300, 400}));

  // Unchanged values are not written again.
  std::filesystem::remove(b.dir / "settings.json");
  // Both calls repeat what the settings already hold, so the deleted file must not come back; only
  // the changed showAgain after them writes it.
  ASSERT_TRUE(b.call("save_popup_window_rect", Json{{"rect", Json::array({-10, 20, 300, 400})}}));
  ASSERT_TRUE(b.call("close_welcome", Json{{"showAgain", true}}));
  EXPECT_FALSE(std::filesystem::exists(b.dir / "settings.json"));
  ASSERT_TRUE(b.call("close_welcome", Json{{"showAgain", false}}));
  EXPECT_FALSE(saved(b).showWelcome);

  // A save that fails keeps the value in memory and says why.
  std::filesystem::remove(b.dir / "settings.json");
  // A directory in the place of the settings file makes the save fail.
  std::filesystem::create_directories(b.dir / "settings.json");
  auto failed = b.call("set_popup_zoom", Json{{"zoom", 1.5}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(b.app->settings.popupZoom, 1.5);
}

TEST(PopupMethods, FlagsAndInfo) {
  Bridge b({.history = false});
  // Starting a search also marks the popup visible, but ending the search does not hide it; that
  // takes popup_closed.
  ASSERT_TRUE(b.call("set_searching", Json{{"on", true}}));
  EXPECT_TRUE(b.app->searching);
  EXPECT_TRUE(b.app->popup_visible);
  ASSERT_TRUE(b.call("set_searching"));
  EXPECT_FALSE(b.app->searching);
  EXPECT_TRUE(b.app->popup_visible);
  ASSERT_TRUE(b.call("popup_closed"));
  EXPECT_FALSE(b.app->popup_visible);
  EXPECT_EQ(*b.call("suspend_trigger", Json{{"suspend", true}}), nullptr);  // no hook here: nothing to pause

  b.app->settings.triggerKey = "nonsense";
  b.app->settings.searchHotkey = " Ctrl+Alt+K ";
  // For a trigger that does not parse, this reply names the default "Shift", while tray_keys
  // reports null. The hotkey is returned here with its spaces, and trimmed by tray_keys.
  EXPECT_EQ(*b.call("welcome_info"), (Json{{"version", "1.0.103"}, {"theme", "ocean"}, {"trigger", "Shift"},
                                          {"holdScan", true}, {"hotkey", " Ctrl+Alt+K "}, {"toggleHotkey", "F4"},
                                          {"showWelcome", true}}));
  EXPECT_EQ(*b.call("tray_keys"), (Json{{"trigger", nullptr}, {"tap", true}, {"searchHotkey", "Ctrl+Alt+K"},
                                       {"toggleHotkey", "F4"}}));
  // "tap" is false once the trigger contains an ordinary key such as F9, and true for modifiers
  // alone, as with "alt+ctrl" below, whose name also comes back in the fixed order "Ctrl+Alt".
  b.app->settings.triggerKey = "Ctrl+F9";
  EXPECT_EQ((*b.call("tray_keys"))["tap"], false);
  EXPECT_EQ((*b.call("tray_keys"))["trigger"], "Ctrl+F9");
  b.app->settings.triggerKey = "alt+ctrl";
  EXPECT_EQ((*b.call("tray_keys"))["tap"], true);
  EXPECT_EQ((*b.call("tray_keys"))["trigger"], "Ctrl+Alt");
}

TEST(PopupMethods, TriggerAndHotkeyTexts) {
  Bridge b({.history = false});
  EXPECT_EQ(*b.call("parse_trigger", Json{{"keys", "shift + ctrl"}}), "Ctrl+Shift");
  // Text that is no valid trigger, or no text at all, gives null rather than an error; hotkey_keys
  // below fails with a message instead.
  EXPECT_EQ(*b.call("parse_trigger", Json{{"keys", "J"}}), nullptr);
  EXPECT_EQ(*b.call("parse_trigger"), nullptr);
  auto hk = b.call("hotkey_keys", Json{{"keys", "Ctrl+Alt+J"}});
  ASSERT_TRUE(hk);
  EXPECT_EQ((*hk)["mods"], 3);
  EXPECT_EQ((*hk)["keycode"], 44);  // X11 keycode of J
  // The message quotes the text exactly as given, including the leading space.
  EXPECT_EQ(b.status("hotkey_keys", Json{{"keys", " J"}}), "「 J」不能當快捷鍵:要搭配 Ctrl、Alt 或 Super,或單獨一個 F 鍵。");
}

}  // namespace
