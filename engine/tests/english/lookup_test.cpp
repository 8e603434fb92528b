// English word lookup: entries, base words, suffix rules, fragment repair, word by word, graph ids.
#include "common/sqlite.h"
#include "common/text.h"
#include "en_fixture.h"
#include "engine/graph/idea_graph.h"

namespace english_test {
namespace {

using engine::english::attach_graph_ids;
using engine::english::EnglishExample;
using engine::english::is_known_english_word;
using engine::english::lookup_english_entries;
using engine::english::order_by_use;
using engine::english::read_english_entry;
using engine::english::resolve_lemma;
using engine::english::split_lines;
using engine::english::trim_to_known_word;

TEST(EnglishEntry, ReadsEveryColumnAndTheExamplesInOrder) {
  EnDict d;
  d.exec(
      "INSERT INTO words VALUES ('run', 'rʌn', '/rʌn/', 'A1', 120, 'v. 跑\r\n\nn. 賽跑\n');"
      "INSERT INTO sentences VALUES (1, 'I run.', '我跑。'), (2, 'He ran.', '他跑了。'), (3, 'Run!', '跑！');"
      "INSERT INTO word_sentences VALUES ('run', 2, 2), ('run', 1, 1), ('run', 3, 3), ('walk', 1, 1);");
  auto e = read_english_entry(d.db(), "run", "runs");
  ASSERT_TRUE(e && *e);
  EXPECT_EQ((*e)->word, "run");
  EXPECT_EQ((*e)->kk, "rʌn");
  EXPECT_EQ((*e)->ipa, "/rʌn/");
  EXPECT_EQ((*e)->cefr, "A1");
  EXPECT_EQ((*e)->rank, 120);
  EXPECT_EQ((*e)->base_of, "runs");
  EXPECT_EQ((*e)->translation, (Strings{"v. 跑", "", "n. 賽跑"}));
  EXPECT_EQ((*e)->sentences, (std::vector<EnglishExample>{{"I run.", "我跑。"}, {"He ran.", "他跑了。"}, {"Run!", "跑！"}}));
  EXPECT_FALSE((*e)->idea);
  EXPECT_FALSE((*e)->phrase);

  d.exec("INSERT INTO words VALUES ('bare', NULL, NULL, NULL, NULL, '')");
  auto bare = read_english_entry(d.db(), "bare", std::nullopt);
  ASSERT_TRUE(bare && *bare);
  EXPECT_FALSE((*bare)->kk || (*bare)->rank || (*bare)->base_of);
  EXPECT_TRUE((*bare)->translation.empty());

  auto none = read_english_entry(d.db(), "Run", std::nullopt);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

TEST(EnglishEntry, UnexpectedColumnsAreErrors) {
  EnDict d;
  d.exec(
      "INSERT INTO words VALUES ('a', NULL, NULL, NULL, NULL, NULL);"     // NULL translation
      "INSERT INTO words VALUES ('b', NULL, NULL, NULL, 'top', 'x');"     // text rank
      "INSERT INTO words VALUES ('c', x'07', NULL, NULL, NULL, 'x');"     // blob kk
      "INSERT INTO words VALUES ('d', NULL, NULL, NULL, NULL, x'ff41');"  // blob translation
      "INSERT INTO words VALUES ('e', NULL, NULL, NULL, NULL, CAST(x'ff41' AS TEXT));"  // not UTF-8
      "INSERT INTO words VALUES ('f', NULL, NULL, NULL, NULL, 'x');"
      "INSERT INTO sentences VALUES (1, 'x', NULL);"
      "INSERT INTO word_sentences VALUES ('f', 1, 1);");
  for (const char* w : {"a", "b", "c", "d", "e", "f"}) EXPECT_FALSE(read_english_entry(d.db(), w, std::nullopt)) << w;
  EXPECT_FALSE(resolve_lemma(d.db(), "a"));
  EXPECT_FALSE(lookup_english_entries(d.db(), "zz a"));  // an error in the word-by-word step too
}

TEST(EnglishEntry, SplitLines) {
  const std::pair<const char*, Strings> cases[] = {
      {"", {}}, {"a", {"a"}}, {"a\n", {"a"}}, {"a\r\nb", {"a", "b"}}, {"a\n\nb\n", {"a", "", "b"}},
      {"a\rb\r", {"a\rb\r"}}, {"\n", {""}}, {"a\n\n", {"a", ""}}};
  for (const auto& [text, lines] : cases) EXPECT_EQ(split_lines(text), lines) << text;
}

TEST(EnglishLookup, ResolveLemmaCases) {
  EnDict d;
  d.words({"it", "saw", "see", "happi", "still", "ill", "free", "fre", "un", "house", "book", "cat", "kind",
           "look", "into", "apply", "form", "cafe", "naive", "na", "caf", "r\u00E9sum\u00E9", "resume"});
  d.form("saw", "see");
  d.form("applies", "apply");
  d.form("seen", "see");
  d.form("kinder", "kind");
  struct Case {
    const char* query;
    Strings expected;
  };
  const Case cases[] = {
      {"it's", {"it"}},
      {"'s", {}},
      {"saw", {"saw", "see<saw"}},              // own row first, then the base word
      {"seen", {"see<seen"}},
      {"happiness", {"happi<happiness"}},       // "happy" (from -iness) has no row here
      {"stillness", {"still<stillness"}},
      {"illness", {"ill<illness"}},
      {"freeness", {"free<freeness"}},          // a doubled vowel is never undoubled
      {"unless", {}},                           // "un" is too short to be a candidate
      {"bless", {}},                            // stem "b" is too short
      {"formation", {"form<formation"}},        // -ation: formate, forme, then form
      {"xhouse", {"house"}},                    // fragment repair: no base
      {"zbook", {"book"}},                      // five letters lose one at either end
      {"bookz", {"book"}},
      {"xxcat", {}},                            // ... but never two
      {"xcat", {}},                             // four letters: never trimmed
      {"cat9x", {}},                            // a digit: never trimmed
      {"kinder's", {"kind<kinder"}},
      // Accents: the spelling without them where no headword has them, never a piece of the word.
      {"caf\u00E9", {"cafe"}},
      {"na\u00EFve", {"naive"}},
      {"caf\u00E9's", {"cafe"}},
      {"r\u00E9sum\u00E9", {"r\u00E9sum\u00E9"}},  // a headword with its accents is itself
  };
  for (const Case& c : cases) {
    auto r = resolve_lemma(d.db(), c.query);
    ASSERT_TRUE(r) << c.query << ": " << common::error_text(r.error());
    EXPECT_EQ(summary(*r), c.expected) << c.query;
  }
}

TEST(EnglishLookup, SuffixCandidatesAreTriedInOrder) {
  struct Case {
    const char* query;
    std::vector<const char*> rows;
    const char* expected;
  };
  const Case cases[] = {
      {"happiness", {"happy", "happi"}, "happy"},   // -iness before -ness
      {"stillness", {"stil", "still"}, "stil"},     // the undoubled form first
      {"freeness", {"fre", "free"}, "free"},
      {"basically", {"basical", "basic"}, "basic"}, // -ically: "ic" before "ical"
      {"gently", {"gentle"}, "gentle"},             // -ly: the stem, then "le"
      {"confusion", {"confud", "confuse"}, "confuse"},  // -sion: "se", "d", "t"
      {"realization", {"realise"}, "realise"},
  };
  for (const Case& c : cases) {
    EnDict d;
    for (const char* w : c.rows) d.word(w);
    auto r = resolve_lemma(d.db(), c.query);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 1u) << c.query;
    EXPECT_EQ((*r)[0].word, c.expected) << c.query;
    EXPECT_EQ((*r)[0].base_of, c.query);
  }
}

TEST(EnglishLookup, KnownWordsAndFragments) {
  EnDict d;
  d.words({"house"});
  d.form("xhou", "house");
  EXPECT_TRUE(*is_known_english_word(d.db(), "house"));
  EXPECT_TRUE(*is_known_english_word(d.db(), "xhou"));
  EXPECT_FALSE(*is_known_english_word(d.db(), "House"));
  // xhous, xhou (a known form), ...: the first known candidate wins.
  EXPECT_EQ(*trim_to_known_word(d.db(), "xhouse"), "xhou");
  EXPECT_EQ(summary(*resolve_lemma(d.db(), "xhouse")), (Strings{"house<xhou"}));
  EXPECT_FALSE(*trim_to_known_word(d.db(), "house"));  // known itself

  // A word the dictionary knows without an entry or a form (a name CMUdict lists) is whole: it is
  // never read as a word cut out of it. The list plays no part among the candidates of a fragment.
  d.exec("CREATE TABLE known_words(word TEXT PRIMARY KEY) WITHOUT ROWID;"
         "INSERT INTO known_words VALUES ('xhouse'), ('yhous');");
  EXPECT_FALSE(*trim_to_known_word(d.db(), "xhouse"));
  EXPECT_TRUE(resolve_lemma(d.db(), "xhouse")->empty());
  EXPECT_FALSE(*is_known_english_word(d.db(), "xhouse"));
  EXPECT_EQ(*trim_to_known_word(d.db(), "yhouse"), "house");  // yhous, yhou, then house
}

TEST(EnglishLookup, WordByWordWithACapOfEight) {
  EnDict d;
  d.words({"look", "into", "w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8", "w9", "w10", "look into it"});
  d.form("looks", "look");
  EXPECT_EQ(summary(*lookup_english_entries(d.db(), "look into")), (Strings{"look", "into"}));
  EXPECT_EQ(summary(*lookup_english_entries(d.db(), "look into it")), (Strings{"look into it"}));
  // Each word entered once: "look" (base of "looks") is not repeated.
  EXPECT_EQ(summary(*lookup_english_entries(d.db(), "looks\u3000look\tinto")), (Strings{"look<looks", "into"}));
  EXPECT_EQ(summary(*lookup_english_entries(d.db(), "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10")),
            (Strings{"w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8"}));
  EXPECT_TRUE(lookup_english_entries(d.db(), "nothing")->empty());
  EXPECT_TRUE(lookup_english_entries(d.db(), "zz  ")->empty());  // one word only: no second pass
}

TEST(EnglishLookup, ARunOfWordsFirstGivesThePhrasesItHolds) {
  EnDict d;
  d.words({"look", "up", "be", "look up", "give", "give up"});
  d.form("looked", "look");
  d.form("looking", "look");
  d.form("was", "be");
  EXPECT_EQ(summary(*lookup_english_entries(d.db(), "looked up")), (Strings{"look up", "look<looked", "up"}));
  EXPECT_EQ(summary(*lookup_english_entries(d.db(), "was looking up")),
            (Strings{"look up", "be<was", "look<looking", "up"}));
  // Two phrases, each once.
  EXPECT_EQ(summary(*lookup_english_entries(d.db(), "look up give up")),
            (Strings{"look up", "give up", "look", "up", "give"}));
}

// A form whose own headword is no verb ("gone" adj.) follows its verb where the word before it
// makes it the verb's form: a form of "have", across adverbs, or a subject pronoun; elsewhere, or
// where the form's own headword has a verb's line, the order stays.
TEST(EnglishLookup, AFormUsedAsAVerbFollowsItsVerb) {
  EnDict d;
  d.word("gone", "adj. 離去的");
  d.word("go", "v. 去");
  d.form("gone", "go");
  d.word("kept", "adj. 遵守的");
  d.word("keep", "v. 保持");
  d.form("kept", "keep");
  d.word("left", "adj. 左邊的\nv. 離開");
  d.word("leave", "v. 離開");
  d.form("left", "leave");
  const struct {
    std::string text, word, first;
  } cases[] = {
      {"This word has gone out of use.", "gone", "go"},
      {"They have never gone there.", "gone", "go"},
      {"We\u2019ve just gone", "gone", "go"},
      {"He hasn't gone", "gone", "go"},
      {"He kept walking up and down.", "kept", "keep"},
      {"She is gone.", "gone", "gone"},
      {"The days gone by", "gone", "gone"},
      {"a promise kept", "kept", "kept"},
      {"He has, gone", "gone", "gone"},        // a comma between: another clause
      {"He has not been gone long", "gone", "gone"},
      {"gone", "gone", "gone"},
      {"He has left", "left", "left"},         // its own headword has a verb's line
  };
  for (const auto& c : cases) {
    auto entries = resolve_lemma(d.db(), c.word);
    ASSERT_TRUE(entries && entries->size() == 2) << c.word;
    const size_t at = common::char_count(std::string_view(c.text).substr(0, c.text.find(c.word)));
    order_by_use(c.text, at, *entries);
    EXPECT_EQ(entries->front().word, c.first) << c.text;
    EXPECT_EQ(entries->size(), 2u);
  }
}

TEST(EnglishLookup, GraphIdsFallBackToTheBaseWordsNode) {
  auto idea = *Database::open(":memory:");
  ASSERT_TRUE(idea->exec(
      "CREATE TABLE concepts(id TEXT, ja TEXT, reading TEXT, zh TEXT, en TEXT, pos TEXT, jlpt TEXT, cefr TEXT,"
      " category TEXT);"
      "CREATE TABLE relations(a TEXT, type TEXT, b TEXT);"
      "INSERT INTO concepts VALUES ('ja:見る', '見る', 'みる', '看', 'See', 'verb', 'N5', NULL, NULL);"
      "INSERT INTO concepts VALUES ('ja:猫', '猫', 'ねこ', '貓', 'cat', 'noun', 'N5', NULL, NULL);"));
  auto graph = engine::graph::IdeaGraph::from_connection(*idea);
  ASSERT_TRUE(graph);

  EnDict d;
  d.words({"saw", "see", "cats", "cat", "dog"});
  d.form("saw", "see");
  d.form("Cats", "cat");
  auto entries = *lookup_english_entries(d.db(), "saw");
  attach_graph_ids(entries, *graph);
  ASSERT_EQ(summary(entries), (Strings{"saw", "see<saw"}));
  EXPECT_EQ(entries[1].idea, "ja:見る");
  EXPECT_EQ(entries[0].idea, "ja:見る");  // saw has no node: it shows the node of see

  // The base word is matched ignoring ASCII case ("Cats" names "cats"); a word with no node and
  // no base stays without.
  std::vector<EnglishEntry> list(3);
  list[0].word = "cats";
  list[1].word = "cat";
  list[1].base_of = "Cats";
  list[2].word = "dog";
  attach_graph_ids(list, *graph);
  EXPECT_EQ(list[0].idea, "ja:猫");
  EXPECT_EQ(list[1].idea, "ja:猫");
  EXPECT_FALSE(list[2].idea);
}

}  // namespace
}  // namespace english_test
