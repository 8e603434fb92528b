/*
 * Calls the app's methods by name through dispatch_method and compares three views of the result:
 * the answer, the settings held in memory and settings.json in the test's own folder. A
 * "set_settings" call sends its values under "settings"; a refused one must leave memory and file
 * as they were. The login item and argument reader tests call their functions directly, without
 * dispatch. Some tests change HOME or XDG_CONFIG_HOME, which belong to the whole process, so they
 * must not run on threads beside tests that read them.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/system.h"
#include "core/dispatch.h"
#include "core/login_item.h"
#include "support/test_app.h"

using namespace core;
using common::Json;

namespace {

Outcome call(TestApp& t, std::string_view method, const Json& args) { return dispatch_method(*t.app, method, args); }

// Folds both outcomes into one string, so a table needs a single column for "ok" or the exact
// error text. The answer of a successful call is dropped; use call() where it matters.
std::string call_text(TestApp& t, std::string_view method, const Json& args) {
  auto out = call(t, method, args);
  return out ? "ok" : out.error();
}

TEST(SetSettings, ResetsUnsentKeysAndKeepsWindowKeys) {
  TestApp t;
  // Set straight in memory, all different from the defaults, so a value that survives can be told
  // from one that was reset.
  t.app->settings.popupZoom = 1.3;
  t.app->settings.popupWindowRect = {1, 2, 3, 4};
  t.app->settings.recordHistory = false;
  t.app->settings.searchHotkey = "F9";
  // The zoom of 2 is sent but must be ignored: the answer keeps 1.3, because window keys don't
  // change through this method. The width of 100 is raised to the lower limit, 260.
  auto out = call(t, "set_settings", Json{{"settings", Json{{"theme", "forest"}, {"popupZoom", 2}, {"popupWidth", 100}}}});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ((*out)["theme"], "forest");
  EXPECT_EQ((*out)["recordHistory"], true);  // not sent: back to its default
  EXPECT_EQ((*out)["searchHotkey"], "Ctrl+Alt+J");
  EXPECT_EQ((*out)["popupZoom"], 1.3);  // kept
  EXPECT_EQ((*out)["popupWindowRect"], Json::array({1, 2, 3, 4}));
  EXPECT_EQ((*out)["popupWidth"], 260);  // clamped
  // The answer, a later read and the saved file must agree, so clamping has to happen before the
  // settings are stored and written.
  EXPECT_EQ(*call(t, "get_settings", nullptr), *out);
  EXPECT_EQ(*parse_settings_file(*common::read_file(t.dir / "settings.json")), t.app->settings);
}

TEST(SetSettings, ValidationTable) {
  // Unsent keys take their defaults before the clash checks run. A triggerKey of "Ctrl+Alt+J"
  // therefore clashes with the default searchHotkey, and "F4" clashes with the default
  // toggleHotkey although the row sends only a trigger and a search key.
  struct Case {
    Json settings;
    std::string result;
  } cases[] = {
      {Json{{"popupWidth", 5000}, {"popupMaxHeight", 0}}, "ok"},
      {Json{{"popupMaxHeight", -1}}, "invalid value: integer `-1`, expected u32"},
      {Json{{"popupWindowRect", nullptr}}, "invalid type: null, expected an array of length 4"},
      {Json{{"popupWindowRect", Json::array({1, 2, 3})}}, "invalid length 3, expected an array of length 4"},
      {Json{{"triggerKey", "Nonsense"}}, "無法辨識的查字按鍵：Nonsense"},
      {Json{{"triggerKey", "Ctrl+Alt+J"}}, "查字的按鍵和查詢框快捷鍵不能是同一組按鍵。"},
      {Json{{"triggerKey", "F4"}, {"searchHotkey", "F8"}}, "查字的按鍵和「暫停／恢復取詞」快捷鍵不能是同一組按鍵。"},
      {Json{{"searchHotkey", "F8"}, {"toggleHotkey", "F8"}}, "查詢框快捷鍵和「暫停／恢復取詞」快捷鍵不能是同一組按鍵。"},
      {Json{{"searchHotkey", "J"}}, "「J」不能當快捷鍵:要搭配 Ctrl、Alt 或 Super,或單獨一個 F 鍵。"},
      {Json{{"searchHotkey", ""}, {"toggleHotkey", ""}}, "ok"},
      {Json{{"toggleHotkey", "some words"}}, "ok"},  // unreadable toggle keys pass unchecked
      {Json{{"searchHotkey", "some words"}}, "「some words」不能當快捷鍵:要搭配 Ctrl、Alt 或 Super,或單獨一個 F 鍵。"},
      // The list of excluded programs is bounded, so what is saved can always be read back.
      {Json{{"excludedApps", std::vector<std::string>(500, std::string(256, 'a'))}}, "ok"},
      {Json{{"excludedApps", std::vector<std::string>(501, "a")}}, "排除的程式最多 500 個，這裡有 501 個。"},
      {Json{{"excludedApps", Json::array({"a", std::string(257, 'b')})}}, "排除的程式名稱最長 256 個位元組，這個有 257 個位元組。"},
  };
  for (const auto& c : cases) {
    // A new app for each row starts without settings.json, so finding no file after an error
    // proves that the refused values were not written.
    TestApp t;
    EXPECT_EQ(call_text(t, "set_settings", Json{{"settings", c.settings}}), c.result) << c.settings.dump();
    if (c.result != "ok") EXPECT_FALSE(std::filesystem::exists(t.dir / "settings.json"));
  }
  TestApp t;
  // With no "settings" key in the arguments, the value is read as null and refused, instead of
  // resetting everything to defaults.
  EXPECT_EQ(call_text(t, "set_settings", Json::object()), "invalid type: null, expected struct Settings");
}

TEST(SetSettings, CanonicalTriggerAndClampsAnswered) {
  TestApp t;
  // Modifiers are accepted in any case and order but stored in one form, so "alt+ctrl" comes back
  // as "Ctrl+Alt". A caller should take over the answer, not what it sent. The width of 5000 is
  // cut to 1600, and the unsent height shows its default, 520.
  auto out = *call(t, "set_settings", Json{{"settings", Json{{"triggerKey", "alt+ctrl"}, {"popupWidth", 5000}}}});
  EXPECT_EQ(out["triggerKey"], "Ctrl+Alt");
  EXPECT_EQ(out["popupWidth"], 1600);
  EXPECT_EQ(out["popupMaxHeight"], 520);
}

TEST(SetSettings, LoginItemFailureLeavesEverythingAsBefore) {
  TestApp t;
  // This first save gives the file known contents to compare with after the failure.
  ASSERT_TRUE(call(t, "set_settings", Json{{"settings", Json{{"theme", "forest"}}}}));
  const std::string before = *common::read_file(t.dir / "settings.json");
  const char* home = std::getenv("HOME");
  // Copied at once, because the pointer from getenv may no longer be valid after the environment
  // is changed.
  std::string saved_home = home ? home : "";
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string saved_xdg = xdg ? xdg : "";
  unsetenv("HOME");
  unsetenv("XDG_CONFIG_HOME");
  // Turning autostart on needs a config folder, which can't be found with both variables unset.
  // The error must arrive before the new theme reaches memory or disk.
  EXPECT_EQ(call_text(t, "set_settings", Json{{"settings", Json{{"theme", "dark"}, {"autostart", true}}}}), "HOME not set");
  if (!saved_home.empty()) setenv("HOME", saved_home.c_str(), 1);
  if (!saved_xdg.empty()) setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
  EXPECT_EQ(*common::read_file(t.dir / "settings.json"), before);
  EXPECT_EQ(t.app->settings.theme, "forest");
  EXPECT_FALSE(t.app->settings.autostart);
}

// A settings.json found unreadable at start holds settings this run never loaded: no method saves
// over it, each says why naming the file, and "settings_problem" tells the launch once.
TEST(SetSettings, NothingSavesOverSettingsThatCouldNotBeRead) {
  TestApp t;
  EXPECT_EQ(*call(t, "settings_problem", nullptr), Json(nullptr));
  const std::filesystem::path file = t.dir / "settings.json";
  // Written behind the app's back, so memory still holds the defaults, among them the theme
  // "ocean" checked below.
  ASSERT_TRUE(common::write_file_atomic(file, R"({"theme":"forest","popupZoom":1.4})"));
  SettingsProblem problem;
  problem.kind = SettingsProblem::Kind::Permission;
  problem.file = file;
  // The file itself stays writable here; the refusals come from this recorded problem, not from a
  // failed write.
  t.app->settings_problem = problem;
  const std::string refused =
      "設定檔 " + file.string() + " 沒有讀取權限，Kivomar 不會覆寫它，以免其中的設定遺失；請修正這個檔案後重新啟動 Kivomar。";
  EXPECT_EQ(call_text(t, "set_settings", Json{{"settings", Json{{"theme", "light"}}}}), refused);
  EXPECT_EQ(call_text(t, "set_popup_zoom", Json{{"zoom", 1.2}}), refused);
  EXPECT_EQ(call_text(t, "close_welcome", Json{{"showAgain", false}}), refused);
  EXPECT_EQ(*common::read_file(file), R"({"theme":"forest","popupZoom":1.4})");
  EXPECT_EQ(t.app->settings.theme, "ocean");  // "set_settings" changed nothing
  // The path is pasted into JSON text unescaped, so it must hold no quote or backslash. Comparing
  // parsed values makes key order irrelevant.
  EXPECT_EQ(*call(t, "settings_problem", nullptr),
            Json::parse(R"({"movedTo":null,"path":")" + file.string() + R"(","problem":"permission","reason":"沒有讀取權限"})"));

  // A damaged file kept aside is no reason to refuse: the next save writes a fresh one.
  problem.kind = SettingsProblem::Kind::Invalid;
  problem.moved_to = t.dir / "settings.json.bad-5";
  t.app->settings_problem = problem;
  std::filesystem::remove(file);
  EXPECT_EQ(call_text(t, "set_settings", Json{{"settings", Json{{"theme", "light"}}}}), "ok");
  EXPECT_EQ(parse_settings_file(*common::read_file(file))->theme, "light");
  // The successful save doesn't clear the record, so the place of the kept file can still be
  // reported.
  EXPECT_EQ((*call(t, "settings_problem", nullptr))["movedTo"], (t.dir / "settings.json.bad-5").string());
}

TEST(LoginItem, EntryTextAndQuoting) {
  EXPECT_EQ(desktop_exec_quote("/usr/bin/kivomar"), "/usr/bin/kivomar");
  EXPECT_EQ(desktop_exec_quote("/opt/my apps/kivomar"), "\"/opt/my apps/kivomar\"");
  // Inside the quotes, the double quote, dollar sign, backquote and backslash each get a backslash
  // in front.
  EXPECT_EQ(desktop_exec_quote("/a\"b$c`d\\e"), "\"/a\\\"b\\$c\\`d\\\\e\"");
  // A percent sign starts a field code in an Exec line, so it is doubled; that alone doesn't call
  // for quotes.
  EXPECT_EQ(desktop_exec_quote("/50%/k"), "/50%%/k");
  EXPECT_EQ(login_item_text("/opt/a b/kivomar"),
            "[Desktop Entry]\nType=Application\nName=Kivomar\nComment=英文日文即時辭典\n"
            "Exec=\"/opt/a b/kivomar\"\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
  // The general string escaping doubles the backslashes of the Exec quoting.
  EXPECT_NE(login_item_text("/a\\b").find("Exec=\"/a\\\\\\\\b\"\n"), std::string::npos);

  // A unique config folder keeps the test away from the user's real autostart entry.
  auto dir = std::filesystem::temp_directory_path() / ("kv-xdg-" + common::uuid_v4());
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  ASSERT_TRUE(set_login_item(false));  // nothing to remove
  ASSERT_TRUE(set_login_item(true));
  // Turning it on twice must succeed, since the entry may already be there.
  ASSERT_TRUE(set_login_item(true));
  EXPECT_TRUE(std::filesystem::exists(dir / "autostart" / "kivomar.desktop"));
  ASSERT_TRUE(set_login_item(false));
  EXPECT_FALSE(std::filesystem::exists(dir / "autostart" / "kivomar.desktop"));
  unsetenv("XDG_CONFIG_HOME");
  std::filesystem::remove_all(dir);
}

TEST(Dispatch, UnknownMethodsAndArgumentRules) {
  TestApp t;
  EXPECT_EQ(call_text(t, "Search", nullptr), "unknown method Search");
  EXPECT_EQ(call_text(t, "search ", nullptr), "unknown method search ");
  EXPECT_EQ(call_text(t, "", nullptr), "unknown method ");
  // Each value probes one edge: "a" is whole but written as a float, "c" is a number in a string,
  // and "d" is 2^63, one more than a signed 64-bit integer can hold. As signed ids all three read
  // as 0.
  Json args = Json::parse(R"({"a":3.0,"b":-5,"c":"7","d":9223372036854775808,"e":-1,"f":2.5,"g":70000,"n":null})");
  EXPECT_EQ(signed_id_arg(args, "a"), 0);
  EXPECT_EQ(signed_id_arg(args, "b"), -5);
  EXPECT_EQ(signed_id_arg(args, "c"), 0);
  EXPECT_EQ(signed_id_arg(args, "d"), 0);
  // The last argument is the fallback, used for negative and fractional numbers alike.
  EXPECT_EQ(unsigned_arg(args, "e", 8), 8u);
  EXPECT_EQ(unsigned_arg(args, "f", 8), 8u);
  // Large codes keep their low 16 bits, so 70000 becomes 4464. A negative one doesn't wrap that
  // way: -5 gives 65535, not 65531.
  EXPECT_EQ(keycode_arg(args, "g"), 70000u & 0xFFFF);
  EXPECT_EQ(keycode_arg(args, "b"), 65535u);
  EXPECT_EQ(number_arg(args, "b"), -5.0);
  EXPECT_FALSE(number_arg(args, "n"));
  // An array has no named keys, so "0" is not taken as an index and the result is the empty
  // string.
  EXPECT_EQ(string_arg(Json::array({"x"}), "0"), "");
  EXPECT_TRUE(english_side_arg(Json{{"lang", "en"}}, "lang"));
  EXPECT_FALSE(english_side_arg(Json{{"lang", "EN"}}, "lang"));
}

}  // namespace
