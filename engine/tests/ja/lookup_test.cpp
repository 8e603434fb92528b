// The term query and `Engine::lookup_terms`: matching, grouping and ordering over dictionaries of
// different priority, the normalised text and its lengths, row failures, furigana, JLPT levels,
// word-graph ids and the statement helpers.
#include "engine/ja/lookup.h"

#include <gtest/gtest.h>

#include <map>

#include <sqlite3.h>

#include "engine/ja/entries.h"
#include "engine/ja/jlpt.h"
#include "engine/ja/kanji.h"
#include "graph/idea_fixture.h"
#include "ja/lookup_fixture.h"

namespace engine::ja {
namespace {

using ja_test::LookupDb;
using lookup::rules_match;

// Entries as "expression/reading source_text:source_length [dict:score ...]" lines.
std::vector<std::string> summary(const LookupResult& r) {
  std::vector<std::string> out;
  for (const TermEntry& e : r.entries) {
    std::string line = e.expression + "/" + e.reading + " " + e.source_text + ":" + std::to_string(e.source_length);
    for (const Definition& d : e.definitions) line += " " + d.dictionary + ":" + std::to_string(d.score);
    out.push_back(line);
  }
  return out;
}

LookupResult look(Engine& engine, std::string_view text) {
  auto r = engine.lookup_terms(text);
  EXPECT_TRUE(r) << text << ": " << error_text(r.error());
  return r ? std::move(*r) : LookupResult{};
}

TEST(StatementText, PlaceholdersAndIds) {
  EXPECT_EQ(lookup::placeholder_list(3, 2), "?4,?5");
  EXPECT_EQ(lookup::placeholder_list(0, 1), "?1");
  EXPECT_EQ(lookup::placeholder_list(7, 0), "");
  const std::vector<DictInfo> enabled = {{12, "a", 3}, {-4, "b", 2}, {7, "c", 1}};
  EXPECT_EQ(lookup::dictionary_id_list(enabled), "12,-4,7");
}

TEST(Rules, CandidateClassesAgainstTermRules) {
  const struct {
    std::vector<std::string> candidate;
    std::string term;
    bool matches;
  } cases[] = {
      {{"v5"}, "v5", true},  {{"v5"}, "v5m", true},    {{"v5"}, "vt v5m", true},   {{"v5"}, "", true},
      {{"v5"}, "  ", true},  {{"v5"}, "v1", false},    {{"v1"}, "v1-s", true},     {{"v5"}, "adj-i v1", false},
      {{}, "v1", true},      {{"vs"}, "vs-i", true},   {{"adj-i"}, "adj-ix", true}, {{"vk"}, "xvk", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rules_match(c.candidate, c.term), c.matches) << (c.candidate.empty() ? "-" : c.candidate[0]) << " / " << c.term;
  }
}

TEST(TermQuery, NothingToLookUpTouchesNoDatabase) {
  LookupDb db;
  const int64_t a = db.dict("A", 1);
  db.term(a, {"食べる", "たべる"});
  // The terms table is gone: any query would fail, so these must not run one.
  db.exec("DROP TABLE terms");
  for (std::string_view text : {"", "Hello", " 食べる", "〜食べる", "\u3000食べる"}) {
    auto r = db.engine().lookup_terms(text);
    ASSERT_TRUE(r) << text;
    EXPECT_TRUE(r->entries.empty());
    EXPECT_EQ(r->original_text_length, 0u);
  }
  LookupDb empty;
  EXPECT_EQ(look(empty.engine(), "食べる"), LookupResult{});
}

TEST(TermQuery, GroupsAndOrdersAcrossDictionaries) {
  LookupDb db;
  const int64_t low = db.dict("Low", 5);
  const int64_t high = db.dict("High", 9);
  db.term(low, {"日本語", "にほんご", "", 1});
  db.term(high, {"日本", "にほん", "", 1});
  db.term(low, {"日本", "にほん", "", 50});
  db.term(low, {"日", "ひ", "", 100});
  db.term(high, {"日", "にち", "", 1});
  db.term(high, {"日", "じつ", "", 7});
  db.term(high, {"本", "ほん"});  // not at the start of the text

  auto r = look(db.engine(), "日本語の本");
  EXPECT_EQ(r.original_text_length, 3u);
  EXPECT_EQ(summary(r), (std::vector<std::string>{
                            "日本語/にほんご 日本語:3 Low:1",
                            // One entry for both dictionaries; the higher priority first.
                            "日本/にほん 日本:2 High:1 Low:50",
                            // Equal lengths: best dictionary first, then best score.
                            "日/じつ 日:1 High:7",
                            "日/にち 日:1 High:1",
                            "日/ひ 日:1 Low:100",
                        }));
  // Without inflection each entry carries exactly the empty chain.
  for (const auto& e : r.entries) EXPECT_EQ(e.inflection_chains, std::vector<InflectionChain>{InflectionChain{}});

  // Equal priorities: the higher score first.
  LookupDb same;
  const int64_t x = same.dict("X", 1), y = same.dict("Y", 1);
  same.term(x, {"犬", "いぬ", "", 1});
  same.term(y, {"犬", "いぬ", "", 2});
  EXPECT_EQ(summary(look(same.engine(), "犬")), (std::vector<std::string>{"犬/いぬ 犬:1 Y:2 X:1"}));

  // A disabled dictionary is not searched.
  const int64_t off = same.dict("Off", 99, false);
  same.term(off, {"猫", "ねこ"});
  EXPECT_TRUE(look(same.engine(), "猫").entries.empty());
}

// Among entries of one length: terms that match only because they have no rules come last, even
// from a dictionary of higher priority; the form as written comes before readings of it, readings
// that correct the analyser before its own, and secondary readings (a potential as its godan
// verb) after them.
TEST(TermQuery, OrderAmongEntriesOfOneLength) {
  LookupDb db(true);
  const int64_t main = db.dict("Main", 5);
  const int64_t high = db.dict("High", 9);
  db.term(high, {"宵", "よい", "", 100});
  db.term(main, {"良い", "よい", "adj-i", 99});
  db.term(main, {"下", "した", "", 10});
  db.term(main, {"為る", "する", "vs-i", 100, "[\"gloss\"]", "P"});
  db.term(main, {"話せる", "はなせる", "v1", 0});
  db.term(main, {"話す", "はなす", "v5s", 100});
  db.term(main, {"遊ばす", "あそばす", "v5s", 100});
  db.term(main, {"遊ぶ", "あそぶ", "v5b", 10});
  db.term(main, {"凝る", "こる", "v5r", 100});
  db.term(main, {"来る", "くる", "vk", 10});
  db.term(main, {"間に合う", "まにあう", "v5u", 100});
  db.term(main, {"間に合わせる", "まにあわせる", "v1", 100});
  db.term(main, {"食べる", "たべる", "v1", 100});
  db.term(main, {"食べられる", "たべられる", "v1", 0});
  db.term(main, {"在る", "ある", "v5r-i", 100});
  db.term(main, {"あり得ない", "ありえない", "adj-i", 100});
  auto order = [&](std::string_view text) {
    std::vector<std::string> out;
    auto r = db.engine().lookup_terms(text);
    EXPECT_TRUE(r) << common::error_text(r.error());
    if (r) {
      for (const auto& e : r->entries) out.push_back(e.expression);
    }
    return out;
  };
  EXPECT_EQ(order("よかった"), (std::vector<std::string>{"良い", "宵"}));
  // Kana text: a form of a common verb before a noun written in kanji that shares its reading.
  EXPECT_EQ(order("した"), (std::vector<std::string>{"為る", "下"}));
  EXPECT_EQ(order("話せる"), (std::vector<std::string>{"話せる", "話す"}));
  EXPECT_EQ(order("話せない"), (std::vector<std::string>{"話せる", "話す"}));
  EXPECT_EQ(order("遊ばされる"), (std::vector<std::string>{"遊ぶ", "遊ばす"}));
  EXPECT_EQ(order("こられる"), (std::vector<std::string>{"来る", "凝る"}));
  // A word derived within the text's inflection and the word it is derived from: the higher score
  // first, the derived word on a tie.
  EXPECT_EQ(order("間に合わせた"), (std::vector<std::string>{"間に合わせる", "間に合う"}));
  EXPECT_EQ(order("食べられなかった"), (std::vector<std::string>{"食べる", "食べられる"}));
  EXPECT_EQ(order("あり得なかった"), (std::vector<std::string>{"あり得ない", "在る"}));
}

TEST(TermQuery, NormalisedTextAndLengthsOfTheGivenText) {
  LookupDb db;
  const int64_t d = db.dict("D", 1);
  db.term(d, {"ガイド", "がいど"});
  db.term(d, {"ガ", "が"});
  db.term(d, {"よ", "よ"});
  db.term(d, {"食べる", "たべる"});

  auto guide = look(db.engine(), "ｶﾞｲﾄﾞです");
  EXPECT_EQ(guide.original_text_length, 5u);
  EXPECT_EQ(summary(guide), (std::vector<std::string>{"ガイド/がいど ガイド:5 D:0", "ガ/が ガ:2 D:0"}));

  // ゟ normalises to より: a match on よ alone covers the whole given character.
  auto yori = look(db.engine(), "ゟ");
  EXPECT_EQ(summary(yori), (std::vector<std::string>{"よ/よ よ:1 D:0"}));
  EXPECT_EQ(yori.original_text_length, 1u);

  // Katakana text finds a hiragana reading; the entry keeps the dictionary's headword.
  EXPECT_EQ(summary(look(db.engine(), "タベル")), (std::vector<std::string>{"食べる/たべる タベル:3 D:0"}));

  // A reading kept in katakana (a loanword written in kanji or letters) is found by the katakana
  // text as written, before a verb its hiragana form reaches, and not by the hiragana text.
  db.term(d, {"頁", "ページ"});
  db.term(d, {"ＦＡＸ", "ファックス"});
  db.term(d, {"ファック", "ファック"});
  db.term(d, {"瓦斯", "ガス"});
  db.term(d, {"賀す", "がす", "v5", 5});
  EXPECT_EQ(summary(look(db.engine(), "ページを")), (std::vector<std::string>{"頁/ページ ページ:3 D:0"}));
  EXPECT_EQ(summary(look(db.engine(), "ファックス")),
            (std::vector<std::string>{"ＦＡＸ/ファックス ファックス:5 D:0", "ファック/ファック ファック:4 D:0"}));
  EXPECT_EQ(summary(look(db.engine(), "ガス")),
            (std::vector<std::string>{"瓦斯/ガス ガス:2 D:0", "賀す/がす ガス:2 D:5", "ガ/が ガ:1 D:0"}));
  EXPECT_TRUE(look(db.engine(), "ぺーじ").entries.empty());
  EXPECT_EQ(summary(look(db.engine(), "がす")), (std::vector<std::string>{"賀す/がす がす:2 D:5", "ガ/が が:1 D:0"}));

  // Only the first 30 characters are looked at.
  std::string long_text;
  for (int i = 0; i < 40; ++i) long_text += "ガ";
  auto capped = look(db.engine(), long_text);
  ASSERT_EQ(capped.entries.size(), 1u);
  EXPECT_EQ(capped.original_text_length, 1u);
}

TEST(TermQuery, DefinitionsTagsGlossariesAndMetadata) {
  LookupDb db;
  const int64_t low = db.dict("Low", 5);
  const int64_t high = db.dict("High", 9);
  db.tag(low, "vs", "partOfSpeech", "suru verb");
  db.tag(high, "news", "frequent", "appears in news");
  db.term(low, {"勉強", "べんきょう", "vs", 3, R"(["study", {"type": "text"}])", "n  vs"});
  db.term(high, {"勉強", "べんきょう", "", 1, "not json", "news"});
  db.exec("INSERT INTO terms(dict, expression, reading, glossary) VALUES (" + std::to_string(high) +
          ", '勉', 'べん', '[]')");  // NULL def_tags and rules
  db.meta(low, "勉強", "freq", "1500");
  db.meta(high, "勉強", "freq", R"J({"value": 20, "displayValue": "20 (news)"})J");
  db.meta(high, "勉強", "pitch", R"({"reading": "べんきょう", "pitches": [{"position": 0}]})");
  db.meta(high, "勉強", "freq", "not json");

  auto r = look(db.engine(), "勉強");
  ASSERT_EQ(r.entries.size(), 2u);
  const TermEntry& e = r.entries[0];
  ASSERT_EQ(e.definitions.size(), 2u);
  EXPECT_EQ(e.definitions[0].dictionary, "High");
  EXPECT_EQ(e.definitions[0].dictionary_id, high);
  EXPECT_TRUE(e.definitions[0].glossary.is_null());
  EXPECT_EQ(e.definitions[0].tags, (std::vector<TagInfo>{{"news", "frequent", "appears in news"}}));
  EXPECT_EQ(e.definitions[1].dictionary, "Low");
  EXPECT_EQ(e.definitions[1].glossary, common::Json::parse(R"(["study", {"type": "text"}])"));
  EXPECT_EQ(e.definitions[1].tags, (std::vector<TagInfo>{{"vs", "partOfSpeech", "suru verb"}}));
  EXPECT_EQ(e.frequencies, (std::vector<FrequencyInfo>{{"High", 20, "20 (news)"}, {"Low", 1500, "1500"}}));
  EXPECT_EQ(e.pitches, (std::vector<PitchInfo>{{"High", "べんきょう", {{0, {}, {}, {}}}}}));
  EXPECT_EQ(e.furigana, (std::vector<FuriganaSegment>{{"勉強", "べんきょう"}}));  // no kanji rows: the whole run
  EXPECT_FALSE(e.jlpt);
  EXPECT_FALSE(e.idea);
  EXPECT_EQ(r.entries[1].expression, "勉");
  EXPECT_EQ(r.entries[1].definitions[0].glossary, common::Json::array());
}

// The tag table is kept between lookups; whatever changes the database (a write through the
// engine's own connection, a commit through another one, an import) shows at the next lookup,
// in the term and the kanji lookup alike.
TEST(TermQuery, KeptTagsFollowEveryChangeOfTheDatabase) {
  LookupDb db;
  const int64_t d = db.dict("D", 1);
  db.tag(d, "n", "partOfSpeech", "noun");
  db.term(d, {"猫", "ねこ", "", 0, "[\"cat\"]", "n"});
  db.exec("INSERT INTO kanji(dict, character, tags) VALUES (" + std::to_string(d) + ", '猫', 'n')");
  auto notes = [&] {
    const LookupResult r = look(db.engine(), "猫");
    if (r.entries.empty() || r.entries[0].definitions[0].tags.empty()) return std::string("-");
    auto kanji = db.engine().lookup_kanji("猫");
    EXPECT_TRUE(kanji && kanji->size() == 1 && kanji->front().tags == r.entries[0].definitions[0].tags);
    return r.entries[0].definitions[0].tags[0].notes;
  };
  EXPECT_EQ(notes(), "noun");
  EXPECT_EQ(notes(), "noun");

  db.exec("UPDATE tags SET notes = 'common noun'");
  EXPECT_EQ(notes(), "common noun");

  {
    auto other = common::sql::Database::open((db.dir() / "data" / "kivomar.db").string(), {.wal = true});
    ASSERT_TRUE(other);
    ASSERT_TRUE((*other)->exec("UPDATE tags SET notes = 'a noun'"));
  }
  EXPECT_EQ(notes(), "a noun");

  // A dictionary imported later defines the tag too; the first one's own definition still wins.
  ASSERT_TRUE(db.import(kvtest::YomitanArchive("Later").index("tagMeta", common::Json::parse(R"({"n":{"notes":"later"},"x":{}})"))));
  EXPECT_EQ(notes(), "a noun");
  db.exec("DELETE FROM tags WHERE dict = " + std::to_string(d));
  EXPECT_EQ(notes(), "later");
}

// A lookup reads in a transaction of its own; failing or not, it ends it, so the engine's
// connection is never left holding a snapshot (which would hide later commits and keep the log
// from being checkpointed) or a transaction that a later write would silently join.
TEST(TermQuery, ARowThatCannotBeReadFailsTheLookupAndReleasesBothLocks) {
  LookupDb db;
  auto ended = [&] { return sqlite3_get_autocommit(db.engine().db->lock()->handle()) != 0; };
  const int64_t d = db.dict("D", 1);
  db.term(d, {"食べる", "たべる"});
  db.exec("INSERT INTO terms(dict, expression, reading, score, glossary) VALUES (" + std::to_string(d) +
          ", '壊れ', 'こわれ', NULL, '[]')");
  auto broken = db.engine().lookup_terms("壊れ");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(ended());
  // Both locks are free again: lookups that take them (in either combination) go on.
  EXPECT_EQ(look(db.engine(), "食べる").entries.size(), 1u);
  EXPECT_TRUE(ended());
  EXPECT_TRUE(db.engine().lookup_kanji("食"));
  EXPECT_TRUE(db.engine().reload_dictionaries());

  // A failing tag load fails the lookup the same way.
  db.exec("DELETE FROM terms WHERE expression = '壊れ'");
  db.exec("INSERT INTO tags(dict, name, category) VALUES (" + std::to_string(d) + ", 'x', x'05')");
  EXPECT_FALSE(db.engine().lookup_terms("食べる"));
  EXPECT_TRUE(ended());
  EXPECT_FALSE(db.engine().lookup_kanji("食"));
  db.exec("DELETE FROM tags");
  EXPECT_EQ(look(db.engine(), "食べる").entries.size(), 1u);

  // A failing metadata row too.
  db.exec("INSERT INTO term_meta(dict, expression, mode, data) VALUES (" + std::to_string(d) + ", '食べる', 'freq', x'35')");
  EXPECT_FALSE(db.engine().lookup_terms("食べる"));
  EXPECT_TRUE(ended());

  // What another connection commits after a lookup shows at the next one.
  db.exec("DELETE FROM term_meta");
  {
    auto other = common::sql::Database::open((db.dir() / "data" / "kivomar.db").string(), {.wal = true});
    ASSERT_TRUE(other);
    ASSERT_TRUE((*other)->exec("INSERT INTO terms(dict, expression, reading, glossary) VALUES (" +
                               std::to_string(d) + ", '食べ物', 'たべもの', '[]')"));
  }
  EXPECT_EQ(look(db.engine(), "食べ物").entries.size(), 1u);
}

TEST(TermQuery, FuriganaFromTheEnabledKanjiRows) {
  LookupDb db;
  const int64_t d = db.dict("D", 1);
  const int64_t off = db.dict("Off", 2, false);
  db.term(d, {"学校", "がっこう"});
  db.term(d, {"人々", "ひとびと"});
  db.term(d, {"日本", "にほん"});
  db.term(d, {"珈琲", "コーヒー"});
  db.term(d, {"お茶", "ちゃ"});
  db.term(d, {"お茶", "おちゃ"});
  const std::string k = "INSERT INTO kanji(dict, character, onyomi, kunyomi) VALUES (" + std::to_string(d) + ", ";
  db.exec(k + "'学', 'ガク', 'まな.ぶ')");
  db.exec(k + "'校', 'コウ キョウ', NULL)");
  db.exec(k + "'人', 'ジン ニン', 'ひと -り -と')");
  db.exec(k + "'日', 'ニチ ジツ', 'ひ -び -か')");
  db.exec(k + "'本', 'ホン', 'もと')");
  // Readings of a disabled dictionary are not used.
  db.exec("INSERT INTO kanji(dict, character, onyomi) VALUES (" + std::to_string(off) + ", '珈', 'コー')");
  db.exec("INSERT INTO kanji(dict, character, onyomi) VALUES (" + std::to_string(off) + ", '琲', 'ヒー')");

  using Segs = std::vector<FuriganaSegment>;
  auto furigana_of = [&](std::string_view text, std::string_view reading) {
    for (const TermEntry& e : look(db.engine(), text).entries) {
      if (e.reading == reading) return e.furigana;
    }
    ADD_FAILURE() << text << " has no entry read " << reading;
    return Segs{};
  };
  EXPECT_EQ(furigana_of("学校", "がっこう"), (Segs{{"学", "がっ"}, {"校", "こう"}}));
  EXPECT_EQ(furigana_of("人々", "ひとびと"), (Segs{{"人", "ひと"}, {"々", "びと"}}));
  EXPECT_EQ(furigana_of("日本", "にほん"), (Segs{{"日本", "にほん"}}));
  EXPECT_EQ(furigana_of("珈琲", "コーヒー"), (Segs{{"珈琲", "コーヒー"}}));
  EXPECT_EQ(furigana_of("お茶", "ちゃ"), Segs{});
  EXPECT_EQ(furigana_of("お茶", "おちゃ"), (Segs{{"お", std::nullopt}, {"茶", "ちゃ"}}));

  // When the readings cannot be read the entries lose their furigana, not the lookup.
  db.exec("DROP TABLE kanji");
  EXPECT_EQ(furigana_of("学校", "がっこう"), Segs{});
}

// The kanji readings are kept between lookups; a commit through another connection, an import, a
// deleted dictionary and a change of the enabled list each show at the next lookup.
TEST(TermQuery, KeptKanjiReadingsFollowEveryChangeOfTheDatabase) {
  LookupDb db;
  const int64_t d = db.dict("D", 1);
  db.term(d, {"学校", "がっこう"});
  db.exec("INSERT INTO kanji(dict, character, onyomi) VALUES (" + std::to_string(d) + ", '学', 'ガク')");
  using Segs = std::vector<FuriganaSegment>;
  const Segs split{{"学", "がっ"}, {"校", "こう"}}, whole{{"学校", "がっこう"}};
  auto furigana = [&] {
    const LookupResult r = look(db.engine(), "学校");
    return r.entries.empty() ? Segs{} : r.entries[0].furigana;
  };
  EXPECT_EQ(furigana(), whole);  // 校 has no readings yet

  const std::string data = (db.dir() / "data" / "kivomar.db").string();
  auto through_other = [&](const std::string& sql) {
    auto other = common::sql::Database::open(data, {.wal = true});
    ASSERT_TRUE(other);
    ASSERT_TRUE((*other)->exec(sql));
  };
  through_other("INSERT INTO kanji(dict, character, onyomi) VALUES (" + std::to_string(d) + ", '校', 'コウ')");
  EXPECT_EQ(furigana(), split);
  EXPECT_EQ(furigana(), split);
  through_other("UPDATE kanji SET onyomi = 'キョウ' WHERE character = '校'");
  EXPECT_EQ(furigana(), whole);

  // An imported kanji dictionary gives 校 its reading again; deleting it takes the reading away.
  auto imported = db.import(kvtest::YomitanArchive("Kanji").bank(
      "kanji_bank_1.json", common::Json::parse(R"([["校", "コウ", "", "", ["school"], {}]])")));
  ASSERT_TRUE(imported) << common::error_text(imported.error());
  EXPECT_EQ(furigana(), split);
  const std::vector<DictInfo> enabled = db.engine().enabled_dictionaries();
  const auto kanji_dict = std::find_if(enabled.begin(), enabled.end(), [](const DictInfo& i) { return i.title == "Kanji"; });
  ASSERT_NE(kanji_dict, enabled.end());
  ASSERT_TRUE(db.engine().set_dictionary_enabled(kanji_dict->id, false));
  EXPECT_EQ(furigana(), whole);
  ASSERT_TRUE(db.engine().set_dictionary_enabled(kanji_dict->id, true));
  EXPECT_EQ(furigana(), split);
  ASSERT_TRUE(db.engine().delete_dictionary(kanji_dict->id));
  EXPECT_EQ(furigana(), whole);
}

TEST(TermQuery, JlptLevelsAndWordGraphIds) {
  LookupDb db(false, [](const std::filesystem::path& folder) {
    ja_test::write_db(folder / "jlpt.db",
                      "CREATE TABLE jlpt(expression TEXT, reading TEXT, level TEXT);"
                      "INSERT INTO jlpt VALUES ('上手', 'うわて', 'N1');"
                      "INSERT INTO jlpt VALUES ('上手', 'じょうず; じょうて', 'N4');"
                      "INSERT INTO jlpt VALUES ('パン', 'ぱん', 'N2');"
                      "INSERT INTO jlpt VALUES ('壊', 'こわ', NULL);");
  });
  ASSERT_TRUE(db.engine().jlpt);
  const int64_t d = db.dict("D", 1);
  for (const char* reading : {"うわて", "じょうず", "じょうて", "かみて", ""}) db.term(d, {"上手", reading});
  db.term(d, {"パン", "パン"});
  db.term(d, {"壊", "こわ"});

  graph_test::IdeaDb idea;
  idea.add({"c-jouzu", "上手", "じょうず", "擅長", "skilful"});
  idea.add({"c-uwate", "上手", "うわて", "高明", "superior"});
  db.engine().idea = std::make_shared<const graph::IdeaGraph>(idea.graph());

  std::map<std::string, std::pair<std::optional<std::string>, std::optional<std::string>>> got;
  for (const TermEntry& e : look(db.engine(), "上手").entries) got[e.reading] = {e.jlpt, e.idea};
  using P = std::pair<std::optional<std::string>, std::optional<std::string>>;
  EXPECT_EQ(got["うわて"], (P{"N1", "c-uwate"}));
  EXPECT_EQ(got["じょうず"], (P{"N4", "c-jouzu"}));
  EXPECT_EQ(got["じょうて"], (P{"N4", "c-jouzu"}));  // the graph's first node of the word
  EXPECT_EQ(got["かみて"], (P{"N4", "c-jouzu"}));
  EXPECT_EQ(got[""], (P{"N4", "c-jouzu"}));

  // A katakana reading matches only katakana JLPT readings (then falls back to the only row).
  auto pan = look(db.engine(), "パン");
  ASSERT_EQ(pan.entries.size(), 1u);
  EXPECT_EQ(pan.entries[0].jlpt, "N2");
  EXPECT_FALSE(pan.entries[0].idea);
  // A NULL level makes the whole read fail: no level.
  auto broken = look(db.engine(), "壊");
  ASSERT_EQ(broken.entries.size(), 1u);
  EXPECT_FALSE(broken.entries[0].jlpt);
}

TEST(Jlpt, LevelChoice) {
  auto conn = std::move(*common::sql::Database::open(":memory:"));
  ASSERT_TRUE(conn->exec("CREATE TABLE jlpt(expression TEXT, reading TEXT, level TEXT);"
                         "INSERT INTO jlpt VALUES ('a', 'あ', '');"
                         "INSERT INTO jlpt VALUES ('d', 'た', 'N5');"
                         "INSERT INTO jlpt VALUES ('a', 'い', 'N2');"
                         "INSERT INTO jlpt VALUES ('b', 'あ', '');"
                         "INSERT INTO jlpt VALUES ('a', 'う', 'N');"
                         "INSERT INTO jlpt VALUES ('b', 'い', 'N');"
                         "INSERT INTO jlpt VALUES ('c', 'か', 'N3');"
                         "INSERT INTO jlpt VALUES ('c', 'カ', 'N1');"
                         "INSERT INTO jlpt VALUES ('d', 'ち', 'N5x');"
                         "INSERT INTO jlpt VALUES ('e', 'え; えい', 'N3');"
                         "INSERT INTO jlpt VALUES (NULL, 'え', 'N5');"
                         "INSERT INTO jlpt VALUES ('f', 'ふ', 'N2');"
                         "INSERT INTO jlpt VALUES ('f', NULL, 'N5');"));
  auto levels = lookup::JlptLevels::load(*conn);
  ASSERT_TRUE(levels) << common::error_text(levels.error());
  // The rows of one headword keep the table's order even where other headwords' rows lie between.
  const struct {
    const char *expression, *reading;
    std::optional<std::string> level;
  } cases[] = {
      {"a", "え", "N2"},
      {"a", "あ", ""},    // a matching reading wins whatever its level
      {"b", "え", "N"},   // all short: the last row
      {"c", "カ", "N1"},  // kana of either script match only themselves
      {"c", "か", "N3"},
      {"d", "", "N5x"},   // equal second bytes: the later row
      {"e", "えい", "N3"},  // one of several readings
      {"e", "え", "N3"},
      {"f", "ふ", std::nullopt},  // a row that is not text makes the headword unreadable
      {"zzz", "あ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(levels->level(c.expression, c.reading), c.level) << c.expression << " " << c.reading;

  ASSERT_TRUE(conn->exec("DROP TABLE jlpt"));
  EXPECT_FALSE(lookup::JlptLevels::load(*conn));
}

}  // namespace
}  // namespace engine::ja
