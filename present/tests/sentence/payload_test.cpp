// Breakdowns built on a real engine: an imported dictionary, the analyser on IPADIC and a small
// en-dict.db.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "common/json.h"
#include "engine/ja/entries.h"
#include "engine/ja/sentence.h"
#include "present/sentence.h"
#include "support/payload_fixture.h"

namespace {

using common::Json;
using common::write_json;
using present_test::PayloadEngine;
using present_test::EngineSetup;

const std::string kEnglish = std::string(present_test::kEnDictSchema) +
                             "INSERT INTO words VALUES ('i', 'aɪ', NULL, 'A1', 5, 'pron. 我');"
                             "INSERT INTO words VALUES ('know', NULL, '/nəʊ/', 'A1', 50, "
                             "'[動] 知道的用法' || char(10) || 'v. 知道' || char(10) || 'v. 認識' || char(10) || 'v. 了解');"
                             "INSERT INTO words VALUES ('don''t', 'dont', NULL, NULL, NULL, 'abbr. 不要');"
                             "INSERT INTO words VALUES ('isn', NULL, NULL, NULL, NULL, 'n. 測試用');"
                             "INSERT INTO words VALUES ('the', 'ðə', NULL, 'A1', 1, 'art. 這');"
                             "INSERT INTO words VALUES ('state-of-the-art', NULL, NULL, 'C1', NULL, 'adj. 最先進的');"
                             "INSERT INTO words VALUES ('rock', NULL, NULL, 'B1', NULL, 'n. 岩石');"
                             "INSERT INTO words VALUES ('cafe', NULL, NULL, 'A2', NULL, 'n. 咖啡館');"
                             "INSERT INTO forms VALUES ('cafes', 'cafe');"
                             "INSERT INTO words VALUES ('book', NULL, NULL, 'A1', NULL, "
                             "'[名] 書' || char(10) || '書本' || char(10) || '[動] 預訂');"
                             "INSERT INTO words VALUES ('tome', NULL, NULL, NULL, NULL, "
                             "'[名] 大冊' || char(10) || '[名] 卷' || char(10) || '[名] 冊');"
                             "INSERT INTO words VALUES ('blank', NULL, NULL, NULL, NULL, '');"
                             "INSERT INTO words VALUES ('give', NULL, NULL, 'A1', NULL, 'v. 給');"
                             "INSERT INTO words VALUES ('up', NULL, NULL, 'A1', NULL, 'adv. 向上');"
                             "INSERT INTO words VALUES ('again', NULL, NULL, 'A1', NULL, 'adv. 再次');"
                             "INSERT INTO words VALUES ('look', NULL, NULL, 'A1', NULL, 'v. 看');"
                             "INSERT INTO words VALUES ('after', NULL, NULL, 'A1', NULL, 'prep. 在…之後');"
                             "INSERT INTO words VALUES ('give up', NULL, NULL, NULL, NULL, 'v. 放棄' || char(10) || 'v. 投降');"
                             "INSERT INTO words VALUES ('look after', NULL, NULL, NULL, NULL, 'v. 照顧');"
                             "INSERT INTO kivomar_phrases VALUES ('give up');";

class Breakdown : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    EngineSetup setup;
    setup.analyzer = true;
    setup.archive = std::make_unique<kvtest::YomitanArchive>(present_test::small_dictionary());
    setup.shipped["en-dict.db"] = kEnglish;
    setup.shipped["jlpt.db"] = std::string(present_test::kJlptSchema) + "INSERT INTO jlpt VALUES ('学生', 'がくせい', 'N5');";
    engine_ = new PayloadEngine(std::move(setup));
  }
  static void TearDownTestSuite() {
    delete engine_;
    engine_ = nullptr;
  }
  static const engine::Engine& engine() { return engine_->engine(); }
  static PayloadEngine* engine_;
};
PayloadEngine* Breakdown::engine_ = nullptr;

TEST_F(Breakdown, EntryForPreferenceOrder) {
  struct Case {
    const char* word;
    const char* reading;
    std::optional<std::pair<std::string, std::string>> expected;  // expression, reading
  };
  const std::vector<Case> cases = {
      // With the reading empty, the entry whose expression is the word wins over earlier entries
      // that matched only by reading (紙 comes first by score).
      {"かみ", "", std::pair{"かみ", "かみ"}},
      {"紙", "かみ", std::pair{"紙", "かみ"}},
      // A reading no entry has: the expression alone decides.
      {"紙", "し", std::pair{"紙", "かみ"}},
      // An inflected form finds its entry through the matched source text.
      {"食べた", "", std::pair{"食べる", "たべる"}},
      // No entry for the する verb: the entry of its stem.
      {"勉強する", "", std::pair{"勉強", "べんきょう"}},
      {"する", "", std::nullopt},
      {"ない言葉", "", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    auto e = present::sentence::entry_for(engine(), c.word, c.reading);
    ASSERT_EQ(e.has_value(), c.expected.has_value());
    if (e) {
      EXPECT_EQ(std::pair(e->expression, e->reading), *c.expected);
    }
  }
  auto first = engine().lookup_terms("かみ");
  ASSERT_TRUE(first);
  ASSERT_FALSE(first->entries.empty());
  EXPECT_EQ(first->entries[0].expression, "紙");  // the case above really skips an earlier entry
}

// A sentence word's entry fits its part of speech: an interjection or a particle is no noun's, and
// among words of its kana reading a rare one is no common noun's; a word of one kana keeps the
// entry the rules give, as a word no entry fits does.
TEST_F(Breakdown, EntryForASentenceWordFitsItsPartOfSpeech) {
  const struct {
    const char* base;
    const char* pos;
    const char* expected;  // expression, or "" for none
  } cases[] = {
      {"ほう", "名詞", "方"},    {"ほう", "感嘆詞", "ほう"}, {"もの", "名詞", "物"},  {"とき", "名詞", "時"},
      {"の", "名詞", "の"},      {"かみ", "名詞", "かみ"},   {"紙", "名詞", "紙"},    {"学生", "名詞", "学生"},
      {"ない言葉", "名詞", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " " + c.pos);
    engine::ja::SentenceWord w;
    w.base = c.base;
    w.base_reading = c.base;
    w.pos = c.pos;
    auto e = present::sentence::entry_for(engine(), w);
    EXPECT_EQ(e ? e->expression : "", c.expected);
  }
  // The word alone keeps the rules as they are: the kana headword.
  auto plain = present::sentence::entry_for(engine(), "ほう", "ほう");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->expression, "ほう");
  // The breakdown uses the sentence word's part of speech; a verb the analyser reads as 反す takes
  // the verb in する where the lookup of its form puts that first.
  for (const auto& [text, surface, word] : {std::tuple{"行ったほうがいい", "ほう", "方"},
                                            std::tuple{"規則に反した", "反した", "反する"}}) {
    const Json p = present::sentence::sentence_payload(engine(), text);
    const auto& words = p["words"];
    const auto w = std::find_if(words.begin(), words.end(), [&](const Json& w) { return w["surface"] == surface; });
    ASSERT_NE(w, words.end()) << write_json(p);
    EXPECT_EQ((*w)["entry"]["word"], word) << write_json(*w);
    EXPECT_EQ((*w)["base"], word == std::string_view("方") ? "ほう" : word);
  }
}

TEST_F(Breakdown, IsSentence) {
  EXPECT_FALSE(present::sentence::is_sentence(engine(), "食べた"));
  EXPECT_FALSE(present::sentence::is_sentence(engine(), "雨です。"));    // four characters
  EXPECT_FALSE(present::sentence::is_sentence(engine(), "学生です。"));  // two words and a symbol
  EXPECT_TRUE(present::sentence::is_sentence(engine(), "私は学生です。"));
  PayloadEngine bare{EngineSetup{}};
  EXPECT_FALSE(present::sentence::is_sentence(bare.engine(), "私は学生です。"));
}

TEST_F(Breakdown, JapanesePayload) {
  const Json p = present::sentence::sentence_payload(engine(), "…私は学生です。…");
  EXPECT_EQ(p["kind"], "sentence");
  EXPECT_EQ(p["source"], "sentence");
  EXPECT_EQ(p["text"], "私は学生です。");
  ASSERT_EQ(p["words"].size(), 5u);
  // A content word with entry, gloss and a JLPT level from jlpt.db; one without a level.
  EXPECT_EQ(write_json(p["words"][2]),
            R"({"base":"学生","baseReading":"がくせい","detail":"一般","end":4,"entry":{"level":"N5","reading":"がくせい",)"
            R"("word":"学生"},"gloss":"student","inflection":[],"kind":"content","pos":"名詞","reading":"がくせい",)"
            R"("start":2,"surface":"学生"})");
  EXPECT_TRUE(p["words"][0]["entry"]["level"].is_null());
  EXPECT_EQ(p["words"][0]["gloss"], "I；me");
  // Function words carry notes; the symbol carries nothing more.
  EXPECT_EQ(p["words"][1]["note"], "提示主題：「…呢／至於…」");
  EXPECT_EQ(p["words"][3]["note"], "斷定：「是…」");
  EXPECT_EQ(write_json(p["words"][4]),
            R"({"base":"。","baseReading":"。","detail":"句点","end":7,"inflection":[],"kind":"symbol","pos":"符號",)"
            R"("reading":"。","start":6,"surface":"。"})");
  for (const Json& w : p["words"]) {
    EXPECT_TRUE(w["start"].is_number_unsigned());
    if (w["kind"] != "content") {
      EXPECT_FALSE(w.contains("gloss") || w.contains("entry"));
    }
  }
}

TEST_F(Breakdown, JapanesePayloadDetails) {
  // Inflection steps in the shared step form; a content word found in no dictionary has neither
  // gloss nor entry.
  const Json eaten = present::sentence::sentence_payload(engine(), "猫が食べた");
  ASSERT_EQ(eaten["words"].size(), 3u);
  EXPECT_EQ(eaten["words"][0]["surface"], "猫");
  EXPECT_FALSE(eaten["words"][0].contains("gloss"));
  EXPECT_FALSE(eaten["words"][0].contains("entry"));
  EXPECT_EQ(eaten["words"][1]["note"], "標示主語，或喜好、能力的對象");
  EXPECT_EQ(write_json(eaten["words"][2]["inflection"]), R"([{"description":"た形","name":"過去"}])");
  EXPECT_EQ(eaten["words"][2]["gloss"], "to eat；to live on；to consume");

  const std::string long_text = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "雨が降る。";  // 200 characters
    return s;
  }();
  const Json cut = present::sentence::sentence_payload(engine(), long_text);
  EXPECT_EQ(cut["text"], long_text.substr(0, 160 * 3));
  EXPECT_EQ(cut["words"].back()["end"], 160u);

  // Latin letters only: the English breakdown.
  EXPECT_EQ(present::sentence::sentence_payload(engine(), "I know")["lang"], "en");
  // Without an analyser: no words.
  PayloadEngine bare{EngineSetup{}};
  EXPECT_EQ(write_json(present::sentence::sentence_payload(bare.engine(), "私は学生です。")),
            R"({"kind":"sentence","source":"sentence","text":"私は学生です。","words":[]})");
}

TEST_F(Breakdown, EnglishPayload) {
  EXPECT_EQ(write_json(present::sentence::english_sentence_payload(engine(), "  I don't know. ")),
            R"({"kind":"sentence","lang":"en","phrases":[],"source":"sentence","text":"I don't know.","words":[)"
            R"({"base":"i","gloss":"pron. 我","kind":"content","kk":"aɪ","level":"A1","plain":true,"surface":"I"},)"
            R"({"kind":"symbol","surface":" "},)"
            R"({"base":"don't","gloss":"abbr. 不要","kind":"content","kk":"dont","level":null,"plain":false,"surface":"don't"},)"
            R"({"kind":"symbol","surface":" "},)"
            R"({"base":"know","gloss":"v. 知道\nv. 認識","kind":"content","kk":"/nəʊ/","level":"A1","plain":false,)"
            R"("surface":"know"},{"kind":"symbol","surface":"."}]})");
}

// "surface kind [base]" of each word.
std::vector<std::string> words_of(const Json& payload) {
  std::vector<std::string> out;
  for (const Json& w : payload["words"]) {
    std::string s = w["surface"].get<std::string>() + " " + w["kind"].get<std::string>();
    if (w.contains("base")) s += " " + w["base"].get<std::string>();
    out.push_back(s);
  }
  return out;
}

TEST_F(Breakdown, EnglishWords) {
  using V = std::vector<std::string>;
  auto words = [&](const char* text) { return words_of(present::sentence::english_sentence_payload(engine(), text)); };
  EXPECT_EQ(words("state-of-the-art"), (V{"state-of-the-art content state-of-the-art"}));
  EXPECT_EQ(words("rock-"), (V{"rock content rock", "- symbol"}));
  EXPECT_EQ(words("don’t"), (V{"don’t content don't"}));
  EXPECT_EQ(words("isn't"), (V{"isn't content isn"}));
  EXPECT_EQ(words("x'y -z"), (V{"x'y unknown", " - symbol", "z unknown"}));
  // Accented letters are letters of the word, which is read without them where no headword has them.
  EXPECT_EQ(words("2 cafés"), (V{"2  symbol", "cafés content cafe"}));
  EXPECT_EQ(words("Café."), (V{"Café content cafe", ". symbol"}));
  EXPECT_EQ(words("naïve×"), (V{"naïve unknown", "× symbol"}));

  auto word = [&](const char* text) { return present::sentence::english_sentence_payload(engine(), text)["words"][0]; };
  EXPECT_EQ(word("book")["gloss"], "書本");
  EXPECT_EQ(word("tome")["gloss"], "[名] 大冊\n[名] 卷");
  EXPECT_FALSE(word("blank").contains("gloss"));
  EXPECT_EQ(word("the")["plain"], true);
  EXPECT_EQ(word("The")["plain"], true);
  EXPECT_EQ(word("rock")["plain"], false);
  EXPECT_FALSE(word("zzz").contains("plain"));
  EXPECT_EQ(word("zzz")["kind"], "unknown");

  const Json p = present::sentence::english_sentence_payload(engine(), "I give up and give up again; look after it.");
  EXPECT_EQ(write_json(p["phrases"]), R"([{"gloss":"v. 放棄","phrase":"give up"}])");
  EXPECT_EQ(p["text"], "I give up and give up again; look after it.");

  std::string long_text = "  ";
  for (int i = 0; i < 100; ++i) long_text += "rock ";
  const Json cut = present::sentence::english_sentence_payload(engine(), long_text);
  EXPECT_EQ(cut["text"], long_text.substr(2, 400));
}

TEST_F(Breakdown, WithoutEnglishDictionaryEveryWordIsUnknown) {
  PayloadEngine bare{EngineSetup{}};
  EXPECT_EQ(write_json(present::sentence::english_sentence_payload(bare.engine(), "the end")),
            R"({"kind":"sentence","lang":"en","phrases":[],"source":"sentence","text":"the end","words":[)"
            R"({"kind":"unknown","surface":"the"},{"kind":"symbol","surface":" "},{"kind":"unknown","surface":"end"}]})");
}

// Among common words of one kana, the sentence's other words choose the one they share a meaning
// with, whatever the dictionary's order (風, 席 and 取る first here): by a common word of the graph
// the two make (風邪 + 薬), a link of the graph (風 and 雨), the meaning of the word's kanji (咳
// "clear throat" beside 喉 "throat") or a word of the first senses of a verb's form (撮る "to take
// (a photo)" beside 写真 "photo"). A verb of the sentence chooses nothing by its senses (なる "to
// become" for 腫れる "to become swollen"), nor does a word English uses most ("book": 本 for 編
// "compilation; book"), nor a sentence without such a word.
TEST(SentenceSense, TheOtherWordsChooseAmongCommonWordsOfOneKana) {
  const Json terms = Json::array({
      Json::array({"風", "かぜ", "n P", "", 20, Json::array({"wind; breeze"}), 1, ""}),
      Json::array({"風邪", "かぜ", "n P", "", 10, Json::array({"common cold; influenza"}), 2, ""}),
      Json::array({"薬", "くすり", "n P", "", 10, Json::array({"medicine; drug"}), 3, ""}),
      Json::array({"雨", "あめ", "n P", "", 10, Json::array({"rain"}), 4, ""}),
      Json::array({"席", "せき", "n P", "", 20, Json::array({"seat"}), 5, ""}),
      Json::array({"咳", "せき", "n P", "", 10, Json::array({"cough"}), 6, ""}),
      Json::array({"喉", "のど", "n P", "", 10, Json::array({"throat"}), 7, ""}),
      Json::array({"取る", "とる", "v5 P", "v5", 20, Json::array({"to take; to pick up"}), 8, ""}),
      Json::array({"撮る", "とる", "v5 P", "v5", 10, Json::array({"to take (a photo)"}), 9, ""}),
      Json::array({"写真", "しゃしん", "n P", "", 10, Json::array({"photograph; photo"}), 10, ""}),
      Json::array({"塩", "しお", "n P", "", 10, Json::array({"salt"}), 11, ""}),
      Json::array({"晴れる", "はれる", "v1 P", "v1", 20, Json::array({"to clear up"}), 12, ""}),
      Json::array({"腫れる", "はれる", "v1 P", "v1", 10, Json::array({"to become swollen"}), 13, ""}),
      Json::array({"成る", "なる", "v5 P", "v5", 10, Json::array({"to become"}), 14, ""}),
      Json::array({"変", "へん", "n P", "", 20, Json::array({"strange; odd"}), 15, ""}),
      Json::array({"編", "へん", "n P", "", 10, Json::array({"compilation; book"}), 16, ""}),
      Json::array({"本", "ほん", "n P", "", 10, Json::array({"book"}), 17, ""}),
  });
  const Json kanji = Json::array({
      Json::array({"咳", "ガイ", "せき", "", Json::array({"cough", "clear throat"}), Json::object()}),
      Json::array({"席", "セキ", "", "", Json::array({"seat", "mat"}), Json::object()}),
  });
  const Json tags = Json::array({
      Json::array({"n", "partOfSpeech", 0, "noun", 0}),
      Json::array({"v5", "partOfSpeech", 0, "Godan verb", 0}),
      Json::array({"v1", "partOfSpeech", 0, "Ichidan verb", 0}),
      Json::array({"P", "popular", -10, "common", 10}),
  });
  EngineSetup setup;
  setup.analyzer = true;
  setup.archive = std::make_unique<kvtest::YomitanArchive>("Senses", "r1");
  setup.archive->bank("term_bank_1.json", terms).bank("kanji_bank_1.json", kanji).bank("tag_bank_1.json", tags);
  std::string idea = std::string(present_test::kIdeaSchema) + "INSERT INTO meta VALUES ('revision', 'r1');";
  for (const char* row : {"('ja:風:かぜ', '風', 'かぜ', '風', 'wind', 'noun', NULL, NULL, NULL)",
                          "('ja:雨:あめ', '雨', 'あめ', '雨', 'rain', 'noun', NULL, NULL, NULL)",
                          "('ja:風邪薬:かぜぐすり', '風邪薬', 'かぜぐすり', '感冒藥', 'cold medicine', 'noun', NULL, NULL, NULL)"}) {
    idea += std::string("INSERT INTO concepts VALUES ") + row + ";";
  }
  idea += "INSERT INTO relations VALUES ('ja:風:かぜ', 'related', 'ja:雨:あめ');";
  setup.shipped["idea.db"] = idea;
  setup.shipped["en-dict.db"] = std::string(present_test::kEnDictSchema) +
                                "INSERT INTO words VALUES ('book', NULL, NULL, 'A1', 432, 'n. 書');"
                                "INSERT INTO words VALUES ('photo', NULL, NULL, 'A2', 944, 'n. 照片');";
  PayloadEngine engine(std::move(setup));
  const struct {
    const char* sentence;
    const char* at;  // the sentence from the looked-up point on
    const char* first;
  } cases[] = {
      {"かぜの薬をのみました。", "かぜの薬", "風邪"},
      {"あしたはかぜと雨です。", "かぜと雨", "風"},
      {"のどがいたくて、せきも出ます。", "せきも", "咳"},
      {"写真をとった。", "とった。", "撮る"},
      {"塩をとった。", "とった。", "取る"},
      {"はれてなった。", "はれて", "晴れる"},
      {"かぜです。", "かぜです", "風"},
      {"本のへんです。", "へんです", "変"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    const std::string sentence = c.sentence;
    auto found = engine.engine().lookup_terms(sentence.substr(sentence.find(c.at)));
    ASSERT_TRUE(found.has_value() && !found->entries.empty());
    present::sentence::prefer_sentence_sense(engine.engine(), found->entries, sentence);
    EXPECT_EQ(found->entries.front().expression, c.first);
  }

  // At most eight other words weigh the candidates. Where no candidate has a link in the graph, a
  // word other than a noun (なる) speaks for none of them, yet takes one of the eight places: the
  // noun that decides (喉 for 咳) does so after seven of them, and after eight or more it is past the
  // eight places, as it is after the nearest eight alone.
  const struct {
    int verbs;  // how many times なって、 comes before the noun
    const char* first;
  } capped[] = {{7, "咳"}, {8, "席"}, {9, "席"}, {12, "席"}};
  for (const auto& c : capped) {
    std::string sentence;
    for (int i = 0; i < c.verbs; ++i) sentence += "なって、";
    sentence += "のどがいたくて、せきも出ます。";
    SCOPED_TRACE(sentence);
    auto found = engine.engine().lookup_terms(sentence.substr(sentence.find("せきも")));
    ASSERT_TRUE(found.has_value() && !found->entries.empty());
    present::sentence::prefer_sentence_sense(engine.engine(), found->entries, sentence);
    EXPECT_EQ(found->entries.front().expression, c.first);
  }
}

}  // namespace

// The gloss of a word follows the part of speech the analyser gives it, on a dictionary written as
// the shipped EDICT archive writes its senses (a later sense of another part of speech or marked
// usually written in kana opens with its markers).
class GlossByPartOfSpeech : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const Json terms = Json::array({
        Json::array({"本", "ほん", "中文", "", 100, Json::array({"書"}), 1, ""}),
        Json::array({"本", "ほん", "n P", "", 100,
                     Json::array({"book; volume", "(pref) this; present", "(pref) main; head", "(suf,ctr) counter for long things"}),
                     1, ""}),
        Json::array({"製品", "せいひん", "n P", "", 100, Json::array({"manufactured goods"}), 2, ""}),
        Json::array({"ん", "ん", "int", "", 0, Json::array({"yes; yeah", "(aux-v,suf) not", "(prt) 's; of"}), 3, ""}),
        Json::array({"ん", "ん", "n-pref", "", 0, Json::array({"some (at the start of a number)"}), 4, ""}),
        Json::array({"んです", "んです", "exp", "", 0, Json::array({"the reason is that; it is that"}), 5, ""}),
        Json::array({"食べる", "たべる", "v1 P", "v1", 100, Json::array({"to eat"}), 6, ""}),
        Json::array({"負ける", "まける", "v1 P", "v1", 100, Json::array({"to lose"}), 7, ""}),
        Json::array({"紋", "もん", "n P", "", 100, Json::array({"crest; coat of arms"}), 8, ""}),
        Json::array({"門", "もん", "n P", "", 100, Json::array({"gate"}), 9, ""}),
        Json::array({"物", "もん", "n", "", -2,
                     Json::array({"thing; object", "(uk) used to emphasize emotion, judgment, etc."}), 10, ""}),
    });
    const Json tags = Json::array({
        Json::array({"n", "partOfSpeech", 0, "noun", 0}),     Json::array({"v1", "partOfSpeech", 0, "verb", 0}),
        Json::array({"int", "partOfSpeech", 0, "interjection", 0}),
        Json::array({"n-pref", "partOfSpeech", 0, "noun prefix", 0}),
        Json::array({"exp", "partOfSpeech", 0, "expression", 0}), Json::array({"P", "popular", -10, "common", 10}),
        Json::array({"中文", "dictionary", -5, "Chinese", 0}),
    });
    EngineSetup setup;
    setup.analyzer = true;
    setup.archive = std::make_unique<kvtest::YomitanArchive>("Senses", "r1");
    setup.archive->bank("term_bank_1.json", terms).bank("tag_bank_1.json", tags);
    engine_ = new PayloadEngine(std::move(setup));
  }
  static void TearDownTestSuite() {
    delete engine_;
    engine_ = nullptr;
  }
  static PayloadEngine* engine_;
};
PayloadEngine* GlossByPartOfSpeech::engine_ = nullptr;

TEST_F(GlossByPartOfSpeech, TheWordsPartOfSpeechChoosesEntryAndSenses) {
  const struct {
    const char* sentence;
    const char* surface;
    const char* word;   // the entry's headword
    const char* gloss;  // the gloss
  } cases[] = {
      // A prefix reads the senses of a prefix, without the Chinese line of the noun "book".
      {"本製品を使う", "本", "本", "this；present；main"},
      // A dependent noun no entry of its spelling has as a noun (the ん of のだ; EDICT's ん is "yes"
      // and "not") is read with what follows it.
      {"食べないんですか", "ん", "んです", "the reason is that；it is that"},
      // A dependent noun in kana is the word that has it as a grammatical sense usually written in
      // kana, rare or not, read in its first meaning and that sense (もの read もん), not a common
      // noun of its kana.
      {"負けるもんか", "もん", "物", "thing；used to emphasize emotion, jud…"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sentence) + " " + c.surface);
    const Json p = present::sentence::sentence_payload(engine_->engine(), c.sentence);
    const auto& words = p["words"];
    const auto w = std::find_if(words.begin(), words.end(), [&](const Json& w) { return w["surface"] == c.surface; });
    ASSERT_NE(w, words.end()) << write_json(p);
    ASSERT_TRUE(w->contains("entry")) << write_json(*w);
    EXPECT_EQ((*w)["entry"]["word"], c.word);
    EXPECT_EQ((*w)["gloss"], c.gloss);
  }
  // The noun itself keeps its first senses and its Chinese line.
  const Json book = present::sentence::sentence_payload(engine_->engine(), "本を読む");
  EXPECT_EQ(book["words"][0]["gloss"], "書；book；volume");
}

// Runs of kana the analyser cannot read, or cuts into pieces, are reread with the dictionary's
// longest words: a name the popup puts first by its length (小熊野 read こぐまの, running over the
// particle) is no word of the sentence; the stretches of a text of two sentences are all reread,
// whichever kind comes first; and each word's sense is told by its own sentence (水 in the next
// one makes no すんで 澄む).
TEST(KanaRuns, ReadWithTheLongestWordsOfEachSentence) {
  const Json terms = Json::array({
      Json::array({"子熊", "こぐま", "n", "", 10, Json::array({"bear cub"}), 1, ""}),
      Json::array({"小熊野", "こぐまの", "surname", "", 0, Json::array({"Kogumano"}), 2, ""}),
      Json::array({"住む", "すむ", "v5 P", "v5", 10, Json::array({"to live; to reside"}), 3, ""}),
      Json::array({"澄む", "すむ", "v5 P", "v5", 10, Json::array({"to become clear (water)"}), 4, ""}),
      Json::array({"水", "みず", "n P", "", 10, Json::array({"water"}), 5, ""}),
      Json::array({"お弁当", "おべんとう", "n P", "", 10, Json::array({"boxed lunch"}), 6, ""}),
  });
  const Json tags = Json::array({
      Json::array({"n", "partOfSpeech", 0, "noun", 0}),
      Json::array({"v5", "partOfSpeech", 0, "Godan verb", 0}),
      Json::array({"P", "popular", -10, "common", 10}),
      Json::array({"surname", "name", 0, "family or surname", 0}),
  });
  EngineSetup setup;
  setup.analyzer = true;
  setup.archive = std::make_unique<kvtest::YomitanArchive>("Kana runs", "r1");
  setup.archive->bank("term_bank_1.json", terms).bank("tag_bank_1.json", tags);
  PayloadEngine engine(std::move(setup));
  const struct {
    const char* text;
    std::vector<std::string> words;
    std::vector<std::string> not_words;
  } cases[] = {
      {"こぐまのくうちゃんがすんでいました。", {"子熊", "住む"}, {"小熊野"}},
      {"こぐまのくうちゃんがすんでいました。水とうとおべんとうを持たせてください。", {"子熊", "住む", "お弁当"}, {"澄む"}},
      {"水とうとおべんとうを持たせてください。こぐまのくうちゃんがすんでいました。", {"お弁当", "子熊", "住む"}, {"澄む"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Json p = present::sentence::sentence_payload(engine.engine(), c.text);
    std::vector<std::string> words;
    std::string text;
    for (const Json& w : p["words"]) {
      text += w["surface"].get<std::string>();
      if (w.contains("entry")) words.push_back(w["entry"]["word"].get<std::string>());
    }
    EXPECT_EQ(text, c.text);
    for (const auto& word : c.words) EXPECT_NE(std::find(words.begin(), words.end(), word), words.end()) << word << write_json(p);
    for (const auto& word : c.not_words) EXPECT_EQ(std::find(words.begin(), words.end(), word), words.end()) << word << write_json(p);
  }
}

// A kana word the analyser cuts into pieces of its own (みそ + しる, だい + すき, げんき + ん, べ + ん
// + きょう, と + し + ょかん) or cannot read is read with the popup's word over them; a noun so read
// with する after it is that verb.
// A word that would take in a case or topic particle after a word the analyser read is not (ほう +
// が stays apart, though a noun 方が is given).
TEST(KanaRuns, PiecesOfAKanaWordReadAsTheWord) {
  const Json terms = Json::array({
      Json::array({"味噌汁", "みそしる", "n P", "", 10, Json::array({"miso soup"}), 1, ""}),
      Json::array({"味噌", "みそ", "n P", "", 10, Json::array({"miso"}), 2, ""}),
      Json::array({"知る", "しる", "v5 P", "v5", 10, Json::array({"to know"}), 3, ""}),
      Json::array({"大好き", "だいすき", "adj-na P", "", 10, Json::array({"loveable; very likeable"}), 4, ""}),
      Json::array({"台", "だい", "n P", "", 10, Json::array({"stand"}), 5, ""}),
      Json::array({"好き", "すき", "adj-na P", "", 10, Json::array({"liked"}), 6, ""}),
      Json::array({"現金", "げんきん", "n P", "", 10, Json::array({"cash"}), 7, ""}),
      Json::array({"元気", "げんき", "n P", "", 10, Json::array({"lively"}), 8, ""}),
      Json::array({"勉強", "べんきょう", "n vs P", "vs", 10, Json::array({"study"}), 9, ""}),
      Json::array({"方", "ほう", "n P", "", 10, Json::array({"direction; side"}), 10, ""}),
      Json::array({"方が", "ほうが", "n", "", 0, Json::array({"made-up noun over a particle"}), 11, ""}),
      Json::array({"冷蔵庫", "れいぞうこ", "n P", "", 10, Json::array({"refrigerator"}), 12, ""}),
      Json::array({"牛乳", "ぎゅうにゅう", "n P", "", 10, Json::array({"milk"}), 13, ""}),
      Json::array({"図書館", "としょかん", "n P", "", 10, Json::array({"library"}), 14, ""}),
      Json::array({"書簡", "しょかん", "n", "", 0, Json::array({"letter"}), 15, ""}),
      Json::array({"計画", "けいかく", "n vs P", "vs", 10, Json::array({"plan"}), 16, ""}),
      Json::array({"計画を立てる", "けいかくをたてる", "exp v1", "v1", 0, Json::array({"to make a plan"}), 17, ""}),
      Json::array({"系", "けい", "n", "", 0, Json::array({"system"}), 18, ""}),
      Json::array({"旅行", "りょこう", "n vs P", "vs", 10, Json::array({"travel"}), 25, ""}),
      Json::array({"荷物", "にもつ", "n P", "", 10, Json::array({"luggage"}), 26, ""}),
      Json::array({"持つ", "もつ", "v5 P", "v5", 10, Json::array({"to hold"}), 27, ""}),
      Json::array({"弟", "おとうと", "n P", "", 10, Json::array({"younger brother"}), 28, ""}),
      Json::array({"音", "おと", "n P", "", 10, Json::array({"sound"}), 29, ""}),
      Json::array({"趣味", "しゅみ", "n P", "", 10, Json::array({"hobby"}), 19, ""}),
      Json::array({"伸し", "のし", "n", "", 0, Json::array({"stretching"}), 20, ""}),
      Json::array({"予約", "よやく", "n vs P", "vs", 10, Json::array({"reservation"}), 21, ""}),
      Json::array({"大事", "だいじ", "adj-na n P", "", 10, Json::array({"important"}), 22, ""}),
      Json::array({"お代", "おだい", "n", "", 0, Json::array({"price"}), 23, ""}),
      Json::array({"お大事に", "おだいじに", "exp", "", 10, Json::array({"take care of yourself"}), 24, ""}),
  });
  const Json tags = Json::array({
      Json::array({"n", "partOfSpeech", 0, "noun", 0}),
      Json::array({"vs", "partOfSpeech", 0, "noun or participle which takes the aux. verb suru", 0}),
      Json::array({"adj-na", "partOfSpeech", 0, "adjectival nouns", 0}),
      Json::array({"v5", "partOfSpeech", 0, "Godan verb", 0}),
      Json::array({"v1", "partOfSpeech", 0, "Ichidan verb", 0}),
      Json::array({"exp", "partOfSpeech", 0, "expressions (phrases, clauses, etc.)", 0}),
      Json::array({"P", "popular", -10, "common", 10}),
  });
  EngineSetup setup;
  setup.analyzer = true;
  setup.archive = std::make_unique<kvtest::YomitanArchive>("Kana pieces", "r1");
  setup.archive->bank("term_bank_1.json", terms).bank("tag_bank_1.json", tags);
  PayloadEngine engine(std::move(setup));
  const struct {
    const char* text;
    const char* surface;  // the word the view gives
    const char* entry;    // its entry
    const char* base;
  } cases[] = {
      {"みそしるをのみました。", "みそしる", "味噌汁", "味噌汁"},
      {"ねこがだいすきです。", "だいすき", "大好き", "大好き"},
      {"げんきんではらいます。", "げんきん", "現金", "現金"},
      {"べんきょうしています。", "べんきょうしています", "勉強", "勉強する"},
      {"こっちのほうがいいです。", "ほう", "方", "ほう"},
      // A run the analyser cannot read, from its start.
      {"れいぞうこにぎゅうにゅうがあります。", "ぎゅうにゅう", "牛乳", "牛乳"},
      // A particle the analyser cut from the word it begins, before a small kana; but no word ends
      // before one (の + し + ゅみ is no 伸し).
      {"としょかんでほんをかりました。", "としょかん", "図書館", "図書館"},
      {"わたしのしゅみはりょうりです。", "しゅみ", "趣味", "趣味"},
      // The word a set phrase begins; not a word that only shares its first kana (お代 of お大事に).
      {"りょこうのけいかくをたてました。", "けいかく", "計画", "計画"},
      {"おだいじに。", "だいじ", "大事", "大事"},
      // A noun whose する the analyser read as a verb's ending (よ + やくしました).
      {"チケットをよやくしました。", "よやくしました", "予約", "予約する"},
      // A particle that follows no word; a particle after a word cut in three (おと + う + と).
      {"にもつがおもいです。", "にもつ", "荷物", "荷物"},
      {"おとうとはサッカーがすきです。", "おとうと", "弟", "弟"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Json p = present::sentence::sentence_payload(engine.engine(), c.text);
    std::string text;
    for (const Json& w : p["words"]) text += w["surface"].get<std::string>();
    EXPECT_EQ(text, c.text);
    const auto& words = p["words"];
    const auto w = std::find_if(words.begin(), words.end(), [&](const Json& w) { return w["surface"] == c.surface; });
    ASSERT_NE(w, words.end()) << write_json(p);
    ASSERT_TRUE(w->contains("entry")) << write_json(*w);
    EXPECT_EQ((*w)["entry"]["word"], c.entry);
    EXPECT_EQ((*w)["base"], c.base);
  }
}

// A word shows its own entry's part of speech: the analyser labels こうえん by another word of that
// kana (an adjectival noun) where the entry the view reads is 公園, a noun. A word whose entry has
// the analyser's part of speech keeps it (きれい, an adjectival noun), and so does a word the
// analyser inflects (あるいて).
TEST(PartOfSpeech, AWordShowsItsOwnEntrysPartOfSpeech) {
  const Json terms = Json::array({
      Json::array({"公園", "こうえん", "n P", "", 10, Json::array({"park"}), 1, ""}),
      Json::array({"講演", "こうえん", "n vs", "vs", 5, Json::array({"lecture"}), 2, ""}),
      Json::array({"綺麗", "きれい", "adj-na P", "", 10, Json::array({"pretty; clean"}), 3, ""}),
      Json::array({"歩く", "あるく", "v5 P", "v5", 10, Json::array({"to walk"}), 4, ""}),
      Json::array({"部屋", "へや", "n P", "", 10, Json::array({"room"}), 5, ""}),
  });
  const Json tags = Json::array({
      Json::array({"n", "partOfSpeech", 0, "noun", 0}),
      Json::array({"vs", "partOfSpeech", 0, "noun or participle which takes the aux. verb suru", 0}),
      Json::array({"adj-na", "partOfSpeech", 0, "adjectival nouns", 0}),
      Json::array({"v5", "partOfSpeech", 0, "Godan verb", 0}),
      Json::array({"P", "popular", -10, "common", 10}),
  });
  EngineSetup setup;
  setup.analyzer = true;
  setup.archive = std::make_unique<kvtest::YomitanArchive>("Parts of speech", "r1");
  setup.archive->bank("term_bank_1.json", terms).bank("tag_bank_1.json", tags);
  PayloadEngine engine(std::move(setup));
  const struct {
    const char* text;
    const char* surface;
    const char* entry;
    const char* pos;
  } cases[] = {
      {"きのうはともだちとこうえんをあるいて、えきまでいきました。", "こうえん", "公園", "名詞"},
      {"きのうはともだちとこうえんをあるいて、えきまでいきました。", "あるいて", "歩く", "動詞"},
      {"きれいなへやです。", "きれい", "綺麗", "な形容詞"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + c.surface);
    const Json p = present::sentence::sentence_payload(engine.engine(), c.text);
    const auto& words = p["words"];
    const auto w = std::find_if(words.begin(), words.end(), [&](const Json& w) { return w["surface"] == c.surface; });
    ASSERT_NE(w, words.end()) << write_json(p);
    ASSERT_TRUE(w->contains("entry")) << write_json(*w);
    EXPECT_EQ((*w)["entry"]["word"], c.entry);
    EXPECT_EQ((*w)["pos"], c.pos);
  }
}
