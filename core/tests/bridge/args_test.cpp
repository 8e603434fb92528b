// The argument rules every method shares, read from argument texts as the flat interface reads
// them, and seen through the methods that use them.
#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "bridge_fixture.h"
#include "common/system.h"
#include "core/settings.h"
#include "engine/history/history.h"

namespace {

using namespace bridge_test;
using core::Outcome;

// Text that is not JSON becomes null. The readers treat null like any non-object and return their
// defaults, which the empty-text row of the table relies on.
Json parsed(std::string_view text) {
  auto v = common::parse_json_value(text);
  return v ? *v : Json(nullptr);
}

// All the readers are run on the same argument, so a row shows how they differ. How the number is
// written matters: 3.0 and 1e3 are floating-point values, accepted by number_arg but not by the
// integer readers, even though they are whole.
TEST(ArgumentRules, ReadersTable) {
  struct Case {
    const char* args;
    // 0 stands for anything that does not fit a signed 64-bit integer: 18446744073709551615 gives
    // 0 and does not wrap to -1.
    int64_t id;
    uint64_t count;  // default 8
    // The low 16 bits of a non-negative integer: 65601 is 65536 + 65 and gives 65, and 2^63 gives
    // 0. Anything else falls back to 65535, the same value the largest 64-bit number gives.
    uint32_t keycode;
    // Too large a size stops at 4294967295 instead of wrapping: 4294967396 is 2^32 + 100 but does
    // not become 100. Negative and floating-point values give no size at all.
    std::optional<uint32_t> size;
    std::optional<double> number;
    std::optional<bool> flag;
    // Text is passed on untrimmed, and it is not converted either way: "7" is no number, and 3 is
    // no text.
    std::string text;
  } cases[] = {
      {R"({"v":3})", 3, 3, 3, 3, 3.0, {}, ""},
      {R"({"v":3.0})", 0, 8, 65535, {}, 3.0, {}, ""},
      {R"({"v":2.5})", 0, 8, 65535, {}, 2.5, {}, ""},
      {R"({"v":-5})", -5, 8, 65535, {}, -5.0, {}, ""},
      {R"({"v":"7"})", 0, 8, 65535, {}, {}, {}, "7"},
      {R"({"v":" a "})", 0, 8, 65535, {}, {}, {}, " a "},
      {R"({"v":9223372036854775807})", INT64_MAX, uint64_t(INT64_MAX), 65535, 4294967295u, 9223372036854775807.0, {}, ""},
      {R"({"v":9223372036854775808})", 0, 9223372036854775808u, 0, 4294967295u, 9223372036854775808.0, {}, ""},
      {R"({"v":18446744073709551615})", 0, UINT64_MAX, 65535, 4294967295u, 18446744073709551615.0, {}, ""},
      {R"({"v":65601})", 65601, 65601, 65, 65601u, 65601.0, {}, ""},
      {R"({"v":4294967396})", 4294967396, 4294967396u, 100, 4294967295u, 4294967396.0, {}, ""},
      {R"({"v":1e3})", 0, 8, 65535, {}, 1000.0, {}, ""},
      {R"({"v":true})", 0, 8, 65535, {}, {}, true, ""},
      {R"({"v":null})", 0, 8, 65535, {}, {}, {}, ""},
      {R"({"w":3})", 0, 8, 65535, {}, {}, {}, ""},
      {R"([3])", 0, 8, 65535, {}, {}, {}, ""},
      {R"(3)", 0, 8, 65535, {}, {}, {}, ""},
      {"", 0, 8, 65535, {}, {}, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Json args = parsed(c.args);
    EXPECT_EQ(core::signed_id_arg(args, "v"), c.id);
    EXPECT_EQ(core::unsigned_arg(args, "v", 8), c.count);
    EXPECT_EQ(core::keycode_arg(args, "v"), c.keycode);
    EXPECT_EQ(core::size_arg(args, "v"), c.size);
    EXPECT_EQ(core::number_arg(args, "v"), c.number);
    EXPECT_EQ(core::opt_bool_arg(args, "v"), c.flag);
    EXPECT_EQ(core::string_arg(args, "v"), c.text);
  }
  // The word-graph language: only the exact text "en" is English.
  EXPECT_TRUE(core::english_side_arg(parsed(R"({"lang":"en"})"), "lang"));
  for (const char* other : {R"({"lang":"EN"})", R"({"lang":"ja"})", R"({"lang":" en"})", R"({"lang":1})", "{}"})
    EXPECT_FALSE(core::english_side_arg(parsed(other), "lang")) << other;
}

TEST(ArgumentRules, SignedIdsThroughHistoryMethods) {
  // Ids 1..7 exist; a misread id would delete another row or none.
  struct Case {
    const char* args;
    int64_t deleted;  // 0: none
  } cases[] = {{R"({"id":7})", 7}, {R"({"id":7.0})", 0}, {R"({"id":"7"})", 0}, {R"({"id":-7})", 0},
               {R"({"id":18446744073709551615})", 0}, {R"({"id":null})", 0}, {"[7]", 0}};
  for (const auto& c : cases) {
    // A new history for each case starts the ids at 1 again, so one case's deletion cannot affect
    // the next.
    Bridge b;
    for (int i = 1; i <= 7; ++i) ASSERT_EQ(b.record("ja", "語" + std::to_string(i)), i);
    // The call succeeds even when no row has the id. A misread id becomes 0, which no row here
    // uses, so all seven rows stay.
    ASSERT_TRUE(b.call_text("delete_history_item", c.args)) << c.args;
    auto left = *b.app->history->list("", std::nullopt, false, 100);
    EXPECT_EQ(left.size(), c.deleted ? 6u : 7u) << c.args;
    for (const auto& item : left) EXPECT_NE(item.id, c.deleted) << c.args;
  }
}

TEST(ArgumentRules, PopupMethodsFallBackToDefaults) {
  Bridge b({.history = false});
  // number: a string is not a number.
  ASSERT_TRUE(b.call_text("set_popup_zoom", R"({"zoom":"2"})"));
  // The unusable value is not an error: the call succeeds and the zoom is the default 1.0.
  EXPECT_EQ(b.app->settings.popupZoom, 1.0);
  ASSERT_TRUE(b.call_text("set_popup_zoom", R"({"zoom":9})"));
  EXPECT_EQ(b.app->settings.popupZoom, 9.0);
  // boolean: 1 is not true.
  b.app->searching = true;
  ASSERT_TRUE(b.call_text("set_searching", R"({"on":1})"));
  // The flag was true before the call, so false shows that the method wrote its default and did
  // not leave the old value.
  EXPECT_FALSE(b.app->searching);
  // key code: low 16 bits of a non-negative integer; X11 keycode 65 is the space bar.
  EXPECT_EQ(*b.call_text("key_name", R"({"keycode":65})"), "Space");
  EXPECT_EQ(*b.call_text("key_name", R"({"keycode":65601})"), "Space");
  // A negative code falls back to 65535, which has no name, so the answer is null, as it is for a
  // missing code.
  EXPECT_EQ(*b.call_text("key_name", R"({"keycode":-65})"), nullptr);
  EXPECT_EQ(*b.call_text("key_name", "{}"), nullptr);
  EXPECT_EQ(*b.call_text("key_name", R"({"keycode":9})"), nullptr);  // Escape has no name
  // size: the popup size changes only with two sizes of at least 100, and is kept within the limits
  // "set_settings" keeps (it used to store 150 x 5000, and 2^32 + 300 as 300).
  for (const char* ignored : {R"({"width":99,"height":300})", R"({"width":300})", R"({"width":300,"height":-300})",
                              R"({"width":300.0,"height":300})"}) {
    // The four reasons in turn: a width below 100, a missing height, a negative height, and a
    // width written as a floating-point number. The width stays at its starting value of 420.
    EXPECT_EQ(*b.call_text("save_popup_size", ignored), nullptr);
    EXPECT_EQ(b.app->settings.popupWidth, 420u) << ignored;
  }
  struct Size {
    const char* args;
    // The test against 100 comes before the limits are applied, so 150 is accepted and then raised
    // to 260, and a height of 100 becomes 180. Both sides end at 1600. The width 4294967596 is
    // 2^32 + 300; it is first held at 4294967295 and then cut to 1600, so it does not turn into
    // 300.
    uint32_t width, height;
  } sizes[] = {{R"({"width":150,"height":5000})", 260, 1600},
               {R"({"width":5000,"height":4000})", 1600, 1600},
               {R"({"width":4294967596,"height":100})", 1600, 180},
               {R"({"width":18446744073709551615,"height":640})", 1600, 640},
               {R"({"width":700,"height":500})", 700, 500}};
  for (const Size& size : sizes) {
    ASSERT_TRUE(b.call_text("save_popup_size", size.args));
    EXPECT_EQ(b.app->settings.popupWidth, size.width) << size.args;
    EXPECT_EQ(b.app->settings.popupMaxHeight, size.height) << size.args;
    // The file holds what "set_settings" would have stored.
    auto stored = core::parse_settings_file(*common::read_file(b.app->data_dir / "settings.json"));
    ASSERT_TRUE(stored) << size.args;
    EXPECT_EQ(stored->popupWidth, size.width) << size.args;
    EXPECT_EQ(stored->popupMaxHeight, size.height) << size.args;
  }
  // The same limits hold on this way in: 5000 is cut to 1600 and 150 is raised to 180.
  auto set = b.call_text("set_settings", R"({"settings":{"popupWidth":5000,"popupMaxHeight":150}})");
  ASSERT_TRUE(set);
  EXPECT_EQ(std::pair(b.app->settings.popupWidth, b.app->settings.popupMaxHeight), std::pair(1600u, 180u));
}

TEST(ArgumentRules, TheSixtyTwoMethods) {
  // These names must match what the dispatcher accepts. When a method is added or renamed, the
  // list and the count below have to change together.
  const char* names[] = {
      "search", "lookup_text", "lookup_quiet", "lookup_kanji", "lookup_english_quiet", "analyze_sentence", "complete",
      "word_tip", "record_lookup", "record_search", "record_word", "list_history", "sidebar_words", "set_pinned",
      "delete_history_item", "restore_history_item", "clear_history", "create_folder", "rename_folder", "delete_folder",
      "set_folder_word", "get_settings", "set_settings", "welcome_info", "close_welcome", "app_version", "tray_keys",
      "popup_closed", "set_searching", "set_enabled", "set_popup_zoom", "set_popup_side", "set_popup_windowed",
      "save_popup_size", "save_popup_window_rect", "suspend_trigger", "parse_trigger", "key_name", "hotkey_keys",
      "list_dictionaries", "import_dictionary", "delete_dictionary", "set_dictionary_enabled", "set_dictionary_order",
      "idea_map", "idea_word", "idea_search", "idea_random", "cloud_status", "cloud_refresh", "cloud_sign_out",
      "cloud_sync_now", "cloud_email_start", "cloud_email_verify", "cloud_remove_device", "cloud_delete_account",
      "mcp_info", "mcp_undo", "check_update_now", "pending_update", "install_pending_update", "notice_path"};
  ASSERT_EQ(std::size(names), 62u);
  Bridge b({.history = false});
  b.app->settings.updateUrl = "http://127.0.0.1:1/updates.json";  // the check fails at once, offline
  // Only recognition is tested. Many calls lack arguments, history or an engine and may fail with
  // another message. They all run on one state, so a call sees what the earlier ones changed.
  for (const char* name : names) EXPECT_FALSE(b.status(name).starts_with("unknown method")) << name;
}

TEST(ArgumentRules, UnknownMethods) {
  Bridge b({.history = false});
  // Lookup is exact: a capital, a trailing space or a line break makes a name unknown. The message
  // repeats the name as given, so for the empty name it ends in a space.
  for (std::string name : {"Search", "search ", "get_settings\n", "", "nope"})
    EXPECT_EQ(b.status(name), "unknown method " + name);
}

}  // namespace

namespace {

// A state without an engine (never the case after a successful start) answers instead of crashing.
TEST(ArgumentRules, StateWithoutEngine) {
  bridge_test::Bridge b({.history = false});
  // The calls carry no arguments, yet the answer is the missing database, so that error takes
  // precedence over any complaint about arguments.
  for (const char* method : {"search", "lookup_text", "lookup_kanji", "record_word", "list_dictionaries", "import_dictionary"})
    EXPECT_EQ(b.status(method), "字典資料庫無法使用") << method;
  // Methods without an engine or idea data do not all fail: word_tip gives null and idea_search an
  // empty list, while idea_random returns an error naming the file.
  EXPECT_EQ(*b.call("word_tip", Json{{"text", "x"}}), nullptr);
  EXPECT_EQ(*b.call("idea_search"), Json::array());
  EXPECT_EQ(b.status("idea_random"), "突發奇想的資料檔 idea.db 不在");
}

}  // namespace
