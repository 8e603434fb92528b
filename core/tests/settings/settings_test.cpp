#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <limits>

#include <fmt/format.h>

#include "common/system.h"
#include "core/settings.h"

using core::Settings;
namespace fs = std::filesystem;

namespace {

std::string read_error(std::string_view text) {
  auto r = core::parse_settings_file(text);
  return r ? "ok" : common::error_text(r.error());
}

TEST(SettingsFile, ReadingRules) {
  EXPECT_EQ(*core::parse_settings_file("{}"), Settings{});
  EXPECT_EQ(core::parse_settings_file(R"({"popupWidth": 500})")->popupWidth, 500u);
  EXPECT_EQ(core::parse_settings_file(" {\"popupZoom\": 2}\n\n ")->popupZoom, 2.0);
  // A number past a double's range is the largest double (start-up then clamps the zoom).
  EXPECT_EQ(core::parse_settings_file(R"({"popupZoom":1e400})")->popupZoom, std::numeric_limits<double>::max());
  auto s = *core::parse_settings_file(R"({"x":{"deep":[1,{"a":null}]},"theme":"forest","TriggerKey":"Ctrl"})");
  EXPECT_EQ(s.theme, "forest");
  EXPECT_EQ(s.triggerKey, "Shift");  // a key that differs in case is not ours
  auto rect = *core::parse_settings_file(R"({"popupWindowRect":[-100,0,800,600],"excludedApps":["a","a"]})");
  EXPECT_EQ(rect.popupWindowRect, (std::array<int32_t, 4>{-100, 0, 800, 600}));
  EXPECT_EQ(rect.excludedApps.size(), 2u);

  // Every deviation other than a size's number rejects the whole file.
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"popupWidth":"abc","theme":"forest"})", "invalid type: string \"abc\", expected u32"},
      {R"({"popupMaxHeight":null})", "invalid type: null, expected u32"},
      {R"({"popupWidth":true})", "invalid type: boolean `true`, expected u32"},
      {R"({"popupZoom":"2"})", "invalid type: string \"2\", expected f64"},
      {R"({"updateUrl":null})", "invalid type: null, expected a string"},
      {R"({"theme":"a","theme":"a"})", "duplicate field `theme` at line 1 column 14"},
      {R"({"popupWindowRect":[1,2,3]})", "invalid length 3, expected an array of length 4"},
      {R"({"popupWindowRect":[1,2,"3",4]})", "invalid type: string \"3\", expected i32"},
      {R"({"popupWindowRect":{"x":1}})", "invalid type: map, expected an array of length 4"},
      {R"({"excludedApps":["a",1]})", "invalid type: integer `1`, expected a string"},
      {R"({"mcpRead":"true"})", "invalid type: string \"true\", expected a boolean"},
      {R"({"theme":"a",})", "trailing comma at line 1 column 14"},
      {R"({} x)", "trailing characters at line 1 column 4"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"("x")", "invalid type: string \"x\", expected struct Settings"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error(c.text), c.error) << c.text;
}

// A size in the file may be any JSON number: it is rounded and brought into its type's range, and
// the rest of the file is read as usual (the popup's limits are applied on load). The bridge's
// value stays strict: a caller sending such a size is told.
TEST(SettingsFile, AnyNumberInASizeIsTakenFromTheFileOnly) {
  constexpr int32_t kMax = INT32_MAX, kMin = INT32_MIN;
  struct Case {
    const char* members;
    uint32_t width, height;
    std::array<int32_t, 4> rect;
    const char* bridge_error;
  } cases[] = {
      {R"("popupWindowRect":[0,0,4294967295,4294967295])", 420, 520, {0, 0, kMax, kMax},
       "invalid value: integer `4294967295`, expected i32"},
      {R"("popupWindowRect":[1e300,-1e300,1e300,-0.0])", 420, 520, {kMax, kMin, kMax, 0},
       "invalid type: floating point `1e+300`, expected i32"},
      {R"("popupWindowRect":[0.4,0.6,799.5,-18446744073709551615])", 420, 520, {0, 1, 800, kMin},
       "invalid type: floating point `0.4`, expected i32"},
      {R"("popupWidth":420.0,"popupMaxHeight":4.2e2)", 420, 420, {0, 0, 0, 0},
       "invalid type: floating point `420.0`, expected u32"},
      {R"("popupWidth":-1,"popupMaxHeight":600.5)", 0, 601, {0, 0, 0, 0}, "invalid type: floating point `600.5`, expected u32"},
      {R"("popupWidth":18446744073709551615,"popupMaxHeight":-9223372036854775808)", UINT32_MAX, 0, {0, 0, 0, 0},
       "invalid value: integer `-9223372036854775808`, expected u32"},
      {R"("popupWidth":-1e300,"popupMaxHeight":1e300)", 0, UINT32_MAX, {0, 0, 0, 0},
       "invalid type: floating point `1e+300`, expected u32"},
      // Past a double's range: the largest double of its sign, then the type's limit.
      {R"("popupWidth":1e400,"popupMaxHeight":-1e999,"popupWindowRect":[-1e400,0,1e400,1e400])", UINT32_MAX, 0,
       {kMin, 0, kMax, kMax}, "number out of range at line 1 column 53"},
  };
  for (const auto& c : cases) {
    const std::string text = std::string(R"({"theme":"forest","popupWindowed":true,)") + c.members +
                             R"(,"excludedApps":["code"],"popupZoom":1.5})";
    auto s = core::parse_settings_file(text);
    ASSERT_TRUE(s) << text << ": " << common::error_text(s.error());
    EXPECT_EQ(s->popupWidth, c.width) << text;
    EXPECT_EQ(s->popupMaxHeight, c.height) << text;
    EXPECT_EQ(s->popupWindowRect, c.rect) << text;
    EXPECT_EQ(s->theme, "forest") << text;  // the rest of the file is kept
    EXPECT_TRUE(s->popupWindowed) << text;
    EXPECT_EQ(s->excludedApps, std::vector<std::string>{"code"}) << text;
    EXPECT_EQ(s->popupZoom, 1.5) << text;
    // What was read is saved as whole numbers that read back alike.
    EXPECT_EQ(*core::parse_settings_file(core::settings_file_text(*s)), *s) << text;

    auto value = common::parse_json_value(text);
    auto bridge = value ? core::parse_settings_value(*value) : common::Result<Settings>(std::unexpected(value.error()));
    ASSERT_FALSE(bridge) << text;
    EXPECT_EQ(common::error_text(bridge.error()), c.bridge_error) << text;
  }
}

TEST(SettingsFile, PositionalForm) {
  auto s = *core::parse_settings_value(common::Json::array({"Ctrl", "F5"}));
  EXPECT_EQ(s.triggerKey, "Ctrl");
  EXPECT_EQ(s.searchHotkey, "F5");
  EXPECT_EQ(s.toggleHotkey, "F4");
  auto many = core::parse_settings_value(common::Json(std::vector<int>(25, 0)));
  EXPECT_EQ(common::error_text(many.error()), "invalid length 25, expected fewer elements in array");
  EXPECT_EQ(common::error_text(core::parse_settings_value(nullptr).error()),
            "invalid type: null, expected struct Settings");
}

TEST(SettingsFile, TextLayoutRoundTrips) {
  Settings s;
  s.popupWindowRect = {-100, 0, 800, 600};
  s.excludedApps = {"code", "a\"b\\c/\x01日本"};
  s.popupZoom = 0.7;
  std::string text = core::settings_file_text(s);
  EXPECT_NE(text.find("  \"popupWindowRect\": [\n    -100,\n    0,\n    800,\n    600\n  ],\n"), std::string::npos);
  EXPECT_NE(text.find("    \"a\\\"b\\\\c/\\u0001日本\"\n"), std::string::npos);
  EXPECT_NE(text.find("  \"popupZoom\": 0.7,\n"), std::string::npos);
  EXPECT_EQ(*core::parse_settings_file(text), s);

  std::string defaults = core::settings_file_text(Settings{});
  EXPECT_EQ(defaults.substr(0, 27), "{\n  \"triggerKey\": \"Shift\",\n");
  EXPECT_NE(defaults.find("  \"excludedApps\": [],\n"), std::string::npos);
  EXPECT_NE(defaults.find("  \"popupSideWidth\": 124.0,\n"), std::string::npos);
  EXPECT_EQ(defaults.substr(defaults.size() - 23), "  \"showWelcome\": true\n}");
  EXPECT_EQ(std::count(defaults.begin(), defaults.end(), '\n'), 30);  // 24 members, the rectangle on 6 lines
}

TEST(SettingsFile, JsonObjectIsSortedAndComplete) {
  auto j = core::settings_json(Settings{});
  EXPECT_EQ(j.size(), 24u);
  std::string text = common::write_json(j);
  EXPECT_EQ(text.substr(0, 40), R"({"autoUpdateCheck":true,"autostart":fals)");
  EXPECT_NE(text.find(R"("popupSideWidth":124.0)"), std::string::npos);
  EXPECT_NE(text.find(R"("popupWindowRect":[0,0,0,0])"), std::string::npos);
  EXPECT_EQ(*core::parse_settings_value(j), Settings{});
  EXPECT_EQ(core::settings_field_of("showWelcome"), 23u);
  EXPECT_EQ(core::settings_field_of("nope"), 24u);
}

TEST(SettingsFile, SaveCreatesFolderAndReplacesWhole) {
  fs::path dir = fs::temp_directory_path() / ("kv-settings-" + common::uuid_v4()) / "nested";
  Settings s;
  s.theme = "forest";
  ASSERT_TRUE(core::save_settings(s, dir));
  EXPECT_EQ(*core::parse_settings_file(*common::read_file(dir / "settings.json")), s);
  fs::remove_all(dir);
  ASSERT_TRUE(core::save_settings(Settings{}, dir));  // the folder is made again
  EXPECT_EQ(*common::read_file(dir / "settings.json"), core::settings_file_text(Settings{}));
  if (geteuid() != 0) {  // root may write anything
    fs::permissions(dir / "settings.json", fs::perms::owner_read);
    auto r = core::save_settings(s, dir);
    ASSERT_FALSE(r);
    EXPECT_EQ(common::error_text(r.error()),
              "無法寫入設定檔 " + (dir / "settings.json").string() + ": Permission denied (os error 13)");
  }
  // Every failure names the file: here the data folder's place is taken by a file.
  ASSERT_TRUE(common::write_file_atomic(dir.parent_path() / "taken", "x"));
  auto r = core::save_settings(s, dir.parent_path() / "taken" / "data");
  ASSERT_FALSE(r);
  EXPECT_TRUE(common::error_text(r.error()).starts_with("無法寫入設定檔 " + (dir.parent_path() / "taken" / "data" / "settings.json").string() + ": "))
      << common::error_text(r.error());
  fs::remove_all(dir.parent_path());
}

// Kivomar writes only what it can read back: a file read near the 1 MiB limit (a compact one from
// another tool, say) used to grow past it at the first save, one line per list element, and the
// next start fell back to the defaults. Such a file is now written compactly; a record that does
// not fit even so is refused with a message and the file stays as it was.
TEST(SettingsFile, ASaveAlwaysFitsTheReadLimit) {
  const fs::path dir = fs::temp_directory_path() / ("kv-settings-" + common::uuid_v4());
  Settings s;
  s.theme = "forest";
  for (int i = 0; s.excludedApps.size() * 11 < common::kSettingsFileMaxBytes - 2000; ++i)
    s.excludedApps.push_back(fmt::format("app{:05}", i));
  std::string compact = core::settings_file_text(s);
  ASSERT_LE(compact.size(), common::kSettingsFileMaxBytes);
  EXPECT_EQ(compact.find('\n'), std::string::npos) << "the one-line form";
  EXPECT_TRUE(compact.starts_with(R"({"triggerKey":"Shift","searchHotkey":"Ctrl+Alt+J",)"));
  ASSERT_TRUE(core::save_settings(s, dir));
  auto read = core::read_settings_text(dir / "settings.json");
  ASSERT_TRUE(read) << common::error_text(read.error());
  EXPECT_EQ(*core::parse_settings_file(*read), s);
  const Settings saved = s;

  s.excludedApps.resize(s.excludedApps.size() / 20);
  EXPECT_NE(core::settings_file_text(s).find("\n    \"app00000\",\n"), std::string::npos) << "the usual layout";

  Settings huge = s;
  huge.updateUrl = std::string(common::kSettingsFileMaxBytes, 'u');
  auto refused = core::save_settings(huge, dir);
  ASSERT_FALSE(refused);
  EXPECT_EQ(common::error_text(refused.error()),
            fmt::format("無法寫入設定檔 {}: 設定的內容有 {} 位元組，超過設定檔 1 MiB 的上限，存下來 Kivomar 也讀不回來",
                        (dir / "settings.json").string(), core::settings_file_text(huge).size()));
  EXPECT_EQ(*core::parse_settings_file(*core::read_settings_text(dir / "settings.json")), saved);
  fs::remove_all(dir);
}

// A settings.json that is a symbolic link (into a dotfiles repository, say) is saved through the
// link: the file it points to is replaced whole, with its permission bits, and the link stays.
TEST(SettingsFile, SaveGoesThroughASymbolicLink) {
  const fs::path root = fs::temp_directory_path() / ("kv-settings-" + common::uuid_v4());
  fs::create_directories(root / "data");
  fs::create_directories(root / "dotfiles" / "kivomar");
  const fs::path target = root / "dotfiles" / "kivomar" / "settings.json";
  ASSERT_TRUE(common::write_file_atomic(target, core::settings_file_text(Settings{}), 0600));
  // A chain of two links, the first relative.
  fs::create_symlink(target, root / "dotfiles" / "current.json");
  fs::create_symlink("../dotfiles/current.json", root / "data" / "settings.json");
  Settings s;
  s.theme = "sakura";
  ASSERT_TRUE(core::save_settings(s, root / "data"));
  EXPECT_TRUE(fs::is_symlink(root / "data" / "settings.json"));
  EXPECT_TRUE(fs::is_symlink(root / "dotfiles" / "current.json"));
  EXPECT_EQ(*common::read_file(target), core::settings_file_text(s));
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // Nothing is left beside the target or in the data folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "data"), fs::directory_iterator()), 1);
  // A link whose file does not exist yet: the file is made where it points.
  fs::remove(target);
  ASSERT_TRUE(core::save_settings(s, root / "data"));
  EXPECT_EQ(*common::read_file(target), core::settings_file_text(s));
  fs::remove_all(root);
}

}  // namespace
