// Word-graph queries: by id, by dictionary word, searches and the random word.
#include "common/text.h"
#include "idea_fixture.h"

namespace graph_test {
namespace {

using engine::graph::Concept;

TEST(IdeaQueries, GetAndFind) {
  IdeaDb d;
  d.add({.id = "a1", .ja = "上手", .reading = "じょうず", .zh = "擅長", .en = "skilful", .jlpt = "N4", .category = "c"});
  d.add({.id = "a2", .ja = "上手", .reading = "うわて", .zh = "高明", .en = "superior"});
  d.add({.id = "a3", .ja = "上手", .reading = "かみて", .zh = "上游", .en = "upstream"});
  IdeaGraph g = d.graph();

  auto c = g.get("a1");
  ASSERT_TRUE(c);
  EXPECT_EQ(*c, (Concept{"a1", "上手", "じょうず", "擅長", "skilful", "noun", "N4", std::nullopt, "c"}));
  EXPECT_FALSE(g.get("A1"));

  EXPECT_EQ(g.find("上手", "かみて"), "a3");
  EXPECT_EQ(g.find("上手", "うえて"), "a1");  // no reading matches: the first listed node
  EXPECT_FALSE(g.find("下手", "へた"));
}

TEST(IdeaQueries, FindEnglishPrefersTheBestConnectedNode) {
  IdeaDb d;
  d.add({.id = "a", .ja = "明るい", .en = "light"});
  d.add({.id = "b", .ja = "軽い", .en = " Light"});
  d.add({.id = "c", .ja = "光", .en = "light "});
  for (const char* id : {"x1", "x2", "x3", "x4", "x5"}) d.add({.id = id, .ja = id, .en = id});
  // a: 3 links, b: 3 links (2 Japanese + 1 English), c: 2 links.
  for (const char* x : {"x1", "x2", "x3"}) d.relation("a", "related", x);
  for (const char* x : {"x4", "x5"}) d.relation("b", "related", x), d.relation("c", "related", x);
  d.en_relation("light", "related", "x1", "noun", "noun");  // adds one English link to a, b and c
  IdeaGraph g = d.graph();
  EXPECT_EQ(g.find_english("  LIGHT "), "a");  // a: 4, b: 3, c: 3

  IdeaDb e;
  e.add({.id = "a", .ja = "明るい", .en = "light"});
  e.add({.id = "b", .ja = "軽い", .en = "light"});
  e.add({.id = "x", .ja = "x", .en = "x"});
  e.relation("b", "related", "x");
  IdeaGraph h = e.graph();
  EXPECT_EQ(h.find_english("light"), "b");
  EXPECT_FALSE(h.find_english("dark"));
}

TEST(IdeaQueries, ByEnglishOrdersByJlptAndSkipsEnglishOnlyNodes) {
  IdeaDb d;
  d.add({.id = "1", .ja = "難しい", .en = "hard", .jlpt = "N1"});
  d.add({.id = "2", .ja = "固い", .en = "hard"});
  d.add({.id = "3", .ja = "硬い", .en = "hard", .jlpt = "N4"});
  d.add({.id = "4", .ja = "堅い", .en = "hard", .jlpt = "N3"});
  d.en_word("Hard", "困難", "adj");
  IdeaGraph g = d.graph();
  EXPECT_EQ(ids(g.by_english(" Hard", 10)), (std::vector<std::string>{"3", "2", "4", "1"}));
  EXPECT_EQ(ids(g.by_english("hard", 2)), (std::vector<std::string>{"3", "2"}));
  EXPECT_TRUE(g.by_english("hard", 0).empty());
  EXPECT_TRUE(g.by_english("hard", 0).empty());

  // A key listed only under English-only nodes gives nothing.
  IdeaDb e;
  e.add({.id = "1", .ja = "硬い", .en = "hard"});
  e.en_word("stiff", "僵硬", "adj");
  EXPECT_TRUE(e.graph().by_english("stiff", 10).empty());
}

TEST(IdeaQueries, SearchInClassesLevelsAndModes) {
  IdeaDb d;
  d.add({.id = "01", .ja = "猫舌", .reading = "ねこじた", .zh = "怕燙", .en = "cat tongue", .jlpt = "N1"});
  d.add({.id = "02", .ja = "猫", .reading = "ねこ", .zh = "貓", .en = "Cat", .jlpt = "N1"});
  d.add({.id = "03", .ja = "子猫", .reading = "こねこ", .zh = "小貓", .en = "kitten", .jlpt = "N5"});
  d.add({.id = "04", .ja = "猫背", .reading = "ねこぜ", .zh = "駝背", .en = "stoop"});
  d.add({.id = "05", .ja = "猫車", .reading = "ねこぐるま", .zh = "手推車", .en = "barrow", .jlpt = "N4"});
  d.add({.id = "06", .ja = "猫型", .reading = "ねこがた", .zh = "貓形", .en = "catlike", .jlpt = "N2"});
  d.en_word("catnip", "貓薄荷", "noun", "C1");
  d.en_word("cattle", "牛", "noun", "A2");
  IdeaGraph g = d.graph();

  EXPECT_TRUE(g.search_in(" \t", 10, false).empty());
  EXPECT_TRUE(g.search_in("猫", 0, false).empty());
  // 猫 equals 02 (class 0); the others start with it (class 1) by level: N4, none (3), N2, N1; 子猫
  // contains it (class 2).
  EXPECT_EQ(ids(g.search_in("猫", 10, false)), (std::vector<std::string>{"02", "05", "04", "06", "01", "03"}));
  // An equal reading comes first; among the prefix hits the easiest level.
  EXPECT_EQ(ids(g.search_in("ねこ", 2, false)), (std::vector<std::string>{"02", "05"}));
  // English fields are lower-cased; Japanese mode never shows English-only nodes.
  EXPECT_EQ(ids(g.search_in(" CAT", 10, false)), (std::vector<std::string>{"02", "06", "01"}));
  // English mode: CEFR orders hits of a class (none = 3 for all concepts here; cattle A2 first).
  EXPECT_EQ(ids(g.search_in("cat", 10, true)),
            (std::vector<std::string>{"02", "en:cattle", "01", "06", "en:catnip"}));
}

TEST(IdeaQueries, SearchInMatchClassBeatsLevel) {
  IdeaDb d(false);
  d.add({.id = "1", .ja = "語", .en = "tango word", .jlpt = "N5"});
  d.add({.id = "2", .ja = "単語", .reading = "tango", .en = "vocabulary", .jlpt = "N1"});
  IdeaGraph g = d.graph();
  EXPECT_EQ(ids(g.search_in("Tango", 5, false)), (std::vector<std::string>{"2", "1"}));
}

TEST(IdeaQueries, SearchFoldsTheCaseOfEveryScript) {
  IdeaDb d(false);
  d.add({.id = "1", .ja = "ＡＢＣ順", .reading = "えーびーしーじゅん", .en = "alphabetical order"});
  d.add({.id = "2", .ja = "東京Ｔower", .reading = "とうきょうたわー", .en = "Tokyo Tower"});
  d.add({.id = "3", .ja = "ΣΟΦΙΑ", .reading = "そふぃあ", .en = "sophia"});
  IdeaGraph g = d.graph();
  // Full-width Latin and Greek capitals are lower-cased like ASCII ones, also beside kanji.
  EXPECT_EQ(ids(g.search_in("ａｂｃ順", 5, false)), (std::vector<std::string>{"1"}));
  EXPECT_EQ(ids(g.search_in("東京ｔOWER", 5, false)), (std::vector<std::string>{"2"}));
  EXPECT_EQ(ids(g.search_in("σοφια", 5, false)), (std::vector<std::string>{"3"}));
  EXPECT_EQ(ids(g.search_in("TOKYO", 5, false)), (std::vector<std::string>{"2"}));
  // Japanese and Chinese text is folded without the full Unicode case mapping, which leaves
  // U+3000..U+9FFF (punctuation, kana, ideographs) as they are.
  for (char32_t c = 0x3000; c <= 0x9FFF; ++c) {
    std::string one;
    common::append_utf8(one, c);
    ASSERT_EQ(common::to_lower(one), one) << static_cast<uint32_t>(c);
  }
}

TEST(IdeaQueries, SearchZhClasses) {
  IdeaDb d;
  d.add({.id = "1", .ja = "猫玩具", .zh = "貓咪玩具"});
  d.add({.id = "2", .ja = "猫", .zh = "貓，貓咪"});
  d.add({.id = "3", .ja = "猫ちゃん", .zh = "貓咪"});
  d.add({.id = "4", .ja = "野良猫", .zh = "流浪貓咪"});
  d.add({.id = "5", .ja = "猫ども", .zh = " 貓咪 ", .jlpt = "N5"});
  d.add({.id = "6", .ja = "猫様", .zh = "大貓 / 貓咪"});
  d.add({.id = "7", .ja = "犬", .zh = "狗"});
  d.en_word("kitty", "貓咪", "noun");
  IdeaGraph g = d.graph();
  // 3 exact; 5 (a single piece equal once trimmed; N5), 2, 6 by separators; 1 prefix; 4 contains.
  EXPECT_EQ(ids(g.search_zh(" 貓咪\n", 10)), (std::vector<std::string>{"3", "5", "2", "6", "1", "4"}));
  EXPECT_EQ(ids(g.search_zh("貓咪", 1)), (std::vector<std::string>{"3"}));
  EXPECT_TRUE(g.search_zh("  ", 10).empty());
  EXPECT_TRUE(g.search_zh("貓咪", 0).empty());
}

// A reader types Chinese as Taiwan writes it, and variant characters either way: 台灣 finds the
// graph's 臺灣, 猫 and 脚 its 貓 and 腳, with the classes of the unfolded text.
TEST(IdeaQueries, SearchZhFoldsVariantCharacters) {
  IdeaDb d;
  d.add({.id = "1", .ja = "台湾", .zh = "臺灣"});
  d.add({.id = "2", .ja = "猫", .zh = "貓"});
  d.add({.id = "3", .ja = "自転車", .zh = "腳踏車，自行車"});
  d.add({.id = "4", .ja = "子猫", .zh = "小貓"});
  d.add({.id = "5", .ja = "台所", .zh = "廚房"});
  IdeaGraph g = d.graph();
  EXPECT_EQ(ids(g.search_zh("台灣", 10)), (std::vector<std::string>{"1"}));
  EXPECT_EQ(ids(g.search_zh("臺灣", 10)), (std::vector<std::string>{"1"}));
  EXPECT_EQ(ids(g.search_zh("猫", 10)), (std::vector<std::string>{"2", "4"}));
  EXPECT_EQ(ids(g.search_zh(" 脚踏車 ", 10)), (std::vector<std::string>{"3"}));
  EXPECT_EQ(ids(g.search_zh("腳踏車", 10)), (std::vector<std::string>{"3"}));
  EXPECT_TRUE(g.search_zh("颱風", 10).empty());
}

TEST(IdeaQueries, RandomPrefersWellLinkedConcepts) {
  IdeaDb d;
  for (const char* id : {"a", "b", "c", "d", "e"}) d.add({.id = id, .ja = id, .en = id});
  d.en_word("zz", "z", "noun");
  d.relation("c", "related", "a");
  d.relation("c", "related", "b");
  d.relation("c", "related", "d");  // c has 3 links; the others at most 1
  IdeaGraph g = d.graph();
  for (uint64_t r : {0, 1, 2, 3, 4, 5, 1000003}) EXPECT_EQ(g.random_with(r)->id, "c") << r;  // wraps around
  EXPECT_EQ(g.random()->id, "c");

  IdeaDb sparse(false);
  for (const char* id : {"a", "b", "c"}) sparse.add({.id = id, .ja = id, .en = id});
  sparse.relation("a", "related", "b");
  IdeaGraph s = sparse.graph();
  EXPECT_EQ(s.random_with(7)->id, "b");  // nobody qualifies: the start concept (7 mod 3 = 1)
  EXPECT_TRUE(s.random());
}

}  // namespace
}  // namespace graph_test
