// A lookup on an imported dictionary becomes the payload the popup shows, the payload (written
// and read back as text) becomes a history record, and the history stores it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json.h"
#include "common/text.h"
#include "engine/history/history.h"
#include "engine/ja/kanji.h"
#include "present/json.h"
#include "present/record.h"
#include "support/payload_fixture.h"

namespace {

using common::Json;
using engine::history::HistoryExample;
using engine::history::HistoryItem;
using engine::history::LookupRecord;

// The payload as the front end receives it: written out and read back.
Json shown(const Json& payload) {
  auto parsed = common::parse_json_value(common::write_json(payload));
  EXPECT_TRUE(parsed) << common::error_text(parsed.error());
  return parsed ? *parsed : Json();
}

TEST(HistoryRoundTrip, LookupPayloadIsRecordedAsShown) {
  present_test::EngineSetup setup;
  setup.analyzer = true;
  setup.archive = std::make_unique<kvtest::YomitanArchive>(present_test::small_dictionary());
  setup.shipped["jlpt.db"] = std::string(present_test::kJlptSchema) + "INSERT INTO jlpt VALUES ('食べる', 'たべる', 'N5');";
  present_test::PayloadEngine pe(std::move(setup));

  const std::string screen = "昨日はパンを食べた。とても美味しかった。";
  const size_t cursor = 6;  // on 食
  auto found = pe.engine().lookup_terms(std::string(common::substr_chars(screen, cursor)));
  ASSERT_TRUE(found) << common::error_text(found.error());
  ASSERT_FALSE(found->entries.empty());

  Json payload = Json::object();
  payload["kind"] = "terms";
  payload["result"] = present::term_lookup_json(*found);
  payload["context"] = present::record::context_line(screen, cursor);
  payload["sentence"] = present::record::sentence_at(screen, cursor);
  EXPECT_EQ(payload["sentence"], "昨日はパンを食べた。");

  const auto record = present::record::record_from_payload(shown(payload));
  ASSERT_TRUE(record);
  const LookupRecord expected{"ja",
                              "食べる",
                              "たべる",
                              "to eat; to live on；to consume",
                              screen,
                              {{"パンを食べる", "I eat bread.", "食べる"}},
                              "N5"};
  EXPECT_EQ(*record, expected);

  auto kanji = pe.engine().lookup_kanji("日");
  ASSERT_TRUE(kanji) << common::error_text(kanji.error());
  Json kanji_payload = {{"kind", "kanji"}, {"entries", present::kanji_entries_json(*kanji)}, {"context", "日本"}};
  const auto kanji_record = present::record::record_from_payload(shown(kanji_payload));
  ASSERT_TRUE(kanji_record);
  EXPECT_EQ(*kanji_record, (LookupRecord{"kanji", "日", "ニチ、ジツ、ひ、-び、か", "day；sun；Japan", "日本", {}, std::nullopt}));

  // A message payload records nothing.
  EXPECT_FALSE(present::record::record_from_payload(shown({{"kind", "empty"}, {"message", "這裡沒有讀到文字"}})));

  auto history = engine::history::History::open(pe.dir() / "data" / "history.db");
  ASSERT_TRUE(history) << common::error_text(history.error());
  ASSERT_TRUE((*history)->record(*record, 1'700'000'000));
  ASSERT_TRUE((*history)->record(*kanji_record, 1'700'000'100));
  ASSERT_TRUE((*history)->record(*record, 1'700'000'200));

  auto items = (*history)->list("", std::nullopt, false, 10);
  ASSERT_TRUE(items) << common::error_text(items.error());
  ASSERT_EQ(items->size(), 2u);
  const HistoryItem& word = (*items)[0];
  EXPECT_EQ(word.lang, "ja");
  EXPECT_EQ(word.word, "食べる");
  EXPECT_EQ(word.reading, "たべる");
  EXPECT_EQ(word.gloss, expected.gloss);
  EXPECT_EQ(word.context, screen);
  EXPECT_EQ(word.examples, expected.examples);
  EXPECT_EQ(word.level, "N5");
  EXPECT_EQ(word.count, 2);
  const HistoryItem& character = (*items)[1];
  EXPECT_EQ(character.lang, "kanji");
  EXPECT_EQ(character.word, "日");
  EXPECT_EQ(character.reading, kanji_record->reading);
  EXPECT_TRUE(character.examples.empty());
  EXPECT_FALSE(character.level);
}

}  // namespace
