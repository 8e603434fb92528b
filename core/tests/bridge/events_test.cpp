// Which events and sync requests follow each method: only successes announce anything, history
// changes ask for a debounced sync, and the cloud methods are followed by "cloud-changed".
#include <gtest/gtest.h>

#include "bridge_fixture.h"
#include "core/history_json.h"
#include "engine/history/history.h"

namespace {

using namespace bridge_test;

// Event names, with the payload for the events whose payload is fixed.
std::vector<std::string> names(const std::vector<std::string>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) {
    // An event reads "name payload", so the name ends at the first space; without a space, find
    // gives npos and substr keeps the whole text.
    const std::string name = e.substr(0, e.find(' '));
    out.push_back(name == "cloud-changed" ? name : e);
  }
  return out;
}

// One row of the table below: a call and all that must follow from it. Both lists are compared
// whole, so an extra, missing or reordered entry fails the row.
struct Case {
  const char* method;
  std::string args;  // "{word}" and "{folder}" are replaced by the ids made for the case
  std::vector<std::string> events;
  // As Bridge::syncs gives them: false for a debounced request, true for an immediate one, empty
  // when none was sent.
  std::vector<bool> syncs;
  // Rows that leave this out expect success; a refused call has to say false.
  bool ok = true;
};

// Turns {"id":{word},"pinned":true} with word 7 into {"id":7,"pinned":true}. The placeholders
// stand without quotes, so the ids arrive as JSON numbers.
std::string fill(std::string text, int64_t word, int64_t folder) {
  for (auto [key, value] : {std::pair{std::string("{word}"), word}, std::pair{std::string("{folder}"), folder}}) {
    // Searches from the start after each replacement; this ends because the digits put in can
    // never form the key again.
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), std::to_string(value));
  }
  return text;
}

TEST(EventsAndSync, AfterEachMethod) {
  const std::string changed = "history-changed {}";
  const std::string terms_payload =
      R"({"payload":{"kind":"terms","result":{"entries":[{"expression":"猫","reading":"ねこ"}]}}})";
  // Pinning, undo and a recorded lookup or search both announce and ask for a sync; folder edits,
  // deletion and clearing only ask for a sync. A sentence lookup or a search with no results
  // succeeds but leaves no trace, so success alone does not imply an event.
  const Case cases[] = {
      {"set_pinned", R"({"id":{word},"pinned":true})", {changed}, {false}},
      {"mcp_undo", "{}", {changed}, {false}},
      {"create_folder", R"({"name":"N3"})", {}, {false}},
      {"rename_folder", R"({"id":{folder},"name":"N1"})", {}, {false}},
      {"delete_folder", R"({"id":{folder}})", {}, {false}},
      {"clear_history", "{}", {}, {false}},
      {"set_folder_word", R"({"folder":{folder},"id":{word},"member":true})", {}, {false}},
      {"delete_history_item", R"({"id":{word}})", {}, {false}},
      {"record_lookup", terms_payload, {changed}, {false}},
      {"record_lookup", R"({"payload":{"kind":"sentence"}})", {}, {}},
      {"record_search", R"({"payload":{"english":[{"word":"cat","kk":"kæt"}]}})", {changed}, {false}},
      {"record_search", R"({"payload":{"terms":{"entries":[]},"english":[]}})", {}, {}},
      {"list_history", "{}", {}, {}},
      {"sidebar_words", "{}", {}, {}},
      {"cloud_status", "{}", {}, {}},
      {"cloud_sync_now", "{}", {"cloud-changed"}, {true}},
      {"cloud_sign_out", "{}", {"cloud-changed"}, {}},
      {"get_settings", "{}", {}, {}},
      {"set_popup_zoom", R"({"zoom":1.2})", {}, {}},
      {"close_welcome", R"({"showAgain":false})", {}, {}},
      {"suspend_trigger", R"({"suspend":true})", {}, {}},
      {"mcp_info", "{}", {}, {}},
      {"notice_path", R"({"name":"x"})", {}, {}, false},
      // Failures announce nothing.
      {"create_folder", R"({"name":"N2"})", {}, {}, false},  // the name exists
      {"create_folder", R"({"name":"  "})", {}, {}, false},
      {"restore_history_item", R"({"item":5})", {}, {}, false},
      {"unknown_method", "{}", {}, {}, false},
  };
  for (const auto& c : cases) {
    // A new state for each row, so that a row that deletes or clears cannot affect the next one.
    Bridge b;
    const int64_t word = b.record("ja", "語", "ご");
    // This folder is why creating "N2" fails in the table while creating "N3" and renaming to "N1"
    // succeed.
    const int64_t folder = *b.app->history->create_folder("N2", 1);
    // Drops whatever the preparation caused. Reading syncs() also empties it, so the result is
    // ignored here on purpose.
    b.clear_events();
    b.syncs();
    const std::string args = fill(c.args, word, folder);
    // Passed as text, so the row also goes through the reading of arguments that the flat
    // interface uses.
    auto out = b.call_text(c.method, args);
    EXPECT_EQ(out.has_value(), c.ok) << c.method << " " << args << ": " << (out ? "" : out.error());
    EXPECT_EQ(names(b.events()), c.events) << c.method << " " << args;
    EXPECT_EQ(b.syncs(), c.syncs) << c.method << " " << args;
  }
}

TEST(EventsAndSync, RestoreAndEnabled) {
  Bridge b;
  const int64_t word = b.record("ja", "語", "ご");
  // The item has to be taken before the deletion, since restoring needs its full content and not
  // just its id.
  auto item = (*b.app->history->list("", std::nullopt, false, 10))[0];
  ASSERT_TRUE(b.call("delete_history_item", Json{{"id", word}}));
  b.clear_events();
  b.syncs();
  auto restored = b.call("restore_history_item", Json{{"item", core::history_items_json({item}, {})[0]}});
  ASSERT_TRUE(restored) << restored.error();
  // The word comes back under its old id, so ids held elsewhere still fit it.
  EXPECT_EQ(*restored, word);
  EXPECT_TRUE(b.events().empty());
  EXPECT_EQ(b.syncs(), std::vector<bool>{false});

  // Turning lookups off hides a visible popup, once; a windowed popup stays.
  b.app->popup_visible = true;
  // events() keeps what it has returned, unlike syncs(), so a size that stays at 1 below means
  // that no second hide was sent.
  ASSERT_TRUE(b.call("set_enabled", Json{{"enabled", false}}));
  EXPECT_EQ(b.events(), std::vector<std::string>{"hide {}"});
  EXPECT_FALSE(b.app->popup_visible);
  ASSERT_TRUE(b.call("set_enabled", Json{{"enabled", false}}));
  EXPECT_EQ(b.events().size(), 1u);
  // Made visible again by hand, so that only the windowed setting can be what prevents the hide.
  b.app->popup_visible = true;
  b.app->settings.popupWindowed = true;
  ASSERT_TRUE(b.call("set_enabled", Json{{"enabled", false}}));
  EXPECT_EQ(b.events().size(), 1u);
  EXPECT_TRUE(b.app->popup_visible);
  ASSERT_TRUE(b.call("set_enabled", Json::object()));  // default true
  EXPECT_TRUE(b.app->enabled);
  // The requests were last read after the restore, so this covers all the set_enabled calls.
  EXPECT_TRUE(b.syncs().empty());
}

TEST(EventsAndSync, WithoutHistory) {
  Bridge b({.history = false});
  // One set of arguments serves all the methods. set_folder_word gets no folder here and still
  // reports the unavailable history.
  for (const char* method : {"list_history", "sidebar_words", "set_pinned", "delete_history_item", "clear_history",
                             "create_folder", "rename_folder", "delete_folder", "set_folder_word", "mcp_undo"}) {
    EXPECT_EQ(b.status(method, Json{{"id", 1}, {"name", "x"}}), "查詢歷史無法使用") << method;
  }
  // A complete item, so that reading it succeeds and the call gets as far as the check for a
  // history.
  const Json item = Json{{"id", 1}, {"lang", "ja"}, {"word", "語"}, {"reading", ""}, {"gloss", ""}, {"context", ""},
                         {"level", nullptr}, {"examples", Json::array()}, {"count", 1}, {"firstAt", 1},
                         {"lastAt", 1}, {"pinned", false}, {"known", false}};
  EXPECT_EQ(b.status("restore_history_item", Json{{"item", item}}), "查詢歷史無法使用");
  // The item is read before the guard.
  EXPECT_EQ(b.status("restore_history_item", Json{{"item", 5}}), "invalid type: integer `5`, expected struct HistoryItem");
  // Recording without a history answers null and records nothing.
  auto out = b.call("record_lookup",
                    Json{{"payload", Json{{"kind", "terms"}, {"result", Json{{"entries", Json::array({Json{{"expression", "猫"}}})}}}}}});
  // A lookup must not fail just because it cannot be recorded, so the outcome is a success holding
  // null.
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, nullptr);
  // Asking twice gives the same answer, so reading the info changes nothing in it, and without a
  // history it counts no changes.
  EXPECT_EQ(*b.call("mcp_info"), *b.call("mcp_info"));
  EXPECT_EQ((*b.call("mcp_info"))["changes"], 0);
  EXPECT_TRUE(b.events().empty());
  EXPECT_TRUE(b.syncs().empty());
}

}  // namespace
