// Engine loading and the dictionary tools: "lookup", "analyze_sentence", "related_words".
#include <gtest/gtest.h>

#include <filesystem>

#include "common/text.h"
#include "engine/engine.h"
#include "mcp/tools.h"
#include "support/sandbox.h"

namespace {

using common::Json;

// The line break inside the translation of 'run' and the 'running' form are there for
// LookupArgumentsAndEnglish: the first has to be joined into one line, the second has to lead back
// to its lemma.
const std::string kEnDictRows =
    "INSERT INTO words VALUES ('run', 'rʌn', 'rʌn', 'A1', 100, '跑；奔跑\n經營');"
    "INSERT INTO words VALUES ('apple', 'ˈæpļ', 'ˈæpəl', 'A1', 300, '蘋果');"
    "INSERT INTO words VALUES ('cat', 'kæt', 'kæt', 'A1', 200, '貓');"
    "INSERT INTO words VALUES ('kitten', 'ˈkɪtn', 'ˈkɪtən', 'B1', 4000, '小貓');"
    "INSERT INTO forms VALUES ('running', 'run');";

// The gaps are deliberate: c-inu has no CEFR level, c-ame has neither levels nor relations, and
// 'kitten' exists on the English side only.
const std::string kIdeaRows =
    "INSERT INTO concepts VALUES ('c-neko', '猫', 'ねこ', '貓', 'cat', 'n', 'N5', 'A1', 'animal');"
    "INSERT INTO concepts VALUES ('c-inu', '犬', 'いぬ', '狗', 'dog', 'n', 'N5', NULL, 'animal');"
    "INSERT INTO concepts VALUES ('c-ame', '雨', 'あめ', '雨', 'rain', 'n', NULL, NULL, 'weather');"
    "INSERT INTO relations VALUES ('c-neko', 'synonym', 'c-inu');"
    "INSERT INTO en_words VALUES ('kitten', '小貓', 'n', 'B1');"
    "INSERT INTO meta VALUES ('revision', 't1');";

// A sandbox with the small dictionary, the English and word-graph databases and a history.
class DictionaryTools : public ::testing::Test {
 protected:
  void SetUp() override {
    box.allow(true, false);
    // en-dict.db is written before dictionary() because that call opens an engine on its path.
    box.shipped("en-dict.db", std::string(mcptest::kEnDictSchema) + kEnDictRows);
    box.shipped("idea.db", std::string(mcptest::kIdeaSchema) + kIdeaRows);
    box.dictionary();
    // Creates history.db, without which even a lookup fails; see LookupNeedsTheHistoryToo.
    box.app_history();
  }
  // Records a failure without ending the test and returns an empty object, so the checks after it
  // go on and fail on missing values.
  Json ok(const std::string& tool, const Json& arguments) {
    auto r = box.call(tool, arguments);
    if (!r) {
      ADD_FAILURE() << tool << ": " << common::error_text(r.error());
      return Json::object();
    }
    return *r;
  }

  mcptest::Sandbox box;
};

// A failed load leaves the state without an engine, so the next call tries again and finds the
// file written in between. A successful load is kept, which the equal pointers at the end prove.
TEST(EngineLoading, MissingDictionaryThenPresentWithoutRestart) {
  mcptest::Sandbox box;
  EXPECT_EQ(mcp::load_engine(box.state()).error().outer_message(), mcp::kMissingDataText);
  EXPECT_FALSE(box.state().engine);
  // Reading is allowed from here on, so the answer below is about the missing dictionary and not
  // about permission.
  box.allow(true, false);
  EXPECT_EQ(box.call_text("lookup", {{"words", {"猫"}}}), mcp::kMissingDataText);
  box.dictionary();
  auto first = mcp::load_engine(box.state());
  ASSERT_TRUE(first) << common::error_text(first.error());
  EXPECT_FALSE((*first)->idea);       // no idea.db in the resources folder
  EXPECT_FALSE((*first)->segmenter);  // no analyser folder among the candidates
  // Kept: the next call does not open anything again, even with the file gone.
  std::filesystem::remove(box.data() / "kivomar.db");
  auto second = mcp::load_engine(box.state());
  ASSERT_TRUE(second);
  EXPECT_EQ(*first, *second);
}

// SQLite cannot open a directory as a database. The error must differ from the missing-data text,
// since something does exist at that path, and the state must stay without an engine.
TEST(EngineLoading, AFolderNamedLikeTheDatabaseFailsInTheEngine) {
  mcptest::Sandbox box;
  std::filesystem::create_directory(box.data() / "kivomar.db");
  auto r = mcp::load_engine(box.state());
  ASSERT_FALSE(r);
  EXPECT_NE(common::error_text(r.error()), mcp::kMissingDataText);
  EXPECT_FALSE(box.state().engine);
}

TEST_F(DictionaryTools, LookupJapanese) {
  // 猫 is marked known, 紙 has two readings with different counts, and 雨 is deleted by its timestamp
  // while its row stays.
  box.exec(
      "INSERT INTO history (lang, word, reading, first_at, last_at, count, known_at) VALUES "
      "('ja', '猫', 'ねこ', 10, 20, 4, 30), ('ja', '紙', 'かみ', 10, 40, 2, NULL), ('ja', '紙', 'し', 10, 50, 5, NULL),"
      "('ja', '雨', 'あめ', 10, 60, 1, NULL);"
      "UPDATE history SET deleted_at = 70 WHERE word = '雨';");
  // The number and the null are dropped, so seven elements give five results. Spaces around 猫 are
  // trimmed before the search, and since the trimmed word equals the headword, no "asked" appears.
  Json r = ok("lookup", {{"words", {"食べる", "  猫 ", 1, nullptr, "紙", "雨", "ない言葉"}}});
  Json& items = r["results"];
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0]["word"], "食べる");
  EXPECT_EQ(items[0]["reading"], "たべる");
  EXPECT_FALSE(items[0].contains("asked"));
  EXPECT_EQ(items[0]["history"], nullptr);
  EXPECT_EQ(items[0]["level"], nullptr);
  // The level is null although idea.db lists 猫 as N5: a lookup does not take its level from the
  // word graph.
  EXPECT_EQ(common::write_json(items[1]),
            R"J({"history":{"count":4,"known":true,"last_at":20},"level":null,"meaning":"cat","reading":"ねこ","word":"猫"})J");
  // The entry's reading is preferred over the row looked up more often.
  EXPECT_EQ(items[2]["history"], (Json{{"count", 2}, {"known", false}, {"last_at", 40}}));
  EXPECT_EQ(items[3]["history"], nullptr);  // deleted
  EXPECT_EQ(common::write_json(items[4]), R"J({"asked":"ない言葉","found":false})J");
}

TEST_F(DictionaryTools, LookupArgumentsAndEnglish) {
  EXPECT_EQ(box.call_text("lookup", {{"words", Json::array()}}), "`words` takes 1 to 50 words");
  // Elements that are not strings are dropped before counting, so two numbers amount to an empty
  // list.
  EXPECT_EQ(box.call_text("lookup", {{"words", {1, 2}}}), "`words` takes 1 to 50 words");
  EXPECT_EQ(box.call_text("lookup", {{"words", std::vector<std::string>(51, "猫")}}), "`words` takes 1 to 50 words");
  // Fifty is the largest accepted number. Duplicates are not merged: each asked word gets a result
  // of its own.
  EXPECT_EQ(ok("lookup", {{"words", std::vector<std::string>(50, "猫")}})["results"].size(), 50u);
  // The language is case-sensitive, and a wrong value is quoted in the message with its quotation
  // marks escaped.
  EXPECT_EQ(box.call_text("lookup", {{"words", {"猫"}}, {"lang", "EN"}}), R"(`lang` must be "ja" or "en", not "EN")");
  EXPECT_EQ(box.call_text("lookup", {{"words", {"猫"}}, {"lang", "ja\""}}), R"(`lang` must be "ja" or "en", not "ja\"")");
  // A `lang` that is not a string counts as absent, which means Japanese, instead of being
  // refused.
  EXPECT_EQ(ok("lookup", {{"words", {"猫"}}, {"lang", 5}})["results"][0]["word"], "猫");

  box.exec("INSERT INTO history (lang, word, reading, first_at, last_at, count) VALUES ('en', 'run', 'rʌn', 1, 2, 3)");
  // "running" reaches its lemma through the forms table and "Apple" its headword in lower case;
  // both report what was asked. "run" is the headword itself, so it carries no "asked".
  Json r = ok("lookup", {{"words", {"running", "Apple", "run", "zzzz"}}, {"lang", "en"}});
  Json& items = r["results"];
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0]["word"], "run");
  EXPECT_EQ(items[0]["asked"], "running");
  // The line break in the stored translation becomes "；", like the separator already in it.
  EXPECT_EQ(items[0]["meaning"], "跑；奔跑；經營");
  EXPECT_EQ(items[0]["reading"], "rʌn");
  EXPECT_EQ(items[0]["level"], "A1");
  // The history is looked up under the headword, so asking for "running" finds the row of "run".
  EXPECT_EQ(items[0]["history"], (Json{{"count", 3}, {"known", false}, {"last_at", 2}}));
  EXPECT_EQ(items[1]["word"], "apple");
  EXPECT_EQ(items[1]["asked"], "Apple");
  EXPECT_FALSE(items[2].contains("asked"));
  EXPECT_EQ(common::write_json(items[3]), R"J({"asked":"zzzz","found":false})J");
}

TEST_F(DictionaryTools, LookupNeedsTheHistoryToo) {
  // The sandbox's own History still has the database open, but the server goes by the path, where
  // nothing is left.
  std::filesystem::remove(box.data() / "history.db");
  EXPECT_EQ(box.call_text("lookup", {{"words", {"run"}}, {"lang", "en"}}), mcp::kMissingDataText);
}

// The graph answers by concept, so a Japanese word brings its Chinese and English forms along.
// Fields that are NULL in the database are left out: the dog has no "cefr" and the English kitten
// no "jlpt".
TEST_F(DictionaryTools, RelatedWords) {
  const std::string not_found =
      R"J({"found":false,"note":"this word is not in the word graph (it covers about 10,000 common Japanese words and 30,000 English words)"})J";
  Json r = ok("related_words", {{"word", " 猫 "}});
  EXPECT_EQ(common::write_json(r["word"]), R"J({"cefr":"A1","en":"cat","ja":"猫","jlpt":"N5","reading":"ねこ","zh":"貓"})J");
  // Only the first neighbour is pinned down, so the test does not fix how many others may follow.
  ASSERT_GE(r["related"].size(), 1u);
  EXPECT_EQ(common::write_json(r["related"][0]), R"J({"en":"dog","ja":"犬","jlpt":"N5","reading":"いぬ","why":"synonym","zh":"狗"})J");
  EXPECT_TRUE(r["why"].get<std::string>().starts_with("synonym | antonym | related (same topic)"));
  // A word without neighbours is found, with nothing related.
  EXPECT_EQ(ok("related_words", {{"word", "雨"}})["related"], Json::array());
  // Not in the dictionary; in the dictionary but not in the graph; English-only asked as Japanese.
  EXPECT_EQ(box.call_text("related_words", {{"word", "ない言葉"}}), not_found);
  EXPECT_EQ(box.call_text("related_words", {{"word", "学生"}}), not_found);
  EXPECT_EQ(box.call_text("related_words", {{"word", "kitten"}}), not_found);
  Json en = ok("related_words", {{"word", "kitten"}, {"lang", "en"}});
  EXPECT_EQ(common::write_json(en["word"]), R"J({"cefr":"B1","en":"kitten","zh":"小貓"})J");
  EXPECT_EQ(box.call_text("related_words", {{"word", "猫"}, {"lang", "JA"}}), R"(`lang` must be "ja" or "en", not "JA")");
  EXPECT_EQ(ok("related_words", {{"word", "猫"}, {"lang", 5}})["word"]["ja"], "猫");
}

TEST(RelatedWordsGraph, MissingGraph) {
  mcptest::Sandbox box;
  box.allow(true, false);
  box.dictionary();
  // The word is in neither the dictionary nor a graph, yet the answer is about the missing file:
  // the graph is checked for before "not found" can be the result.
  EXPECT_EQ(box.call_text("related_words", {{"word", "ない言葉"}}),
            "the word graph (idea.db) is missing from the Kivomar install");
}

// The marks 。！？ end a sentence and stay with it, while line breaks end one and vanish. Pieces are
// trimmed and empty ones dropped.
TEST(Sentences, SplitAtMarksAndLineBreaks) {
  using V = std::vector<std::string>;
  EXPECT_EQ(mcp::split_sentences("雨が降る。猫が好き！本当？"), (V{"雨が降る。", "猫が好き！", "本当？"}));
  EXPECT_EQ(mcp::split_sentences("一行目\r\n\n 二行目 "), (V{"一行目", "二行目"}));
  // The split comes right after the mark, so a closing bracket opens the next piece, and a second
  // 。 becomes a sentence by itself.
  EXPECT_EQ(mcp::split_sentences("「はい。」と言った。。"), (V{"「はい。", "」と言った。", "。"}));
  // The comma, the ellipsis and the half-width question mark do not split.
  EXPECT_EQ(mcp::split_sentences("待って、それ…本当?"), (V{"待って、それ…本当?"}));
  // The ideographic space U+3000 counts as white space, so a line holding nothing else yields no
  // sentence.
  EXPECT_EQ(mcp::split_sentences(" \n\u3000\n"), V{});
  EXPECT_EQ(mcp::split_sentences(""), V{});
}

// Feeds hand-made analyser words to word_record, so the reshaping is tested without an analyser
// installed. The history has one row, 食べる, for the records to find.
TEST(WordRecords, ReshapeSentenceWords) {
  mcptest::Sandbox box;
  box.app_history();
  box.exec("INSERT INTO history (lang, word, reading, first_at, last_at, count) VALUES ('ja', '食べる', 'たべる', 1, 9, 2)");
  auto db = mcp::open_query_db(box.state());
  ASSERT_TRUE(db) << common::error_text(db.error());
  auto record = [&](const Json& w) {
    auto r = mcp::word_record(w, (*db)->handle());
    return r ? common::write_json(*r) : std::string("none");
  };
  EXPECT_EQ(record({{"surface", "。"}, {"kind", "symbol"}}), "none");
  // Each inflection step is reduced to its name, and a step that is not an object becomes null
  // instead of being dropped. The entry's word equals the base, so no separate "entry" is given.
  EXPECT_EQ(record({{"surface", "食べた"}, {"reading", "たべた"}, {"base", "食べる"}, {"baseReading", "たべる"},
                    {"pos", "動詞"}, {"kind", "content"}, {"gloss", "to eat"},
                    {"inflection", {{{"name", "past"}, {"description", "did"}}, 5}},
                    {"entry", {{"word", "食べる"}, {"reading", "たべる"}, {"level", "N5"}}}}),
            R"J({"base":"食べる","history":{"count":2,"known":false,"last_at":9},"inflection":["past",null],"level":"N5","meaning":"to eat","pos":"動詞","reading":"たべた","surface":"食べた"})J");
  // A reading or base that equals the surface is left out. A content word always has a "history"
  // key, null when nothing was found.
  EXPECT_EQ(record({{"surface", "ねこ"}, {"reading", "ねこ"}, {"base", "ねこ"}, {"pos", "名詞"}, {"kind", "content"}}),
            R"J({"history":null,"pos":"名詞","surface":"ねこ"})J");
  // A function word has no "history" key, and its note serves as the meaning. The katakana reading
  // stays because it differs from the hiragana surface, while the empty inflection list goes.
  EXPECT_EQ(record({{"surface", "が"}, {"reading", "ガ"}, {"base", "が"}, {"pos", "助詞"}, {"kind", "function"},
                    {"note", "marks the subject"}, {"inflection", Json::array()}}),
            R"J({"meaning":"marks the subject","pos":"助詞","reading":"ガ","surface":"が"})J");
  // The entry is listed under another headword: the history is looked up under it.
  EXPECT_EQ(record({{"surface", "たべる"}, {"base", "たべる"}, {"kind", "content"},
                    {"entry", {{"word", "食べる"}, {"reading", "たべる"}, {"level", nullptr}}}}),
            R"J({"entry":"食べる","history":{"count":2,"known":false,"last_at":9},"pos":null,"surface":"たべる"})J");
  // A surface that is not a string becomes empty text, the absent base and part of speech show as
  // null, and the kind "unknown" gets no history.
  EXPECT_EQ(record({{"surface", 5}, {"kind", "unknown"}}), R"J({"base":null,"pos":null,"surface":""})J");
}

// The real analyser (Debian's IPADIC), as the installed program uses it.
class Analysis : public DictionaryTools {
 protected:
  void SetUp() override {
    DictionaryTools::SetUp();
    // sys.dic is the compiled system dictionary of MeCab. GTEST_SKIP returns from SetUp here, and
    // the test body is not run either.
    if (!std::filesystem::exists(std::string(mcptest::kDebianIpadic) + "/sys.dic")) GTEST_SKIP() << "no IPADIC";
    box.use_analyzer();
  }
};

TEST_F(Analysis, InflectedFormsReduceToTheHeadword) {
  Json r = ok("lookup", {{"words", {"食べた"}}});
  EXPECT_EQ(r["results"][0]["word"], "食べる");
  EXPECT_EQ(r["results"][0]["asked"], "食べた");
}

TEST_F(Analysis, SentencesWordsAndNotes) {
  box.exec("INSERT INTO history (lang, word, reading, first_at, last_at, count) VALUES ('ja', '食べる', 'たべる', 1, 9, 2)");
  Json r = ok("analyze_sentence", {{"text", "猫が魚を食べた。\n雨が降る"}});
  ASSERT_EQ(r["sentences"].size(), 2u);
  EXPECT_FALSE(r.contains("note"));
  EXPECT_EQ(r["sentences"][0]["text"], "猫が魚を食べた。");
  EXPECT_EQ(r["sentences"][1]["text"], "雨が降る");
  // Points into r, so r must stay unchanged while it is used.
  const Json* ate = nullptr;
  for (const Json& w : r["sentences"][0]["words"]) {
    EXPECT_NE(w["surface"], "。");  // symbols are left out
    if (w["surface"] == "食べた") ate = &w;
  }
  ASSERT_NE(ate, nullptr) << r.dump();
  EXPECT_EQ((*ate)["base"], "食べる");
  EXPECT_EQ((*ate)["history"], (Json{{"count", 2}, {"known", false}, {"last_at", 9}}));

  std::string twelve;
  for (int i = 0; i < 12; ++i) twelve += "猫が好き。";
  Json many = ok("analyze_sentence", {{"text", twelve}});
  EXPECT_EQ(many["sentences"].size(), 10u);
  // Twelve sentences are two over the limit of ten; the note counts the skipped ones.
  EXPECT_EQ(many["note"], "only the first 10 sentences were analyzed; 2 more were skipped");

  std::string long_sentence;
  // Four characters fifty times make 200 without a sentence mark, so this is one sentence. The
  // limit of 160 counts characters, not UTF-8 bytes, which would be three times as many.
  for (int i = 0; i < 50; ++i) long_sentence += "猫が好き";
  Json cut = ok("analyze_sentence", {{"text", long_sentence}});
  EXPECT_EQ(common::char_count(cut["sentences"][0]["text"].get<std::string>()), 160u);
  EXPECT_EQ(cut["sentences"][0]["note"], "sentence longer than 160 characters: only the start was analyzed");
  // Symbols at the start yield no words, and that must not be taken for a cut sentence.
  EXPECT_FALSE(ok("analyze_sentence", {{"text", "……猫が好き"}})["sentences"][0].contains("note"));

  // Blank text has no sentences and gives an empty list. Three lone marks are three sentences
  // without a word, which gives the message instead.
  EXPECT_EQ(box.call_text("analyze_sentence", {{"text", " \n\n "}}), R"J({"sentences":[]})J");
  EXPECT_EQ(box.call_text("analyze_sentence", {{"text", "。！？"}}),
            "No Japanese words were found. This tool analyzes Japanese text only (or the analyzer's dictionary is "
            "missing from the Kivomar install).");
}

// The fixture's candidate list is empty, so the engine loads without a segmenter. The outcome is
// the same message as for text without Japanese words, which is why it mentions both causes.
TEST_F(DictionaryTools, AnalysisWithoutAnalyserFindsNoWords) {
  EXPECT_EQ(box.call_text("analyze_sentence", {{"text", "猫が好き。"}}),
            "No Japanese words were found. This tool analyzes Japanese text only (or the analyzer's dictionary is "
            "missing from the Kivomar install).");
}

}  // namespace
