/*
 * Checks two ways a history row gets its content: history_backfill looks up rows that lack details
 * in the dictionary engine, and record_payload turns a lookup result into a row. The backfill test
 * needs an imported store as the engine and an open history before the pass runs. Results are read
 * back from the history and from the emitted events.
 */
#include <gtest/gtest.h>

#include "core/recording.h"
#include "core/threads.h"
#include "engine/history/history.h"
#include "support/store_fixture.h"
#include "support/test_app.h"

using namespace core;
using common::Json;
using engine::history::LookupRecord;

namespace {

// Words recorded without details, then filled in by one backfill pass.
TEST(Backfill, FillsDetailsFromTheBestEntry) {
  kvtest::Store store;
  // The fifth column is the score. For 生 the reading せい has 5 and なま has 1, so choosing by score
  // alone would give "life"; the row stored with なま must get "raw".
  auto archive = kvtest::YomitanArchive("Test", "1")
                     .bank("term_bank_1.json",
                           Json::array({
                               Json::array({"生", "せい", "", "", 5, Json::array({"life"}), 1, ""}),
                               Json::array({"生", "なま", "", "", 1, Json::array({"raw"}), 2, ""}),
                               Json::array({"他人", "たにん", "", "", 1, Json::array({"stranger"}), 3, ""}),
                           }));
  ASSERT_TRUE(store.import(archive));
  TestApp t;
  t.open_history();
  t.app->engine = store.shared();
  auto& h = *t.app->history;
  ASSERT_TRUE(h.record(LookupRecord{"ja", "生", "なま", "", "", {}, std::nullopt}, 10));
  ASSERT_TRUE(h.record(LookupRecord{"ja", "他", "た", "", "", {}, std::nullopt}, 11));  // finds 他人 only
  ASSERT_TRUE(h.record(LookupRecord{"en", "walked", "", "", "", {}, std::nullopt}, 12));  // no English db

  history_backfill(*t.app);
  auto items = *h.list("", std::nullopt, false, 10);
  std::map<std::string, std::string> gloss;
  // Keying by word makes the checks independent of the list's order; the three words are distinct.
  for (const auto& i : items) gloss[i.word] = i.gloss;
  EXPECT_EQ(gloss["生"], "raw");  // the entry with the stored reading, though listed second
  EXPECT_EQ(gloss["他"], "");
  EXPECT_EQ(gloss["walked"], "");
  EXPECT_EQ(t.events(), std::vector<std::string>{"history-changed {}"});

  // Without clearing, the first pass's event would still be in the list and hide what the second
  // pass did.
  t.clear_events();
  history_backfill(*t.app);  // 生 still has no examples, so it is looked at again; nothing else
  EXPECT_EQ(t.events(), std::vector<std::string>{"history-changed {}"});
}

TEST(Backfill, RecordPayloadKinds) {
  TestApp t;
  t.open_history();
  record_payload(*t.app, Json{{"kind", "message"}, {"message", "查無結果"}});
  EXPECT_TRUE(t.events().empty());
  // A kanji result is recorded like a word. The total of 1 at the end also confirms that the
  // message above left no row.
  record_payload(*t.app, Json{{"kind", "kanji"},
                              {"scannedText", "生"},
                              {"entries", Json::array({Json{{"character", "生"},
                                                            {"meanings", Json::array({"life"})},
                                                            {"onyomi", Json::array({"セイ"})},
                                                            {"kunyomi", Json::array({"い.きる"})}}})}});
  EXPECT_EQ(t.events(), std::vector<std::string>{"history-changed {}"});
  EXPECT_EQ(t.app->history->totals()->words, 1);
}

}  // namespace
