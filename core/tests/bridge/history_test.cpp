// The history pane's list, the side list and the folder methods.
#include <gtest/gtest.h>

#include "bridge_fixture.h"
#include "core/recording.h"
#include "engine/history/history.h"

namespace {

using namespace bridge_test;
using namespace std::chrono_literals;

std::vector<std::string> words(const Json& reply) {
  std::vector<std::string> out;
  for (const auto& item : reply["items"]) out.push_back(item["word"].get<std::string>());
  return out;
}

TEST(HistoryMethods, ListOrderFiltersAndFolders) {
  Bridge b;
  // 犬 is looked up three times, then 猫 once, then apple once (newest).
  const int64_t dog = b.record("ja", "犬");
  b.clock->advance(10s);
  b.record("ja", "犬");
  b.clock->advance(10s);
  b.record("ja", "犬");
  b.clock->advance(10s);
  const int64_t cat = b.record("ja", "猫", "ねこ", "cat");
  b.clock->advance(10s);
  b.record("en", "apple", "", "蘋果");
  const int64_t folder = *b.call("create_folder", Json{{"name", "動物"}});
  ASSERT_TRUE(b.call("set_folder_word", Json{{"folder", folder}, {"id", cat}, {"member", true}}));
  ASSERT_TRUE(b.call("set_folder_word", Json{{"folder", folder}, {"id", dog}, {"member", true}}));

  struct Case {
    const char* args;
    std::vector<std::string> words;
  } cases[] = {
      {"{}", {"apple", "猫", "犬"}},
      {R"({"sort":"count"})", {"犬", "apple", "猫"}},
      {R"({"sort":"Count"})", {"apple", "猫", "犬"}},
      {R"({"lang":"ja"})", {"猫", "犬"}},
      {R"({"lang":""})", {"apple", "猫", "犬"}},
      {R"({"query":"cat"})", {"猫"}},
      {R"({"folder":0})", {}},
      {R"({"folder":"3"})", {"apple", "猫", "犬"}},
      {R"({"folder":1.0})", {"apple", "猫", "犬"}},
      {R"({"folder":1,"sort":"count"})", {"犬", "猫"}},
      {R"({"folder":1,"lang":"en"})", {}},
      {"[]", {"apple", "猫", "犬"}},
  };
  for (const auto& c : cases) {
    auto reply = b.call_text("list_history", c.args);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(words(*reply), c.words) << c.args;
    // Totals and folders describe the whole history whatever the filter.
    EXPECT_EQ((*reply)["words"], 3) << c.args;
    EXPECT_EQ((*reply)["lookups"], 5) << c.args;
    EXPECT_EQ((*reply)["folders"], Json::parse(R"([{"id":1,"name":"動物","words":2}])")) << c.args;
  }
  auto all = *b.call("list_history");
  EXPECT_EQ(all["items"][0]["folders"], Json::array());
  EXPECT_EQ(all["items"][1]["folders"], Json::array({folder}));
  EXPECT_EQ(all["items"][1]["gloss"], "cat");

  // Renaming to a taken name fails with the history's message; deleting keeps the words.
  ASSERT_TRUE(b.call("create_folder", Json{{"name", "其他"}}));
  EXPECT_EQ(b.status("create_folder", Json{{"name", " 動物 "}}), "已經有名為「動物」的資料夾");
  EXPECT_EQ(b.status("rename_folder", Json{{"id", 2}, {"name", "動物"}}), "已經有名為「動物」的資料夾");
  ASSERT_TRUE(b.call("delete_folder", Json{{"id", folder}}));
  EXPECT_EQ(b.call("list_history")->at("items").size(), 3u);
  EXPECT_EQ(b.call("list_history")->at("folders").size(), 1u);
}

TEST(HistoryMethods, ListIsLimitedAndAWholeHistoryIsReadInPages) {
  Bridge b;
  for (int i = 0; i <= 5000; ++i) {
    engine::history::LookupRecord r;
    r.lang = "en";
    r.word = "w" + std::to_string(i);
    ASSERT_TRUE(b.app->history->record(r, b.app->clock->wall_seconds() + i));
  }
  auto limited = *b.call("list_history");
  EXPECT_EQ(limited["items"].size(), 5000u);
  EXPECT_EQ(limited["words"], 5001);
  // No argument lifts the limit of a list.
  EXPECT_EQ(b.call("list_history", Json{{"all", true}})->at("items").size(), 5000u);

  // The ids of every word, newest first, then the words of a page of them in that order.
  const Json ids = b.call("history_ids")->at("ids");
  ASSERT_EQ(ids.size(), 5001u);
  const int64_t folder = *b.call("create_folder", Json{{"name", "f"}});
  ASSERT_TRUE(b.call("set_folder_word", Json{{"folder", folder}, {"id", ids[1]}, {"member", true}}));
  auto page = *b.call("history_items", Json{{"ids", Json::array({ids[5000], ids[1], ids[0]})}});
  EXPECT_EQ(words(page), (std::vector<std::string>{"w0", "w4999", "w5000"}));
  Json expected = limited["items"][1];  // w4999 as the list gives it
  expected["folders"] = Json::array({folder});
  EXPECT_EQ(page["items"][1], expected);
  EXPECT_EQ(b.call("history_ids", Json{{"folder", folder}})->at("ids"), Json::array({ids[1]}));

  // Malformed ids are refused with the reader's message; a page holds at most a list's rows.
  EXPECT_EQ(b.status("history_items", Json::object()), "invalid type: null, expected a sequence");
  EXPECT_EQ(b.status("history_items", Json{{"ids", Json::array({1, "2"})}}),
            "invalid type: string \"2\", expected i64");
  EXPECT_EQ(b.status("history_items", Json{{"ids", std::vector<int>(5001, 1)}}),
            "invalid length 5001, expected at most 5000 ids");
}

TEST(HistoryMethods, SidebarPinsAndClear) {
  Bridge b;
  const int64_t a = b.record("ja", "一", "いち", "one, first");
  b.clock->advance(1s);
  b.record("ja", "二", "に", "two；second");
  ASSERT_TRUE(b.call("set_pinned", Json{{"id", a}, {"pinned", true}}));
  auto side = *b.call("sidebar_words");
  EXPECT_EQ(side["total"], 2);
  ASSERT_EQ(side["items"].size(), 2u);
  EXPECT_EQ(side["items"][0], Json::parse(R"({"id":1,"pinned":true,"lang":"ja","word":"一","reading":"いち","gloss":"one"})"));
  EXPECT_EQ(side["items"][1]["gloss"], "two");
  // Pinned defaults to false.
  ASSERT_TRUE(b.call("set_pinned", Json{{"id", a}}));
  EXPECT_EQ((*b.call("sidebar_words"))["items"][0]["word"], "二");

  // Clearing keeps the words held in a folder.
  const int64_t folder = *b.call("create_folder", Json{{"name", "keep"}});
  ASSERT_TRUE(b.call("set_folder_word", Json{{"folder", folder}, {"id", a}, {"member", true}}));
  ASSERT_TRUE(b.call("clear_history"));
  EXPECT_EQ(words(*b.call("list_history")), std::vector<std::string>{"一"});
  ASSERT_TRUE(b.call("set_folder_word", Json{{"folder", folder}, {"id", a}}));  // member false: out
  EXPECT_EQ(words(*b.call("list_history", Json{{"folder", folder}})), std::vector<std::string>{});
}

TEST(HistoryMethods, ListFlushesADuePendingLookup) {
  Bridge b;
  engine::history::LookupRecord r;
  r.lang = "ja";
  r.word = "雨";
  core::set_pending_record(*b.app, r);
  EXPECT_EQ(words(*b.call("list_history")), std::vector<std::string>{});
  b.clock->advance(700ms);
  EXPECT_EQ(words(*b.call("list_history")), std::vector<std::string>{"雨"});
}

}  // namespace
