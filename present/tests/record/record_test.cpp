// Entry details from glossaries and the history records made from payloads.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "present/record.h"

namespace {

using common::Json;
using present::record::EntryDetails;
using present::record::HistoryExample;
using present::record::LookupRecord;
using present::record::record_from_payload;
using present::record::term_details;

// A term entry in its JSON form whose definitions have these glossaries.
Json entry_with(const std::vector<std::string>& glossaries) {
  Json definitions = Json::array();
  for (const std::string& g : glossaries) definitions.push_back({{"dictionary", "D"}, {"glossary", Json::parse(g)}});
  return {{"expression", "食べる"}, {"reading", "たべる"}, {"definitions", definitions}};
}

// One structured-content example section.
std::string example(const std::string& sentence, const std::string& translation, bool with_b = true) {
  std::string s = R"({"tag":"div","data":{"content":"example-sentence"},"content":[)"
                  R"({"tag":"div","data":{"content":"example-sentence-a"},"content":)" +
                  sentence + "}";
  if (with_b) s += R"(,{"tag":"div","data":{"content":"example-sentence-b"},"content":")" + translation + "\"}";
  return s + "]}";
}

TEST(TermDetails, GlossFromTheFirstTwoDefinitions) {
  struct Case {
    const char* name;
    std::vector<std::string> glossaries;
    std::string gloss;
  };
  const std::vector<Case> cases = {
      {"plain lists", {R"(["to eat","to live on"])", R"(["to consume"])", R"(["third"])"}, "to eat；to live on；to consume"},
      {"marked glosses only",
       {R"({"type":"structured-content","content":[{"tag":"div","content":"Heading"},)"
        R"({"tag":"span","data":{"content":"glossary"},"content":"to eat"},"note text"]})"},
       "to eat"},
      {"marked list items",
       {R"({"type":"structured-content","content":{"tag":"ul","data":{"content":"glossary"},)"
        R"("content":[{"tag":"li","content":"to eat"},{"tag":"li","content":"to live on"}]}})"},
       "to eat; to live on"},
      {"unmarked list items",
       {R"({"type":"structured-content","content":{"tag":"ul",)"
        R"("content":[{"tag":"li","content":"to eat"},{"tag":"li","content":" to live on "}]}})"},
       "to eat；to live on"},
      {"ruby and pictures",
       {R"([{"type":"structured-content","content":{"tag":"span","data":{"content":"glossary"},"content":)"
        R"([{"tag":"ruby","content":["漢",{"tag":"rp","content":"("},{"tag":"rt","content":"かん"},)"
        R"X({"tag":"rp","content":")"}]},"字",{"tag":"img","path":"a.png","content":"pic"}]}},)X"
        R"({"type":"image","path":"b.png"},{"type":"text","text":" more "}])"},
       "漢字"},
      {"sections without gloss",
       {R"({"type":"structured-content","content":[{"tag":"div","data":{"content":"notes"},"content":"a note"},)"
        R"({"tag":"div","data":{"content":"xref"},"content":"see also"},"real"]})"},
       "real"},
      {"footnote left out",
       {R"({"type":"structured-content","content":{"tag":"span","data":{"content":"glossary"},"content":)"
        R"(["meaning",{"tag":"span","data":{"content":"attribution-footnote"},"content":"[1]"}]}})"},
       "meaning"},
      {"numbers and nulls ignored", {R"([1, null, true, "  ", "word"])"}, "word"},
      {"no definitions", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(term_details(entry_with(c.glossaries)).gloss, c.gloss);
  }
  EXPECT_EQ(term_details(Json::parse(R"({"definitions":"nope"})")), EntryDetails{});
  EXPECT_EQ(term_details(Json::parse(R"([1,2])")), EntryDetails{});
}

TEST(TermDetails, ExamplesFromStructuredGlossaries) {
  const std::string keyword_sentence =
      R"(["彼は",{"tag":"span","data":{"content":"example-keyword"},"content":"食べる"}])";
  const Json entry = entry_with({
      // An example inside a notes section is found; the section's other text is no gloss.
      R"({"type":"structured-content","content":[{"tag":"span","data":{"content":"glossary"},"content":"to eat"},)"
      R"({"tag":"div","data":{"content":"extra-info"},"content":["aside",)" +
          example(keyword_sentence, "He eats.") + "]}]}",
      // Without a translation: an empty one.
      "[" + example(R"("パンを食べる")", "", false) + "]",
      // A third example is dropped.
      "[" + example(R"("三つ目")", "Third.") + "]",
  });
  const EntryDetails details = term_details(entry);
  EXPECT_EQ(details.gloss, "to eat");
  EXPECT_EQ(details.examples, (std::vector<HistoryExample>{{"彼は食べる", "He eats.", "食べる"}, {"パンを食べる", "", ""}}));

  // No sentence part, or an empty sentence: no example.
  const Json none = entry_with({"[" +
                                std::string(R"({"tag":"div","data":{"content":"example-sentence"},"content":)"
                                            R"([{"tag":"div","data":{"content":"example-sentence-b"},"content":"B"}]})") +
                                "," + example(R"("  ")", "x") + "]"});
  EXPECT_TRUE(term_details(none).examples.empty());
}

TEST(TermDetails, GlossClippedAt120Characters) {
  const std::string exact(120, 'a');
  const std::string longer(121, 'b');
  EXPECT_EQ(term_details(entry_with({"[\"" + exact + "\"]"})).gloss, exact);
  EXPECT_EQ(term_details(entry_with({"[\"" + longer + "\"]"})).gloss, std::string(120, 'b') + "…");
  std::string kanji;
  for (int i = 0; i < 121; ++i) kanji += "字";
  const std::string clipped = present::record::clip_record_gloss(kanji);
  EXPECT_EQ(clipped, kanji.substr(0, 120 * 3) + "…");
}

TEST(EnglishDetails, TranslationsAndSentences) {
  const Json entry = Json::parse(R"({"word":"run","translation":["v. 跑",3,"n. 奔跑"],"sentences":[)"
                                 R"({"en":"I run.","zh":"我跑。"},{"zh":"no english"},{"en":"Run!"},{"en":"Third."}]})");
  const EntryDetails details = present::record::english_details(entry);
  EXPECT_EQ(details.gloss, "v. 跑；n. 奔跑");
  EXPECT_EQ(details.examples, (std::vector<HistoryExample>{{"I run.", "我跑。", "run"}, {"Run!", "", "run"}}));
  EXPECT_EQ(present::record::english_details(Json::parse(R"({"sentences":[{"en":"x"}]})")).examples,
            (std::vector<HistoryExample>{{"x", "", ""}}));
}

TEST(RecordFromPayload, RecordKinds) {
  const Json term = entry_with({R"(["to eat"])"});
  Json term_with_level = term;
  term_with_level["jlpt"] = "N5";

  struct Case {
    const char* name;
    Json payload;
    std::optional<LookupRecord> expected;
  };
  const std::vector<Case> cases = {
      {"terms",
       {{"kind", "terms"}, {"context", "彼は食べる"}, {"result", {{"entries", {term_with_level, term}}}}},
       LookupRecord{"ja", "食べる", "たべる", "to eat", "彼は食べる", {}, "N5"}},
      {"terms without level or context",
       {{"kind", "terms"}, {"context", 5}, {"result", {{"entries", {term}}}}},
       LookupRecord{"ja", "食べる", "たべる", "to eat", "", {}, std::nullopt}},
      {"english",
       Json::parse(R"({"kind":"english","context":"I see it","entries":[{"word":"see","kk":"si","cefr":"A1",)"
                   R"("translation":["v. 看"],"sentences":[{"en":"I see.","zh":"我懂。"}]},{"word":"saw"}]})"),
       LookupRecord{"en", "see", "si", "v. 看", "I see it", {{"I see.", "我懂。", "see"}}, "A1"}},
      {"english without kk or level",
       Json::parse(R"({"kind":"english","entries":[{"word":"see","kk":null,"cefr":null}]})"),
       LookupRecord{"en", "see", "", "", "", {}, std::nullopt}},
      {"kanji",
       Json::parse(R"({"kind":"kanji","context":"日本","entries":[{"character":"日","onyomi":["ニチ","ジツ"],)"
                   R"("kunyomi":["ひ",1,"か"],"meanings":["day","sun"],"stats":{}}]})"),
       LookupRecord{"kanji", "日", "ニチ、ジツ、ひ、か", "day；sun", "日本", {}, std::nullopt}},
      {"kanji without readings", Json::parse(R"({"kind":"kanji","entries":[{"character":"〇"}]})"),
       LookupRecord{"kanji", "〇", "", "", "", {}, std::nullopt}},
      {"message payload", Json::parse(R"({"kind":"empty","message":"這裡沒有讀到文字","detail":"x"})"), std::nullopt},
      {"search payload", Json::parse(R"({"kind":"search","query":"x","source":"search"})"), std::nullopt},
      {"sentence payload", Json::parse(R"({"kind":"sentence","text":"x","words":[]})"), std::nullopt},
      {"no kind", Json::parse(R"({"entries":[{"word":"see"}]})"), std::nullopt},
      {"kind not a string", Json::parse(R"({"kind":1,"entries":[{"word":"see"}]})"), std::nullopt},
      {"not an object", Json::parse(R"(["terms"])"), std::nullopt},
      {"terms without entries", Json::parse(R"({"kind":"terms","result":{"entries":[]}})"), std::nullopt},
      {"terms entries at the top", Json::parse(R"({"kind":"terms","entries":[{"expression":"x"}]})"), std::nullopt},
      {"first term without expression",
       Json::parse(R"({"kind":"terms","result":{"entries":[{"reading":"x"},{"expression":"y"}]}})"), std::nullopt},
      {"english word not a string", Json::parse(R"({"kind":"english","entries":[{"word":null}]})"), std::nullopt},
      {"kanji entries not an array", Json::parse(R"({"kind":"kanji","entries":{"character":"日"}})"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(record_from_payload(c.payload), c.expected);
  }
}

}  // namespace
