/*
 * Checks how history records are turned into JSON and read back, and how the smaller JSON values
 * for the sidebar, the folders and trigger names are built. The tests start from the one record
 * made by sample(), write it, and then read it back whole, with keys removed or with one value
 * spoiled. Written JSON is mostly compared as text, so key order and spelling count as part of the
 * format. Read errors are compared word for word too.
 */
#include <gtest/gtest.h>

#include "core/history_json.h"

using common::Json;
using engine::history::HistoryItem;

namespace {

// Leaves known and level unset, so the written form shows their defaults, false and null.
HistoryItem sample() {
  HistoryItem item;
  item.id = 5;
  item.lang = "ja";
  item.word = "食べる";
  item.reading = "たべる";
  item.gloss = "吃";
  item.context = "ご飯を食べる";
  item.examples = {{"りんごを食べる。", "吃蘋果。", "食べる"}};
  item.count = 2;
  item.first_at = 100;
  item.last_at = 200;
  item.pinned = true;
  return item;
}

TEST(HistoryItemJson, WritesEveryKeySortedWithFolders) {
  // Maps an item's id to the ids of its folders. Item 5 gets [3,7]; item 6 has no entry and must
  // still get an empty "folders" list rather than lack the key.
  std::map<int64_t, std::vector<int64_t>> members{{5, {3, 7}}};
  HistoryItem other = sample();
  other.id = 6;
  Json out = core::history_items_json({sample(), other}, members);
  EXPECT_EQ(common::write_json(out[0]),
            R"({"context":"ご飯を食べる","count":2,"examples":[{"keyword":"食べる","text":"りんごを食べる。","translation":"吃蘋果。"}],)"
            R"("firstAt":100,"folders":[3,7],"gloss":"吃","id":5,"known":false,"lang":"ja","lastAt":200,"level":null,)"
            R"("pinned":true,"reading":"たべる","word":"食べる"})");
  EXPECT_EQ(out[1]["folders"], Json::array());
}

TEST(HistoryItemJson, RoundTripAndDefaults) {
  Json written = core::history_items_json({sample()}, {{5, {3}}})[0];
  EXPECT_EQ(*core::history_item_from_json(written), sample());  // "folders" is ignored

  // These three keys may be absent and then read as false or empty. That does not hold for the
  // rest: a missing "examples" is an error in ReadErrors.
  written.erase("pinned");
  written.erase("known");
  written.erase("level");
  auto read = *core::history_item_from_json(written);
  EXPECT_FALSE(read.pinned);
  EXPECT_FALSE(read.known);
  EXPECT_FALSE(read.level);

  // A record may also be an array of its 13 values in fixed order. Pinned and known are the last
  // two and differ here, so swapping them would fail the check on known.
  Json positional = Json::array({1, "en", "go", "", "", "", "A1", Json::array(), 1, 2, 3, false, true});
  auto p = *core::history_item_from_json(positional);
  EXPECT_EQ(p.level, "A1");
  EXPECT_TRUE(p.known);
}

TEST(HistoryItemJson, ReadErrors) {
  Json good = core::history_items_json({sample()}, {})[0];
  // Changes one key in a copy of a valid record, so the expected error can come only from that
  // key.
  auto with = [&](const char* key, Json v) {
    Json j = good;
    j[key] = std::move(v);
    return j;
  };
  Json no_examples = good;
  no_examples.erase("examples");
  // Numbers are read strictly: 3.0 is refused although it is whole, and 2^63 is one more than the
  // largest i64. The array of 14 zeros has wrong types for the text fields too, but its length is
  // what gets reported.
  struct Case {
    Json value;
    std::string error;
  } cases[] = {
      {with("count", 3.0), "invalid type: floating point `3.0`, expected i64"},
      {with("id", "5"), "invalid type: string \"5\", expected i64"},
      {with("id", Json(uint64_t{1} << 63)), "invalid value: integer `9223372036854775808`, expected i64"},
      {no_examples, "missing field `examples`"},
      {with("examples", Json::array({Json::array({"a", "b"})})),
       "invalid length 2, expected struct HistoryExample with 3 elements"},
      {with("examples", Json::array({Json{{"text", "a"}}})), "missing field `translation`"},
      {Json(nullptr), "invalid type: null, expected struct HistoryItem"},
      {Json::array({1, 2}), "invalid length 2, expected struct HistoryItem with 13 elements"},
      {Json(std::vector<int>(14, 0)), "invalid length 14, expected fewer elements in array"},
  };
  for (const auto& c : cases) {
    auto r = core::history_item_from_json(c.value);
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(common::error_text(r.error()), c.error);
  }
}

TEST(SidebarJson, FirstSenseOfGloss) {
  // The gloss is cut at whichever separator comes first, ASCII or full-width, and then trimmed:
  // "a, b; c" gives "a", and " , rest" leaves nothing.
  struct Case {
    std::string gloss, shown;
  } cases[] = {
      {"to eat; to live on", "to eat"},
      {"吃，食用，生活", "吃"},
      {" , rest", ""},
      {"  whole gloss  ", "whole gloss"},
      {"甲；乙", "甲"},
      {"a, b; c", "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(core::sidebar_gloss(c.gloss), c.shown) << c.gloss;
  engine::history::SidebarWord w{1, true, "en", "eat", "", "to eat; to consume"};
  // The word keeps its full gloss; it is shortened to "to eat" only while the JSON is written.
  EXPECT_EQ(common::write_json(core::sidebar_words_json({w})),
            R"([{"gloss":"to eat","id":1,"lang":"en","pinned":true,"reading":"","word":"eat"}])");
  EXPECT_EQ(common::write_json(core::folder_summaries_json({})), "[]");
  EXPECT_EQ(common::write_json(core::folder_summaries_json({{2, "N3", 4}})), R"([{"id":2,"name":"N3","words":4}])");
}

TEST(TriggerName, CanonicalOrDefault) {
  // The second argument is returned unchanged when there is no trigger, be it null or a text;
  // "nonsense" parses to none, so it gives "x".
  EXPECT_EQ(core::trigger_name_or(std::nullopt, nullptr), Json(nullptr));
  EXPECT_EQ(core::trigger_name_or(hook::Trigger::parse("alt+ctrl"), nullptr), Json("Ctrl+Alt"));
  EXPECT_EQ(core::trigger_name_or(hook::Trigger::parse("nonsense"), "x"), Json("x"));
}

}  // namespace
