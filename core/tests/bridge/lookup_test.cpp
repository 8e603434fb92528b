// Lookup, search, word-tip and recording methods on an engine with a small imported dictionary,
// the analyser and a small English database.
#include <gtest/gtest.h>

#include "bridge_fixture.h"
#include "engine/history/history.h"

namespace {

using namespace bridge_test;

// Passing false leaves the history out while the engine, the analyser and the English database
// stay, so a test can check that a lookup answers on its own. Tests that call recorded() keep the
// history, because that helper goes through b.app->history.
Options with_engine(bool history = true) {
  return Options{.engine = true, .analyzer = true, .history = history, .shipped = {{"en-dict.db", english_sql()}}};
}

// Flattens the history to "lang:word" strings in the order the history lists them, newest first:
// in RecordWordChoices the word recorded last, 食べる, heads the result. The limit of 100 is far
// above what these tests record, so nothing is cut off.
std::vector<std::string> recorded(Bridge& b) {
  std::vector<std::string> out;
  const auto items = *b.app->history->list("", std::nullopt, false, 100);
  for (const auto& item : items) out.push_back(item.lang + ":" + item.word);
  return out;
}

TEST(LookupMethods, LookupTextRecordsAndQuietDoesNot) {
  Bridge b(with_engine());
  // The text is an inflected form and the entry found is its dictionary form. The length 3 counts
  // characters of the matched text, not bytes: 食べた takes 9 bytes in UTF-8.
  auto quiet = b.call("lookup_quiet", Json{{"text", "食べた"}});
  ASSERT_TRUE(quiet) << quiet.error();
  EXPECT_EQ((*quiet)["entries"][0]["expression"], "食べる");
  EXPECT_EQ((*quiet)["originalTextLength"], 3);
  EXPECT_TRUE(recorded(b).empty());
  EXPECT_TRUE(b.events().empty());

  auto loud = b.call("lookup_text", Json{{"text", "食べた"}});
  ASSERT_TRUE(loud);
  // Recording must be a pure side effect: apart from the history entry, the event and the sync,
  // lookup_text may not differ from lookup_quiet.
  EXPECT_EQ(*loud, *quiet);
  // What is recorded is the headword of the entry, not the text that was looked up.
  EXPECT_EQ(recorded(b), std::vector<std::string>{"ja:食べる"});
  EXPECT_EQ(b.events(), std::vector<std::string>{"history-changed {}"});
  EXPECT_EQ(b.syncs(), std::vector<bool>{false});

  // With recording off the reply is the same and nothing is recorded.
  b.app->settings.recordHistory = false;
  // The event of the recorded lookup above is still stored; without clearing it the check for no
  // events below would fail.
  b.clear_events();
  EXPECT_EQ(*b.call("lookup_text", Json{{"text", "勉強"}}), *b.call("lookup_quiet", Json{{"text", "勉強"}}));
  // The single item is still 食べる from the first lookup_text; 勉強 has not joined it.
  EXPECT_EQ(recorded(b).size(), 1u);
  EXPECT_TRUE(b.events().empty());

  // No match: an empty list, nothing recorded.
  b.app->settings.recordHistory = true;
  // Recording is on again, so the unchanged history can only come from the missing match, not from
  // the setting.
  auto none = b.call("lookup_text", Json{{"text", "xyz"}});
  ASSERT_TRUE(none);
  EXPECT_EQ((*none)["entries"], Json::array());
  EXPECT_EQ(recorded(b).size(), 1u);
}

TEST(LookupMethods, WithoutHistoryTheLookupStillAnswers) {
  Bridge b(with_engine(false));
  // A missing history is no error for the caller: the reply still has its entry, and no event
  // announces a change that did not happen.
  auto out = b.call("lookup_text", Json{{"text", "食べる"}});
  ASSERT_TRUE(out);
  EXPECT_EQ((*out)["entries"][0]["expression"], "食べる");
  EXPECT_TRUE(b.events().empty());
}

TEST(LookupMethods, KanjiEnglishSentenceSearchAndCompletion) {
  Bridge b(with_engine());
  auto kanji = *b.call("lookup_kanji", Json{{"character", "日"}});
  ASSERT_EQ(kanji.size(), 1u);
  EXPECT_EQ(kanji[0]["character"], "日");
  // A character the dictionary lacks gives an empty list rather than an error or null.
  EXPECT_EQ(*b.call("lookup_kanji", Json{{"character", "猫"}}), Json::array());

  // An irregular past form leads to its base word. record_word is stricter and refuses the same
  // "ran", see RecordWordChoices.
  auto english = *b.call("lookup_english_quiet", Json{{"word", "ran"}});
  ASSERT_FALSE(english.empty());
  EXPECT_EQ(english[0]["word"], "run");

  auto sentence = *b.call("analyze_sentence", Json{{"text", "私は日本語を勉強します"}});
  EXPECT_EQ(sentence["kind"], "sentence");
  EXPECT_FALSE(sentence["words"].empty());

  // The query is written in kana only, so the entry has to be found by its reading.
  auto search = *b.call("search", Json{{"query", "たべる"}});
  EXPECT_EQ(search["kind"], "search");
  EXPECT_EQ(search["terms"]["entries"][0]["expression"], "食べる");
  EXPECT_EQ((*b.call_text("search", ""))["query"], "");

  // Completion: a limit that is not a non-negative integer reads the default 8.
  kvtest::TempDir dir;
  // All twelve terms share the reading かき, so the size of a reply shows which limit was applied: 8
  // for the default, 3 when asked for, and 12 when the limit of 100 exceeds what exists.
  Json terms = Json::array();
  for (int i = 0; i < 12; ++i)
    terms.push_back(Json::array({"かき" + std::to_string(i), "かき", "", "", 0, Json::array({"x"}), 100 + i, ""}));
  auto archive = kvtest::YomitanArchive("Many", "1").bank("term_bank_1.json", terms).write(dir.path() / "many.zip");
  ASSERT_TRUE(b.engine().import_dictionary(archive, nullptr));
  EXPECT_EQ(b.call("complete", Json{{"text", "かき"}})->size(), 8u);
  // The arguments go in as raw JSON text here, and both a negative and a fractional limit fall
  // back to 8 instead of failing the call.
  EXPECT_EQ(b.call_text("complete", R"({"text":"かき","limit":-1})")->size(), 8u);
  EXPECT_EQ(b.call_text("complete", R"({"text":"かき","limit":2.5})")->size(), 8u);
  EXPECT_EQ(b.call_text("complete", R"({"text":"かき","limit":3})")->size(), 3u);
  EXPECT_EQ(b.call_text("complete", R"({"text":"かき","limit":100})")->size(), 12u);
  EXPECT_EQ((*b.call_text("complete", R"({"text":"かき","limit":1})"))[0].size(), 2u);
  // History is on in this bridge, yet none of these methods may announce a change to it.
  EXPECT_TRUE(b.events().empty());
}

TEST(LookupMethods, WordTips) {
  Bridge b(with_engine());
  // The tip is held as Json so that a case can expect null, the reply when no entry is found.
  // Cases without "lang" are looked up as Japanese. The last text is 雨 plus 29 letters, 30
  // characters in all, and is matched on its first character alone.
  struct Case {
    Json args;
    Json tip;
  } cases[] = {
      // English: the KK transcription first, then IPA; at most three translations, each cut to 44.
      {Json{{"lang", "en"}, {"text", "apple"}}, "apple  [ˋæpl]\nn. 蘋果\nn. 蘋果樹\nn. 蘋果公司"},
      {Json{{"lang", "en"}, {"text", "Apple"}}, "apple  [ˋæpl]\nn. 蘋果\nn. 蘋果樹\nn. 蘋果公司"},
      {Json{{"lang", "en"}, {"text", "go"}}, "go  /ɡoʊ/\nv. 去"},
      {Json{{"lang", "en"}, {"text", "ran"}},
       "run\nv. 跑；奔跑；快速移動；經營；管理；運行；運轉；競選；流動；延伸；持續一段時間的事情"},
      {Json{{"lang", "en"}, {"text", "zzz"}}, nullptr},
      {Json{{"lang", "en"}, {"text", "qqqq"}}, nullptr},
      // Japanese: the reading in 【】 unless it equals the expression; the gloss of the first entry.
      {Json{{"lang", "ja"}, {"text", "  食べた  "}}, "食べる【たべる】\nto eat; to live on；to consume"},
      {Json{{"text", "勉強"}}, "勉強【べんきょう】\nstudy; diligence"},
      {Json{{"lang", "JA"}, {"text", "ぬぬぬ"}}, nullptr},
      {Json{{"text", "雨" + std::string(29, 'x')}}, "雨【あめ】\nrain"},
  };
  for (const auto& c : cases) EXPECT_EQ(*b.call("word_tip", c.args), c.tip) << c.args.dump();
}

TEST(LookupMethods, RecordWordChoices) {
  // The word given must lead to an entry of the same word, ignoring case; an inflected form such
  // as "ran" or a mere prefix such as "appl" is refused with a message and leaves no trace in the
  // history.
  Bridge b(with_engine());
  EXPECT_EQ(b.status("record_word", Json{{"lang", "en"}, {"word", "APPLE"}}), "ok");  // its entry is "apple"
  EXPECT_EQ(b.status("record_word", Json{{"lang", "en"}, {"word", "Apple"}}), "ok");  // found in lower case
  EXPECT_EQ(b.status("record_word", Json{{"lang", "en"}, {"word", "ran"}}), "字典裡沒有這個字");  // the entry is "run"
  EXPECT_EQ(b.status("record_word", Json{{"lang", "en"}, {"word", "appl"}}), "字典裡沒有這個字");
  EXPECT_EQ(b.status("record_word", Json{{"word", "勉強する"}}), "ok");  // falls back to the stem
  EXPECT_EQ(b.status("record_word", Json{{"lang", "ja"}, {"word", "食べる"}, {"reading", "たべる"}}), "ok");
  EXPECT_EQ(b.status("record_word", Json{{"lang", "ja"}, {"word", "存在しない"}}), "字典裡沒有這個字");
  // Three distinct words, newest first. APPLE and Apple both became "apple", so four successful
  // calls give totals of 3 words and 4 recordings, and also four syncs; the three refused calls
  // add none.
  EXPECT_EQ(recorded(b), (std::vector<std::string>{"ja:食べる", "ja:勉強", "en:apple"}));
  EXPECT_EQ(*b.app->history->totals(), (engine::history::Totals{3, 4}));  // apple twice
  EXPECT_EQ(b.syncs(), (std::vector<bool>{false, false, false, false}));
}

// One search records at most one word: the first Japanese entry if there is one, otherwise the
// first English one. Entries of the wrong type count as having none, so the English word is still
// used.
TEST(LookupMethods, RecordSearchChoices) {
  const Json entry = Json{{"expression", "猫"}, {"reading", "ねこ"}};
  const Json english = Json{{"word", "cat"}};
  struct Case {
    Json payload;
    std::vector<std::string> recorded;
  } cases[] = {
      {Json{{"terms", Json{{"entries", Json::array({entry})}}}, {"english", Json::array({english})}}, {"ja:猫"}},
      {Json{{"terms", Json{{"entries", Json::array()}}}, {"english", Json::array({english})}}, {"en:cat"}},
      {Json{{"terms", Json{{"entries", "x"}}}, {"english", Json::array({english})}}, {"en:cat"}},
      {Json{{"terms", Json{{"entries", Json::array()}}}, {"english", Json::array()}}, {}},
      {Json{{"english", Json::object()}}, {}},
      {Json::array({entry}), {}},
      {nullptr, {}},
  };
  for (const auto& c : cases) {
    // A new bridge for each case keeps the word recorded by one payload out of the next
    // comparison.
    Bridge b;
    auto out = b.call("record_search", Json{{"payload", c.payload}});
    // Even a payload that is null or an array succeeds with a null reply; it just records nothing.
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, nullptr);
    EXPECT_EQ(recorded(b), c.recorded) << c.payload.dump();
  }
}

}  // namespace
