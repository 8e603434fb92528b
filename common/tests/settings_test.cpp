// settings.json's one reader and its text: the reading rules, the sizes' leniency, the positional
// form, the layout and the bridge's object.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "common/settings.h"

using common::Settings;

namespace {

std::string read_error(std::string_view text) {
  auto r = common::parse_settings_file(text);
  return r ? "ok" : common::error_text(r.error());
}

TEST(SettingsFile, ReadingRules) {
  EXPECT_EQ(*common::parse_settings_file("{}"), Settings{});
  EXPECT_EQ(common::parse_settings_file(R"({"popupWidth": 500})")->popupWidth, 500u);
  EXPECT_EQ(common::parse_settings_file(" {\"popupZoom\": 2}\n\n ")->popupZoom, 2.0);
  // A number past a double's range is the largest double (start-up then clamps the zoom).
  EXPECT_EQ(common::parse_settings_file(R"({"popupZoom":1e400})")->popupZoom, std::numeric_limits<double>::max());
  auto s = *common::parse_settings_file(R"({"x":{"deep":[1,{"a":null}]},"theme":"forest","TriggerKey":"Ctrl"})");
  EXPECT_EQ(s.theme, "forest");
  EXPECT_EQ(s.triggerKey, "Shift");  // a key that differs in case is not ours
  auto rect = *common::parse_settings_file(R"({"popupWindowRect":[-100,0,800,600],"excludedApps":["a","a"]})");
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
    auto s = common::parse_settings_file(text);
    ASSERT_TRUE(s) << text << ": " << common::error_text(s.error());
    EXPECT_EQ(s->popupWidth, c.width) << text;
    EXPECT_EQ(s->popupMaxHeight, c.height) << text;
    EXPECT_EQ(s->popupWindowRect, c.rect) << text;
    EXPECT_EQ(s->theme, "forest") << text;  // the rest of the file is kept
    EXPECT_TRUE(s->popupWindowed) << text;
    EXPECT_EQ(s->excludedApps, std::vector<std::string>{"code"}) << text;
    EXPECT_EQ(s->popupZoom, 1.5) << text;
    // What was read is saved as whole numbers that read back alike.
    EXPECT_EQ(*common::parse_settings_file(common::settings_file_text(*s)), *s) << text;

    auto value = common::parse_json_value(text);
    auto bridge = value ? common::parse_settings_value(*value) : common::Result<Settings>(std::unexpected(value.error()));
    ASSERT_FALSE(bridge) << text;
    EXPECT_EQ(common::error_text(bridge.error()), c.bridge_error) << text;
  }
}

TEST(SettingsFile, PositionalForm) {
  auto s = *common::parse_settings_value(common::Json::array({"Ctrl", "F5"}));
  EXPECT_EQ(s.triggerKey, "Ctrl");
  EXPECT_EQ(s.searchHotkey, "F5");
  EXPECT_EQ(s.toggleHotkey, "F4");
  auto many = common::parse_settings_value(common::Json(std::vector<int>(25, 0)));
  EXPECT_EQ(common::error_text(many.error()), "invalid length 25, expected fewer elements in array");
  EXPECT_EQ(common::error_text(common::parse_settings_value(nullptr).error()),
            "invalid type: null, expected struct Settings");
}

TEST(SettingsFile, TextLayoutRoundTrips) {
  Settings s;
  s.popupWindowRect = {-100, 0, 800, 600};
  s.excludedApps = {"code", "a\"b\\c/\x01日本"};
  s.popupZoom = 0.7;
  std::string text = common::settings_file_text(s);
  EXPECT_NE(text.find("  \"popupWindowRect\": [\n    -100,\n    0,\n    800,\n    600\n  ],\n"), std::string::npos);
  EXPECT_NE(text.find("    \"a\\\"b\\\\c/\\u0001日本\"\n"), std::string::npos);
  EXPECT_NE(text.find("  \"popupZoom\": 0.7,\n"), std::string::npos);
  EXPECT_EQ(*common::parse_settings_file(text), s);

  std::string defaults = common::settings_file_text(Settings{});
  EXPECT_EQ(defaults.substr(0, 27), "{\n  \"triggerKey\": \"Shift\",\n");
  EXPECT_NE(defaults.find("  \"excludedApps\": [],\n"), std::string::npos);
  EXPECT_NE(defaults.find("  \"popupSideWidth\": 124.0,\n"), std::string::npos);
  EXPECT_EQ(defaults.substr(defaults.size() - 23), "  \"showWelcome\": true\n}");
  EXPECT_EQ(std::count(defaults.begin(), defaults.end(), '\n'), 30);  // 24 members, the rectangle on 6 lines
}

TEST(SettingsFile, JsonObjectIsSortedAndComplete) {
  auto j = common::settings_json(Settings{});
  EXPECT_EQ(j.size(), 24u);
  std::string text = common::write_json(j);
  EXPECT_EQ(text.substr(0, 40), R"({"autoUpdateCheck":true,"autostart":fals)");
  EXPECT_NE(text.find(R"("popupSideWidth":124.0)"), std::string::npos);
  EXPECT_NE(text.find(R"("popupWindowRect":[0,0,0,0])"), std::string::npos);
  EXPECT_EQ(*common::parse_settings_value(j), Settings{});
  EXPECT_EQ(common::settings_field_of("showWelcome"), 23u);
  EXPECT_EQ(common::settings_field_of("nope"), 24u);
}

}  // namespace
