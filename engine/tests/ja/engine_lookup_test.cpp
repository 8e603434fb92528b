// End to end: a small archive imported through the engine, then inflected forms looked up with
// the real analyser, from one thread and from several at once.
#include <gtest/gtest.h>

#include <thread>

#include "engine/ja/candidates.h"
#include "engine/ja/entries.h"
#include "engine/ja/kanji.h"
#include "engine/ja/meta.h"
#include "ja/lookup_fixture.h"

namespace engine::ja {
namespace {

using common::Json;
using ja_test::LookupDb;

InflectionStep s(std::string_view name) { return step(name); }
InflectionStep s(std::string_view name, std::string_view description) { return step(name, description); }

kvtest::YomitanArchive test_archive() {
  const Json terms = Json::parse(R"([
    ["食べる", "たべる", "v1", "v1", 100, ["to eat"], 1, "P"],
    ["飲む", "のむ", "v5", "v5m", 90, ["to drink"], 2, ""],
    ["勉強", "べんきょう", "n vs", "vs", 80, ["study"], 3, ""],
    ["読む", "よむ", "v5", "v5m", 70, ["to read"], 4, ""],
    ["書く", "かく", "v5", "v5k", 60, ["to write"], 5, ""],
    ["行く", "いく", "v5", "v5k-s", 50, ["to go"], 6, ""],
    ["気に入る", "きにいる", "v5", "v5r", 40, ["to like"], 7, ""],
    ["ググる", "ぐぐる", "v5", "v5r", 30, ["to google"], 8, ""],
    ["食", "しょく", "n", "", 20, ["food"], 9, ""],
    ["食べ", "たべ", "n", "v1", 1, ["not a word; rule v1 keeps it off the verb forms"], 10, ""],
    ["あの", "あの", "adj-pn", "", 10, ["that"], 11, ""],
    ["亜", "あ", "n", "", 1, ["Asia"], 12, ""],
    ["あ", "あ", "int", "", 1, ["ah"], 13, ""]
  ])");
  const Json kanji = Json::parse(R"([
    ["食", "ショク ジキ", "く.う た.べる", "jouyou", ["eat", "food"], {"strokes": "9"}],
    ["飲", "イン", "の.む", "jouyou", ["drink"], {"strokes": "12"}]
  ])");
  const Json tags = Json::parse(R"([
    ["v1", "partOfSpeech", 0, "Ichidan verb", 0],
    ["v5", "partOfSpeech", 0, "Godan verb", 0],
    ["jouyou", "frequent", 0, "included in list of regular-use characters", 0]
  ])");
  const Json meta = Json::parse(R"([
    ["食べる", "freq", 120],
    ["食べる", "pitch", {"reading": "たべる", "pitches": [{"position": 2}]}],
    ["食", "freq", 300],
    ["食べ", "freq", 5000],
    ["あの", "freq", 40],
    ["亜", "freq", 9000],
    ["あ", "freq", 700]
  ])");
  return kvtest::YomitanArchive("Test JMdict", "2024-01")
      .bank("term_bank_1.json", terms)
      .bank("kanji_bank_1.json", kanji)
      .bank("tag_bank_1.json", tags)
      .bank("term_meta_bank_1.json", meta);
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    auto imported = db_.import(test_archive());
    ASSERT_TRUE(imported) << common::error_text(imported.error());
  }
  LookupDb db_{true};
};

TEST_F(EndToEnd, InflectedFormsFindTheirDictionaryFormWithSteps) {
  const struct {
    std::string text;
    std::string expression;
    std::vector<InflectionChain> chains;
    size_t length;
  } cases[] = {
      {"食べられなかった", "食べる",
       {{s("受身・可能", "一段動詞の受身と可能は同形"), s("否定"), s("過去", "た形")}}, 8},
      {"飲んだ", "飲む", {{s("過去", "た形")}}, 3},
      {"勉強した", "勉強", {{s("する", "サ変動詞"), s("過去", "た形")}}, 4},
      {"読まされる", "読む", {{s("使役", "〜される の さ"), s("受身・可能", "一段動詞の受身と可能は同形")}}, 5},
      {"書けば", "書く", {{s("仮定", "〜ば")}}, 3},
      {"食べている", "食べる", {{s("て形"), s("進行・状態", "〜ている")}}, 5},
      {"行けよ", "行く", {{s("命令")}}, 2},
      {"ググった", "ググる", {{s("過去", "た形")}}, 4},
      {"気に入ったから", "気に入る", {{s("過去", "た形")}}, 5},
      {"食べる。", "食べる", {InflectionChain{}}, 3},
  };
  for (const auto& c : cases) {
    auto r = db_.engine().lookup_terms(c.text);
    ASSERT_TRUE(r) << c.text << ": " << common::error_text(r.error());
    ASSERT_FALSE(r->entries.empty()) << c.text;
    const TermEntry& first = r->entries[0];
    EXPECT_EQ(first.expression, c.expression) << c.text;
    EXPECT_EQ(first.inflection_chains, c.chains) << c.text;
    EXPECT_EQ(first.source_length, c.length) << c.text;
    EXPECT_EQ(r->original_text_length, c.length) << c.text;
  }
}

TEST_F(EndToEnd, TheWholeEntryOfAnInflectedVerb) {
  auto r = db_.engine().lookup_terms("食べられなかった。");
  ASSERT_TRUE(r) << common::error_text(r.error());
  std::vector<std::string> found;
  for (const TermEntry& e : r->entries) found.push_back(e.expression + ":" + std::to_string(e.source_length));
  // The noun 食べ carries the rule v1 and so matches only its own leading piece; 食 likewise.
  EXPECT_EQ(found, (std::vector<std::string>{"食べる:8", "食べ:2", "食:1"}));

  const TermEntry& e = r->entries[0];
  EXPECT_EQ(e.reading, "たべる");
  EXPECT_EQ(e.source_text, "食べられなかった");
  EXPECT_EQ(e.furigana, (std::vector<FuriganaSegment>{{"食", "た"}, {"べる", std::nullopt}}));
  EXPECT_EQ(e.frequencies, (std::vector<FrequencyInfo>{{"Test JMdict", 120, "120"}}));
  EXPECT_EQ(e.pitches, (std::vector<PitchInfo>{{"Test JMdict", "たべる", {{2, {}, {}, {}}}}}));
  ASSERT_EQ(e.definitions.size(), 1u);
  EXPECT_EQ(e.definitions[0].dictionary, "Test JMdict");
  EXPECT_EQ(e.definitions[0].glossary, Json::parse(R"(["to eat"])"));
  EXPECT_EQ(e.definitions[0].score, 100);
  EXPECT_EQ(e.definitions[0].tags, (std::vector<TagInfo>{{"v1", "partOfSpeech", "Ichidan verb"}}));
  EXPECT_FALSE(e.jlpt);  // no jlpt.db
  EXPECT_FALSE(e.idea);  // no idea.db

  auto kanji = db_.engine().lookup_kanji("食");
  ASSERT_TRUE(kanji);
  ASSERT_EQ(kanji->size(), 1u);
  EXPECT_EQ((*kanji)[0].kunyomi, (std::vector<std::string>{"く.う", "た.べる"}));
}

// A lookup for the order of the entries alone gives the same entries in the same order, with their
// senses, tags, frequencies and levels, and none of what only a popup shows: furigana, pitch
// accents (which the metadata query then leaves unread) and word-graph ids. Lookups that keep the
// metadata rows they read for each other (each headword's read once, by the first that reaches
// it, its rows kept whole however many others follow) give the same entries as each alone, in
// either kind of lookup.
TEST_F(EndToEnd, ALookupForTheOrderGivesTheSameEntriesWithoutWhatOnlyAPopupShows) {
  lookup::MetaRowsKept kept, kept_full;
  for (const std::string text :
       {"食べる", "食べられなかった。", "飲んだ", "あの", "勉強した", "食べている", "食べる", "あの", "食", "日本語"}) {
    SCOPED_TRACE(text);
    auto full = db_.engine().lookup_terms(text);
    auto lean = db_.engine().lookup_terms(text, Engine::EntryDetail::ForOrder);
    auto lean_kept = db_.engine().lookup_terms(text, Engine::EntryDetail::ForOrder, &kept);
    auto full_kept = db_.engine().lookup_terms(text, Engine::EntryDetail::Full, &kept_full);
    ASSERT_TRUE(full && lean && lean_kept && full_kept);
    EXPECT_EQ(*full_kept, *full);
    for (TermEntry& e : full->entries) {
      e.furigana.clear();
      e.pitches.clear();
      e.idea.reset();
    }
    EXPECT_EQ(*lean, *full);
    EXPECT_EQ(*lean_kept, *full);
  }
  auto eaten = db_.engine().lookup_terms("食べる", Engine::EntryDetail::ForOrder);
  ASSERT_TRUE(eaten && !eaten->entries.empty());
  EXPECT_EQ(eaten->entries[0].frequencies, (std::vector<FrequencyInfo>{{"Test JMdict", 120, "120"}}));
  EXPECT_TRUE(eaten->entries[0].pitches.empty());
  EXPECT_TRUE(eaten->entries[0].furigana.empty());
}

TEST_F(EndToEnd, ThreadsGetTheSameResultsAsOneThread) {
  const std::vector<std::string> texts = {"食べられなかった", "飲んだ",   "勉強した", "読まされる", "書けば",
                                          "食べている",       "行けよ",   "ググった", "気に入った", "ｶﾞｲﾄﾞ",
                                          "日本語",           "Hello", "食"};
  std::vector<LookupResult> expected;
  for (const auto& t : texts) {
    auto r = db_.engine().lookup_terms(t);
    ASSERT_TRUE(r);
    expected.push_back(std::move(*r));
  }
  std::shared_ptr<Engine> engine = db_.shared();
  std::vector<int> mismatches(6, 0);
  std::vector<std::thread> threads;
  for (size_t k = 0; k < mismatches.size(); ++k) {
    threads.emplace_back([&, k] {
      for (size_t round = 0; round < 60; ++round) {
        const size_t i = (k * 5 + round) % texts.size();
        auto r = engine->lookup_terms(texts[i]);
        if (!r || *r != expected[i]) ++mismatches[k];
        // Other users of the two locks interleave with the lookups.
        if (round % 10 == 0 && (!engine->lookup_kanji("食") || !engine->reload_dictionaries())) ++mismatches[k];
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

}  // namespace
}  // namespace engine::ja
