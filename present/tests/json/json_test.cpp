// The exact written text of every record kind: keys in byte order, null for absent values, the
// number kinds of each field.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "common/json.h"
#include "present/json.h"

namespace {

using common::Json;
using common::write_json;
namespace ja = engine::ja;

ja::TermEntry full_entry() {
  ja::TermEntry e;
  e.expression = "食べる";
  e.reading = "たべる";
  e.furigana = {{"食", "た"}, {"べる", std::nullopt}};
  e.source_text = "食べた";
  e.source_length = 3;
  e.inflection_chains = {{{"過去", "〜た"}, {"丁寧", std::nullopt}}};
  e.frequencies = {{"Freq", 120, "120"}, {"Stars", std::nullopt, "★★"}};
  e.pitches = {{"Pitch", "たべる", {{2, {}, {1}, {"heiban"}}, {-1, {3, 4}, {}, {}}}}};
  e.jlpt = "N5";
  e.idea = "ja:食べる";
  ja::Definition d;
  d.dictionary = "JMdict";
  d.dictionary_id = 3;
  d.tags = {{"v1", "partOfSpeech", "Ichidan verb"}};
  d.glossary = Json::parse(
      R"(["to eat", {"type": "structured-content", "content": {"tag": "span", "data": {"n": 1, "f": 0.5}, "content": "x"}}])");
  d.score = -5;
  e.definitions = {d};
  return e;
}

constexpr const char* kFullEntry =
    R"({"definitions":[{"dictionary":"JMdict","dictionaryId":3,"glossary":["to eat",{"content":{"content":"x",)"
    R"("data":{"f":0.5,"n":1},"tag":"span"},"type":"structured-content"}],"score":-5,"tags":[{"category":)"
    R"("partOfSpeech","name":"v1","notes":"Ichidan verb"}]}],"expression":"食べる","frequencies":[{"dictionary":)"
    R"("Freq","display":"120","value":120},{"dictionary":"Stars","display":"★★","value":null}],"furigana":)"
    R"([{"reading":"た","text":"食"},{"reading":null,"text":"べる"}],"idea":"ja:食べる","inflectionChains":)"
    R"([[{"description":"〜た","name":"過去"},{"description":null,"name":"丁寧"}]],"jlpt":"N5","pitches":)"
    R"([{"accents":[{"devoice":[1],"nasal":[],"position":2,"tags":["heiban"]},{"devoice":[],"nasal":[3,4],)"
    R"("position":-1,"tags":[]}],"dictionary":"Pitch","reading":"たべる"}],"reading":"たべる","sourceLength":3,)"
    R"("sourceText":"食べた"})";

constexpr const char* kEmptyEntry =
    R"({"definitions":[],"expression":"","frequencies":[],"furigana":[],"idea":null,"inflectionChains":[],)"
    R"("jlpt":null,"pitches":[],"reading":"","sourceLength":0,"sourceText":""})";

TEST(TermJson, FullEntryIsWrittenKeyByKey) {
  const std::string text = write_json(present::term_entry_json(full_entry()));
  EXPECT_EQ(text, kFullEntry);
  EXPECT_TRUE(text.starts_with(R"({"definitions")"));
  EXPECT_TRUE(text.ends_with(R"("sourceText":"食べた"})"));
  // The name the sentence builders use is the same encoder.
  EXPECT_EQ(present::term_entry_to_value(full_entry()), present::term_entry_json(full_entry()));
}

TEST(TermJson, AbsentValuesAreNullAndEmptyListsAreArrays) {
  EXPECT_EQ(write_json(present::term_entry_json(ja::TermEntry{})), kEmptyEntry);
  ja::TermEntry one_empty_chain;
  one_empty_chain.inflection_chains = {{}};
  EXPECT_EQ(write_json(present::term_entry_json(one_empty_chain)["inflectionChains"]), "[[]]");
}

TEST(TermJson, GlossariesOfEveryKindAreCopiedUnchanged) {
  for (const char* stored : {R"("plain")", R"(["a","b"])", R"({"content":[{"tag":"li","content":"x"},7],"type":"structured-content"})",
                             "12", "-3", "true", "null", "2.5"}) {
    ja::TermEntry e;
    ja::Definition d;
    d.glossary = Json::parse(stored);
    e.definitions = {d};
    SCOPED_TRACE(stored);
    const Json written = present::term_entry_json(e)["definitions"][0]["glossary"];
    EXPECT_EQ(write_json(written), write_json(Json::parse(stored)));
    EXPECT_EQ(written.type(), Json::parse(stored).type());
  }
}

TEST(TermJson, LookupResultAndLists) {
  ja::LookupResult result;
  result.original_text_length = 3;
  result.entries = {ja::TermEntry{}};
  EXPECT_EQ(write_json(present::term_lookup_json(result)),
            std::string(R"({"entries":[)") + kEmptyEntry + R"(],"originalTextLength":3})");
  EXPECT_EQ(present::lookup_result_json(result), present::term_lookup_json(result));
  // A result handed over (its glossaries and texts moved, not copied) gives the same JSON.
  ja::LookupResult full;
  full.original_text_length = 2;
  full.entries = {full_entry(), ja::TermEntry{}, full_entry()};
  const Json read = present::term_lookup_json(full);
  EXPECT_EQ(write_json(present::term_lookup_json(std::move(full))), write_json(read));
  EXPECT_EQ(write_json(present::term_lookup_json(ja::LookupResult{})), R"({"entries":[],"originalTextLength":0})");
  // Counts are unsigned, signed fields signed.
  EXPECT_TRUE(present::term_lookup_json(result)["originalTextLength"].is_number_unsigned());
  EXPECT_TRUE(present::term_entry_json(full_entry())["sourceLength"].is_number_unsigned());
  EXPECT_TRUE(present::term_entry_json(full_entry())["definitions"][0]["score"].is_number_integer());

  const std::vector<ja::InflectionStep> steps = {{"否定", "〜ない"}, {"過去", std::nullopt}};
  EXPECT_EQ(write_json(present::inflection_steps_json(steps)),
            R"([{"description":"〜ない","name":"否定"},{"description":null,"name":"過去"}])");
  EXPECT_EQ(write_json(present::term_entries_json(std::vector<ja::TermEntry>{})), "[]");
}

TEST(KanjiJson, EntryIsWrittenKeyByKey) {
  engine::KanjiEntry k;
  k.character = "日";
  k.dictionary = "KANJIDIC";
  k.onyomi = {"ニチ", "ジツ"};
  k.kunyomi = {"ひ", "か"};
  k.tags = {{"jouyou", "frequent", ""}};
  k.meanings = {"day", "sun"};
  k.stats = Json::parse(R"({"strokes":"4","grade":1,"ratio":1.0})");
  EXPECT_EQ(write_json(present::kanji_entries_json(std::vector{k, engine::KanjiEntry{}})),
            R"([{"character":"日","dictionary":"KANJIDIC","kunyomi":["ひ","か"],"meanings":["day","sun"],)"
            R"("onyomi":["ニチ","ジツ"],"stats":{"grade":1,"ratio":1.0,"strokes":"4"},"tags":[{"category":"frequent",)"
            R"("name":"jouyou","notes":""}]},{"character":"","dictionary":"","kunyomi":[],"meanings":[],"onyomi":[],)"
            R"("stats":null,"tags":[]}])");
}

TEST(EnglishJson, EntryAndChineseMatch) {
  engine::english::EnglishEntry e;
  e.word = "see";
  e.kk = "si";
  e.ipa = "/siː/";
  e.base_of = "saw";
  e.cefr = "A1";
  e.rank = -2;
  e.translation = {"v. 看", "v. 理解"};
  e.sentences = {{"I see.", "我明白。"}};
  e.idea = "ja:見る";
  e.featured = true;
  EXPECT_EQ(write_json(present::english_entries_json(std::vector{e})),
            R"([{"baseOf":"saw","cefr":"A1","featured":true,"idea":"ja:見る","ipa":"/siː/","kk":"si","phrase":false,)"
            R"("rank":-2,"sentences":[{"en":"I see.","zh":"我明白。"}],"translation":["v. 看","v. 理解"],"word":"see"}])");
  EXPECT_EQ(write_json(present::english_entry_json(engine::english::EnglishEntry{})),
            R"({"baseOf":null,"cefr":null,"featured":false,"idea":null,"ipa":null,"kk":null,"phrase":false,)"
            R"("rank":null,"sentences":[],"translation":[],"word":""})");

  const std::vector<engine::english::EnglishGloss> glosses = {{"book", "n. 書", "A1"}, {"tome", "n. 大冊書", std::nullopt}};
  EXPECT_EQ(write_json(present::english_glosses_json(glosses)),
            R"([{"cefr":"A1","gloss":"n. 書","word":"book"},{"cefr":null,"gloss":"n. 大冊書","word":"tome"}])");
}

TEST(GraphJson, ConceptNodeAndMap) {
  const engine::graph::Concept bare{"ja:木", "木", "き", "樹", "tree", "noun", std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(write_json(present::concept_json(bare)),
            R"({"category":null,"cefr":null,"en":"tree","id":"ja:木","ja":"木","jlpt":null,"pos":"noun",)"
            R"("reading":"き","zh":"樹"})");

  engine::graph::IdeaNode node;
  node.id = "ja:林";
  node.ja = "林";
  node.reading = "はやし";
  node.zh = "樹林";
  node.en = "woods";
  node.pos = "noun";
  node.jlpt = "N4";
  node.cefr = "B1";
  node.category = "nature";
  node.via = "木";
  node.why = engine::graph::Why::kanji;
  engine::graph::IdeaMap map{bare, {{node}}, 2, false};
  EXPECT_EQ(write_json(present::idea_map_json(map)),
            R"({"center":{"category":null,"cefr":null,"en":"tree","id":"ja:木","ja":"木","jlpt":null,"pos":"noun",)"
            R"("reading":"き","zh":"樹"},"lang":"ja","more":2,"rings":[[{"category":"nature","cefr":"B1","en":"woods",)"
            R"("id":"ja:林","ja":"林","jlpt":"N4","pos":"noun","reading":"はやし","via":"木","why":"kanji","zh":"樹林"}]]})");

  const engine::graph::IdeaMap lonely{bare, {}, 0, true};
  const Json lonely_json = present::idea_map_json(lonely);
  EXPECT_EQ(write_json(lonely_json["rings"]), "[]");
  EXPECT_EQ(lonely_json["lang"], "en");
  EXPECT_EQ(lonely_json["more"], 0u);

  const std::vector<std::pair<engine::graph::Why, const char*>> whys = {
      {engine::graph::Why::synonym, "synonym"}, {engine::graph::Why::antonym, "antonym"},
      {engine::graph::Why::related, "related"}, {engine::graph::Why::hub, "hub"},
      {engine::graph::Why::kanji, "kanji"},     {engine::graph::Why::zh, "zh"}};
  for (const auto& [why, name] : whys) {
    engine::graph::IdeaNode n;
    n.why = why;
    EXPECT_EQ(present::idea_node_json(n)["why"], name);
    EXPECT_TRUE(present::idea_node_json(n)["via"].is_null());
  }
}

TEST(DictionaryJson, SummaryImportAndCompletions) {
  engine::DictionarySummary d{7, "JMdict", "2024", std::nullopt, false, 3, 1200, 0};
  EXPECT_EQ(write_json(present::dictionaries_json(std::vector{d})),
            R"([{"description":null,"enabled":false,"id":7,"kanjiCount":0,"priority":3,"revision":"2024",)"
            R"("termCount":1200,"title":"JMdict"}])");

  engine::import::ImportSummary s;
  s.dictionary_id = 4;
  s.title = "Test";
  s.term_count = 10;
  s.kanji_count = 2;
  s.tag_count = 3;
  s.term_meta_count = 18446744073709551615ull;
  EXPECT_EQ(write_json(present::import_summary_json(s)),
            R"({"dictionaryId":4,"kanjiCount":2,"revision":null,"tagCount":3,"termCount":10,)"
            R"("termMetaCount":18446744073709551615,"title":"Test"})");

  const std::vector<engine::Completion> completions = {{"食べる", "たべる"}, {"hello", "int. 哈囉"}};
  EXPECT_EQ(write_json(present::completions_json(completions)), R"([["食べる","たべる"],["hello","int. 哈囉"]])");
  EXPECT_EQ(write_json(present::completions_json(std::vector<engine::Completion>{})), "[]");
}

TEST(StoredJson, NonFiniteFloatIsWrittenAsNull) {
  engine::KanjiEntry k;
  k.stats = Json::object({{"x", std::numeric_limits<double>::infinity()}, {"y", std::nan("")}});
  EXPECT_EQ(write_json(present::kanji_entry_json(k)["stats"]), R"({"x":null,"y":null})");
}

}  // namespace
