// Candidate search forms with their inflection chains and rules, and the inflection labels.
#include "engine/ja/candidates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/text.h"

namespace engine::ja {

void PrintTo(const InflectionStep& s, std::ostream* os) {
  *os << "{" << s.name;
  if (s.description) *os << ", " << *s.description;
  *os << "}";
}

namespace candidates {

void PrintTo(const Candidate& c, std::ostream* os) {
  *os << c.text << " (" << c.span << ") [";
  for (const auto& s : c.chain) PrintTo(s, os);
  *os << "] rules:";
  for (const auto& r : c.rules) *os << " " << r;
  const char* origins[] = {"analysed", "written", "corrected", "secondary", "derived"};
  *os << " " << origins[static_cast<int>(c.origin)];
}

namespace {

// A token as the examples write it: "-" is an absent base form; conjugation fields use "*".
Token tok(std::string surface, std::string pos, std::string detail, std::string ctype, std::string cform,
          std::string base, size_t start, size_t end) {
  Token t;
  t.surface = std::move(surface);
  t.pos = std::move(pos);
  t.pos_detail = std::move(detail);
  t.conjugation_type = std::move(ctype);
  t.conjugation_form = std::move(cform);
  if (base != "-") t.base = std::move(base);
  t.start = start;
  t.end = end;
  return t;
}

Candidate piece(std::string text, size_t span) { return Candidate{std::move(text), {}, {}, span, Origin::Written}; }

const InflectionStep kTe = step("て形");
const InflectionStep kProgressive = step("進行・状態", "〜ている");
const InflectionStep kPast = step("過去", "た形");
const InflectionStep kSuru = step("する", "サ変動詞");
const InflectionStep kCausativeSa = step("使役", "〜される の さ");
const InflectionStep kPassive = step("受身・可能", "一段動詞の受身と可能は同形");
const InflectionStep kPotential = step("可能", "五段動詞の可能形");

TEST(Generate, WithoutTokensGivesTheLeadingPiecesOnly) {
  EXPECT_EQ(generate(std::string_view("食べた"), {}),
            (std::vector<Candidate>{piece("食べた", 3), piece("食べ", 2), piece("食", 1)}));
  EXPECT_TRUE(generate(std::string_view(""), {}).empty());
}

TEST(Generate, LeadingPiecesStopAtTwentyFourCharacters) {
  const std::u32string text(30, U'あ');
  auto list = generate(std::u32string_view(text), {});
  ASSERT_EQ(list.size(), 24u);
  EXPECT_EQ(list.front().span, 24u);
  EXPECT_EQ(list.back().span, 1u);

  // A verb starting at character 24 yields nothing; one starting at 23 whose attached token ends
  // at 26 spans 26.
  std::u32string long_text(23, U'あ');
  long_text += U"読んだあああああ";
  const std::vector<Token> late = {tok("読ん", "動詞", "自立", "五段・マ行", "連用タ接続", "読む", 24, 26)};
  EXPECT_EQ(generate(std::u32string_view(long_text), late).size(), 24u);
  const std::vector<Token> spanning = {tok("読ん", "動詞", "自立", "五段・マ行", "連用タ接続", "読む", 23, 25),
                                       tok("だ", "助動詞", "*", "特殊・タ", "基本形", "た", 25, 26)};
  auto spanning_list = generate(std::u32string_view(long_text), spanning);
  ASSERT_EQ(spanning_list.size(), 25u);
  EXPECT_EQ(spanning_list.front().span, 26u);
  std::string expected_text;
  for (int i = 0; i < 23; ++i) expected_text += "あ";
  EXPECT_EQ(spanning_list.front().text, expected_text + "読む");
  EXPECT_EQ(spanning_list.front().chain, InflectionChain{kPast});
}

TEST(Generate, ProgressiveWithTeAndIru) {
  const std::vector<Token> tokens = {tok("食べ", "動詞", "自立", "一段", "連用形", "食べる", 0, 2),
                                     tok("て", "助詞", "接続助詞", "*", "*", "て", 2, 3),
                                     tok("いる", "動詞", "非自立", "一段", "基本形", "いる", 3, 5)};
  EXPECT_EQ(generate(std::string_view("食べている"), tokens),
            (std::vector<Candidate>{piece("食べている", 5),
                                    {"食べる", {kTe, kProgressive}, {"v1"}, 5},
                                    // べ+る could be the potential of a godan 食ぶ: tried after 食べる.
                                    {"食ぶ", {kPotential, kTe, kProgressive}, {"v5"}, 5, Origin::Secondary},
                                    piece("食べてい", 4),
                                    piece("食べて", 3),
                                    piece("食べ", 2),
                                    piece("食", 1)}));
}

TEST(Generate, PastAndConditionalOfAFiveStepVerb) {
  std::vector<Token> tokens = {tok("飲ん", "動詞", "自立", "五段・マ行", "連用タ接続", "飲む", 0, 2),
                               tok("だ", "助動詞", "*", "特殊・タ", "基本形", "た", 2, 3)};
  auto list = generate(std::string_view("飲んだ"), tokens);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[1], (Candidate{"飲む", {kPast}, {"v5"}, 3}));

  tokens[1].conjugation_form = "仮定形";
  EXPECT_EQ(generate(std::string_view("飲んだ"), tokens)[1].chain, InflectionChain{step("たら", "条件")});
}

TEST(Generate, ConditionalBaAndImperative) {
  const std::vector<Token> ba = {tok("書け", "動詞", "自立", "五段・カ行イ音便", "仮定形", "書く", 0, 2),
                                 tok("ば", "助詞", "接続助詞", "*", "*", "ば", 2, 3)};
  auto list = generate(std::string_view("書けば"), ba);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[1], (Candidate{"書く", {step("仮定", "〜ば")}, {"v5"}, 3}));

  const std::vector<Token> imperative = {tok("書け", "動詞", "自立", "五段・カ行イ音便", "命令ｅ", "書く", 0, 2)};
  list = generate(std::string_view("書け"), imperative);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1], (Candidate{"書く", {step("命令")}, {"v5"}, 2}));

  const std::vector<Token> stem = {tok("食べ", "動詞", "自立", "一段", "連用形", "食べる", 0, 2)};
  list = generate(std::string_view("食べ"), stem);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[1], (Candidate{"食べる", {step("連用形", "ます形の語幹")}, {"v1"}, 2}));
}

TEST(Generate, NounTakingSuru) {
  const std::vector<Token> tokens = {tok("勉強", "名詞", "サ変接続", "*", "*", "勉強", 0, 2),
                                     tok("し", "動詞", "自立", "サ変・スル", "連用形", "する", 2, 3),
                                     tok("た", "助動詞", "*", "特殊・タ", "基本形", "た", 3, 4)};
  EXPECT_EQ(generate(std::string_view("勉強した"), tokens),
            (std::vector<Candidate>{piece("勉強した", 4),
                                    {"勉強", {kSuru, kPast}, {"vs"}, 4},
                                    {"勉強する", {kPast}, {"vs"}, 4},
                                    piece("勉強し", 3),
                                    piece("勉強", 2),
                                    piece("勉", 1)}));
}

// A noun in kana before a form of する, whatever the analyser reads the kana and the する as: the
// whole kana before the form, searched for as a noun that takes する, with the form's steps.
// A text as the analyser reads it and a candidate that must be among those it gives.
struct Gives {
  const char* text;
  std::vector<Token> tokens;
  Candidate expected;
};

void expect_gives(const Gives& c) {
  const auto list = generate(std::string_view(c.text), c.tokens);
  EXPECT_NE(std::find(list.begin(), list.end(), c.expected), list.end()) << c.text;
}

TEST(Generate, ANounInKanaBeforeSuruIsThatNounTakingSuru) {
  const InflectionStep polite = step("丁寧");
  const Gives cases[] = {
      // せいし read as せいす's stem.
      {"さんせいします",
       {tok("さん", "名詞", "一般", "*", "*", "さん", 0, 2), tok("せいし", "動詞", "自立", "五段・サ行", "連用形", "せいす", 2, 5),
        tok("ます", "助動詞", "*", "特殊・マス", "基本形", "ます", 5, 7)},
       {"さんせい", {kSuru, polite}, {"vs"}, 7, Origin::Secondary}},
      // たくする read as a verb of its own.
      {"せんたくしない",
       {tok("せん", "名詞", "一般", "*", "*", "せん", 0, 2), tok("たくし", "動詞", "自立", "サ変・−スル", "未然形", "たくする", 2, 5),
        tok("ない", "助動詞", "*", "特殊・ナイ", "基本形", "ない", 5, 7)},
       {"せんたく", {kSuru, step("否定")}, {"vs"}, 7, Origin::Secondary}},
      // する itself after kana the analyser reads as other words (り + よう).
      {"りようした",
       {tok("り", "助動詞", "*", "文語・リ", "基本形", "り", 0, 1), tok("よう", "名詞", "非自立", "*", "*", "よう", 1, 3),
        tok("し", "動詞", "自立", "サ変・スル", "連用形", "する", 3, 4), tok("た", "助動詞", "*", "特殊・タ", "基本形", "た", 4, 5)},
       {"りよう", {kSuru, kPast}, {"vs"}, 5, Origin::Secondary}},
  };
  for (const Gives& c : cases) expect_gives(c);
  // No noun of one kana (だします: だ is no noun), nor after kanji (the analyser's own reading), nor
  // before the plain form as written (けがする: the dictionary's words spelt so).
  for (const auto& [text, tokens] :
       {std::pair{"だします", std::vector<Token>{tok("だし", "動詞", "自立", "五段・サ行", "連用形", "だす", 0, 2),
                                                  tok("ます", "助動詞", "*", "特殊・マス", "基本形", "ます", 2, 4)}},
        std::pair{"けがする", std::vector<Token>{tok("けが", "名詞", "一般", "*", "*", "けが", 0, 2),
                                                 tok("する", "動詞", "自立", "サ変・スル", "基本形", "する", 2, 4)}},
        std::pair{"賛せいします", std::vector<Token>{tok("賛", "名詞", "一般", "*", "*", "賛", 0, 1),
                                                     tok("せいし", "動詞", "自立", "五段・サ行", "連用形", "せいす", 1, 4),
                                                     tok("ます", "助動詞", "*", "特殊・マス", "基本形", "ます", 4, 6)}}}) {
    const auto list = generate(std::string_view(text), tokens);
    EXPECT_TRUE(std::none_of(list.begin(), list.end(), [](const Candidate& x) { return x.rules == std::vector<std::string>{"vs"}; }))
        << text;
  }
}

// A verb of one kanji and する in the forms IPADIC gives to a godan verb in す or to the kanji's
// noun and する: the する verb is searched for as a derived word; where the text is the stem and し
// alone, its leading piece loses the rank of the text as written.
TEST(Generate, OneKanjiSuruVerbsThatIPADICReadsAsAnotherWord) {
  const InflectionStep kStem = step("連用形", "ます形の語幹");
  const struct {
    const char* text;
    std::vector<Token> tokens;
    std::vector<Candidate> wanted;  // all in the list
  } cases[] = {
      {"反した",
       {tok("反し", "動詞", "自立", "五段・サ行", "連用形", "反す", 0, 2),
        tok("た", "助動詞", "*", "特殊・タ", "基本形", "た", 2, 3)},
       {piece("反した", 3), {"反す", {kPast}, {"v5"}, 3}, {"反する", {kPast}, {"vs"}, 3, Origin::Derived},
        piece("反し", 2)}},
      {"反される",
       {tok("反さ", "動詞", "自立", "五段・サ行", "未然形", "反す", 0, 2),
        tok("れる", "動詞", "接尾", "一段", "基本形", "れる", 2, 4)},
       {{"反す", {kPassive}, {"v5"}, 4}, {"反する", {kPassive}, {"vs"}, 4, Origin::Derived}}},
      // 対しない: the noun 対 and する.
      {"対しない",
       {tok("対", "名詞", "接続詞的", "*", "*", "対", 0, 1),
        tok("し", "動詞", "自立", "サ変・スル", "未然形", "する", 1, 2),
        tok("ない", "助動詞", "*", "特殊・ナイ", "基本形", "ない", 2, 4)},
       {{"対する", {step("否定")}, {"vs"}, 4, Origin::Derived}}},
      // The stem and し alone, read as the godan verb or as the する verb: the noun spelt 反し is
      // no longer the text as written.
      {"反し",
       {tok("反し", "動詞", "自立", "五段・サ行", "連用形", "反す", 0, 2)},
       {{"反し", {}, {}, 2, Origin::Derived}, {"反す", {kStem}, {"v5"}, 2}, {"反する", {kStem}, {"vs"}, 2, Origin::Derived}}},
      {"反し",
       {tok("反し", "動詞", "自立", "サ変・−スル", "未然形", "反する", 0, 2)},
       {{"反し", {}, {}, 2, Origin::Derived}, {"反する", {}, {"vs"}, 2}}},
      // Read as a noun at the end of the text: the godan verb too (消し: 消す, not 消する).
      {"配し",
       {tok("配し", "名詞", "サ変接続", "*", "*", "配し", 0, 2)},
       {{"配し", {}, {}, 2, Origin::Derived}, {"配す", {kStem}, {"v5"}, 2, Origin::Analysed},
        {"配する", {kStem}, {"vs"}, 2, Origin::Derived}}},
  };
  for (const auto& c : cases) {
    const auto list = generate(std::string_view(c.text), c.tokens);
    for (const Candidate& w : c.wanted) {
      EXPECT_NE(std::find(list.begin(), list.end(), w), list.end())
          << c.text << ": " << testing::PrintToString(w) << " not in " << testing::PrintToString(list);
    }
  }

  // Not a form of a する verb: the godan verb's own negative (反さない), a stem of two characters
  // (冷やし), a noun of two kanji (対処, which the noun taking する covers), a noun in し before a
  // particle (察しが); the leading pieces keep their rank.
  const struct {
    const char* text;
    std::vector<Token> tokens;
  } others[] = {
      {"反さない",
       {tok("反さ", "動詞", "自立", "五段・サ行", "未然形", "反す", 0, 2),
        tok("ない", "助動詞", "*", "特殊・ナイ", "基本形", "ない", 2, 4)}},
      {"冷やした",
       {tok("冷やし", "動詞", "自立", "五段・サ行", "連用形", "冷やす", 0, 3),
        tok("た", "助動詞", "*", "特殊・タ", "基本形", "た", 3, 4)}},
      {"対処した",
       {tok("対処", "名詞", "サ変接続", "*", "*", "対処", 0, 2),
        tok("し", "動詞", "自立", "サ変・スル", "連用形", "する", 2, 3),
        tok("た", "助動詞", "*", "特殊・タ", "基本形", "た", 3, 4)}},
      {"察しが",
       {tok("察し", "名詞", "サ変接続", "*", "*", "察し", 0, 2), tok("が", "助詞", "格助詞", "*", "*", "が", 2, 3)}},
  };
  for (const auto& c : others) {
    for (const Candidate& got : generate(std::string_view(c.text), c.tokens)) {
      EXPECT_FALSE(got.text.ends_with("する") && got.text != "対処する") << c.text << ": " << testing::PrintToString(got);
      if (got.chain.empty() && got.rules.empty()) {
        EXPECT_EQ(got.origin, Origin::Written) << c.text << ": " << got.text;
      }
    }
  }
}

TEST(Generate, CausativePassiveWithTheSaOfSareru) {
  const std::vector<Token> tokens = {tok("読ま", "動詞", "自立", "五段・マ行", "未然形", "読む", 0, 2),
                                     tok("さ", "動詞", "自立", "サ変・スル", "未然レル接続", "する", 2, 3),
                                     tok("れる", "動詞", "接尾", "一段", "基本形", "れる", 3, 5)};
  EXPECT_EQ(generate(std::string_view("読まされる"), tokens),
            (std::vector<Candidate>{piece("読まされる", 5),
                                    {"読む", {kCausativeSa, kPassive}, {"v5"}, 5},
                                    // The さ is part of 読む's inflection: a word derived from it.
                                    {"読まする", {kPassive}, {"vs"}, 5, Origin::Derived},
                                    piece("読まされ", 4),
                                    piece("読まさ", 3),
                                    piece("読ま", 2),
                                    piece("読", 1)}));
}

TEST(Generate, UnknownNounWithAFiveStepEndingIsLookedUpAsARuVerb) {
  const std::vector<Token> tokens = {tok("ググ", "名詞", "一般", "*", "*", "-", 0, 2),
                                     tok("っ", "動詞", "自立", "五段・ラ行", "連用タ接続", "る", 2, 3),
                                     tok("た", "助動詞", "*", "特殊・タ", "基本形", "た", 3, 4)};
  EXPECT_EQ(generate(std::string_view("ググった"), tokens),
            (std::vector<Candidate>{piece("ググった", 4),
                                    {"ググる", {kPast}, {"v5"}, 4},
                                    piece("ググっ", 3),
                                    piece("ググ", 2),
                                    piece("グ", 1)}));

  // Alone, the stem step (連用形) is left out of the ru-verb form; the dictionary form made after
  // it has the same text and span and is dropped with its chain.
  const std::vector<Token> stem = {tok("ググ", "名詞", "一般", "*", "*", "-", 0, 2),
                                   tok("り", "動詞", "自立", "五段・ラ行", "連用形", "る", 2, 3)};
  EXPECT_EQ(generate(std::string_view("ググり"), stem),
            (std::vector<Candidate>{piece("ググり", 3), {"ググる", {}, {"v5"}, 3}, piece("ググ", 2), piece("グ", 1)}));

  // Not adjacent to the noun, or after a noun with a base form: no ru-verb form.
  const std::vector<Token> apart = {tok("ググ", "名詞", "一般", "*", "*", "-", 0, 2),
                                    tok("り", "動詞", "自立", "五段・ラ行", "連用形", "る", 3, 4)};
  EXPECT_EQ(generate(std::string_view("ググ り"), apart)[1], (Candidate{"ググ る", {step("連用形", "ます形の語幹")}, {"v5"}, 4}));
}

TEST(Generate, WordsBeforeTheVerbArePartOfItsDictionaryForm) {
  const std::vector<Token> tokens = {tok("気", "名詞", "一般", "*", "*", "気", 0, 1),
                                     tok("に", "助詞", "格助詞", "*", "*", "に", 1, 2),
                                     tok("入っ", "動詞", "自立", "五段・ラ行", "連用タ接続", "入る", 2, 4),
                                     tok("た", "助動詞", "*", "特殊・タ", "基本形", "た", 4, 5)};
  auto list = generate(std::string_view("気に入った"), tokens);
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[1], (Candidate{"気に入る", {kPast}, {"v5"}, 5}));
}

TEST(Generate, AdjectivesAndTheRuleOfEachConjugationType) {
  const std::vector<Token> tokens = {tok("高かっ", "形容詞", "自立", "形容詞・アウオ段", "連用タ接続", "高い", 0, 3),
                                     tok("た", "助動詞", "*", "特殊・タ", "基本形", "た", 3, 4)};
  auto list = generate(std::string_view("高かった"), tokens);
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[1], (Candidate{"高い", {kPast}, {"adj-i"}, 4}));

  const struct {
    std::string type;
    std::vector<std::string> rules;
  } rules[] = {{"一段", {"v1"}},        {"一段・クレル", {"v1"}},       {"五段・カ行イ音便", {"v5"}},
               {"サ変・スル", {"vs"}},  {"サ変・−ズル", {"vs"}},       {"カ変・来ル", {"vk"}},
               {"形容詞・イ段", {"adj-i"}}, {"特殊・タ", {}},           {"*", {}},
               {"", {}}};
  for (const auto& r : rules) EXPECT_EQ(rules_for_conjugation(r.type), r.rules) << r.type;
}

TEST(Generate, NonInflectingAndStarTokensGiveNoDictionaryForm) {
  // A verb in its dictionary form with nothing attached, a verb without base form, a noun.
  const std::vector<Token> tokens = {tok("本", "名詞", "一般", "*", "*", "本", 0, 1),
                                     tok("読む", "動詞", "自立", "五段・マ行", "基本形", "読む", 1, 3),
                                     tok("ヨム", "動詞", "自立", "五段・マ行", "連用形", "-", 3, 5),
                                     tok("", "", "", "", "", "-", 5, 5)};
  EXPECT_EQ(generate(std::string_view("本読むヨム"), tokens).size(), 5u);
}

// A stem that needs something after it, with nothing after it, is no form of its verb (IPADIC's
// reading of words in kana: やま as 止む, ふとん as 太る, こん of こんや as 込む); the stems of an
// ichidan verb and of する have the shape of their 連用形 and are read so.
TEST(Generate, StemsThatEndNoWordGiveNoDictionaryForm) {
  const struct {
    const char* text;
    Token token;
    bool dictionary_form;
  } cases[] = {
      {"やま", tok("やま", "動詞", "自立", "五段・マ行", "未然形", "やむ", 0, 2), false},
      {"ふとん", tok("ふとん", "動詞", "自立", "五段・ラ行", "未然特殊", "ふとる", 0, 3), false},
      {"こん", tok("こん", "動詞", "自立", "五段・マ行", "連用タ接続", "こむ", 0, 2), false},
      {"こ", tok("こ", "動詞", "自立", "カ変・クル", "未然形", "くる", 0, 1), false},
      {"しみ", tok("しみ", "動詞", "自立", "一段", "未然形", "しみる", 0, 2), true},
      {"やみ", tok("やみ", "動詞", "自立", "五段・マ行", "連用形", "やむ", 0, 2), true},
  };
  for (const auto& c : cases) {
    const auto list = generate(std::string_view(c.text), std::vector<Token>{c.token});
    const bool found = std::any_of(list.begin(), list.end(), [&](const Candidate& x) { return x.text == *c.token.base; });
    EXPECT_EQ(found, c.dictionary_form) << c.text;
  }
}

// A verb form in kana is every verb that spells it so, whatever the analyser reads the kana as:
// the godan classes sharing a sound change, 行く for いっ, the ichidan verb, 来る and する, each with
// its chain (secondary readings, searched only in their class).
TEST(Generate, AKanaVerbFormIsEveryVerbThatSpellsItSo) {
  const InflectionChain past{kPast}, te{kTe};
  const struct {
    const char* text;
    InflectionChain chain;
    std::vector<std::pair<std::string, std::string>> verbs;  // (dictionary form, rule class)
  } cases[] = {
      {"よんだ", past, {{"よぬ", "v5"}, {"よぶ", "v5"}, {"よむ", "v5"}}},
      {"かった", past, {{"かう", "v5"}, {"かつ", "v5"}, {"かる", "v5"}}},
      {"いった", past, {{"いう", "v5"}, {"いつ", "v5"}, {"いる", "v5"}, {"いく", "v5"}}},
      {"かいた", past, {{"かく", "v5"}, {"かいる", "v1"}}},
      {"およいで", te, {{"およぐ", "v5"}}},
      {"はなした", past, {{"はなす", "v5"}, {"はなしる", "v1"}}},
      {"きた", past, {{"きる", "v1"}, {"くる", "vk"}}},
      {"ねた", past, {{"ねる", "v1"}}},
      {"した", past, {{"す", "v5"}, {"しる", "v1"}, {"する", "vs"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::u32string chars = common::to_u32(c.text);
    std::vector<Candidate> expected;
    for (const auto& [verb, rule] : c.verbs) expected.push_back({verb, c.chain, {rule}, chars.size(), Origin::Secondary});
    std::vector<Candidate> found;
    for (const Candidate& x : generate(std::u32string_view(chars), {})) {
      if (x.origin == Origin::Secondary) found.push_back(x);
    }
    EXPECT_EQ(found, expected);
  }
  // Not after kanji (読んだ is the analyser's), nor a stem the voiced ending does not follow (かっだ).
  for (const char* text : {"読んだ", "かっだ"}) {
    const auto list = generate(std::string_view(text), {});
    EXPECT_TRUE(std::none_of(list.begin(), list.end(), [](const Candidate& x) { return x.origin == Origin::Secondary; }))
        << text;
  }

  // What the analyser attaches after the ending joins the chain (ないている: 泣く, not ない + て).
  const std::vector<Token> crying = {tok("ない", "形容詞", "自立", "形容詞・アウオ段", "連用テ接続", "ない", 0, 2),
                                     tok("て", "助詞", "接続助詞", "*", "*", "て", 2, 3),
                                     tok("いる", "動詞", "非自立", "一段", "基本形", "いる", 3, 5)};
  const auto list = generate(std::string_view("ないている"), crying);
  EXPECT_NE(std::find(list.begin(), list.end(), Candidate{"なく", {kTe, kProgressive}, {"v5"}, 5, Origin::Secondary}),
            list.end());

  // The analyser's adjective in its plain form before て is no form of it (ない + て: ない's て form
  // is なくて), the verb is.
  const std::vector<Token> plain = {tok("ない", "形容詞", "自立", "形容詞・アウオ段", "基本形", "ない", 0, 2),
                                    tok("て", "助詞", "接続助詞", "*", "*", "て", 2, 3),
                                    tok("いる", "動詞", "非自立", "一段", "基本形", "いる", 3, 5)};
  const auto weeping = generate(std::string_view("ないている"), plain);
  EXPECT_TRUE(std::none_of(weeping.begin(), weeping.end(), [](const Candidate& x) { return x.text == "ない" && !x.chain.empty(); }));
  EXPECT_NE(std::find(weeping.begin(), weeping.end(), Candidate{"なく", {kTe, kProgressive}, {"v5"}, 5, Origin::Secondary}),
            weeping.end());

  // Where the analyser reads the stem as a verb whose past is voiced otherwise (ぬい + だ as 抜く),
  // that verb is no reading: the verbs the ending spells are (脱ぐ).
  const std::vector<Token> undressed = {tok("ぬい", "動詞", "自立", "五段・カ行イ音便", "連用タ接続", "ぬく", 0, 2),
                                        tok("だ", "助動詞", "*", "特殊・タ", "基本形", "た", 2, 3)};
  const auto read = generate(std::string_view("ぬいだ"), undressed);
  EXPECT_TRUE(std::none_of(read.begin(), read.end(), [](const Candidate& x) { return x.text == "ぬく"; }));
  EXPECT_NE(std::find(read.begin(), read.end(), Candidate{"ぬぐ", {kPast}, {"v5"}, 3, Origin::Secondary}), read.end());

  // A stem before ない that the analyser reads as an adjective is each verb of that 未然形, with the
  // negative and the adjective's steps (はかなかった: 履く too; こなくて: 来る); not after a particle
  // (しか + ない).
  const InflectionStep negative = step("否定");
  const Gives negatives[] = {
      {"はかなかった",
       {tok("はかなかっ", "形容詞", "自立", "形容詞・アウオ段", "連用タ接続", "はかない", 0, 5),
        tok("た", "助動詞", "*", "特殊・タ", "基本形", "た", 5, 6)},
       {"はく", {negative, kPast}, {"v5"}, 6, Origin::Secondary}},
      {"こなくて",
       {tok("こ", "名詞", "一般", "*", "*", "こ", 0, 1), tok("なく", "形容詞", "自立", "形容詞・アウオ段", "連用テ接続", "ない", 1, 3),
        tok("て", "助詞", "接続助詞", "*", "*", "て", 3, 4)},
       {"くる", {negative, kTe}, {"vk"}, 4, Origin::Secondary}},
      {"あわない",
       {tok("あわ", "名詞", "一般", "*", "*", "あわ", 0, 2), tok("ない", "形容詞", "自立", "形容詞・アウオ段", "基本形", "ない", 2, 4)},
       {"あう", {negative}, {"v5"}, 4, Origin::Secondary}},
  };
  for (const Gives& c : negatives) expect_gives(c);
  const std::vector<Token> only = {tok("しか", "助詞", "係助詞", "*", "*", "しか", 0, 2),
                                   tok("ない", "形容詞", "自立", "形容詞・アウオ段", "基本形", "ない", 2, 4)};
  const auto particle = generate(std::string_view("しかない"), only);
  EXPECT_TRUE(std::none_of(particle.begin(), particle.end(), [](const Candidate& x) { return x.text == "しく"; }));

  // The analyser's verb in its 連用形 is each verb of that form (おきます: 起きる and 置く).
  const std::vector<Token> rising = {tok("おき", "動詞", "自立", "一段", "連用形", "おきる", 0, 2),
                                     tok("ます", "助動詞", "*", "特殊・マス", "基本形", "ます", 2, 4)};
  const auto forms = generate(std::string_view("おきます"), rising);
  const auto own = std::find_if(forms.begin(), forms.end(), [](const Candidate& x) { return x.text == "おきる"; });
  ASSERT_NE(own, forms.end());
  EXPECT_NE(std::find(forms.begin(), forms.end(), Candidate{"おく", own->chain, {"v5"}, 4, Origin::Secondary}),
            forms.end());
}

TEST(ConjugationStep, FollowsTheConjugationForm) {
  const Token ba = tok("ば", "助詞", "接続助詞", "*", "*", "ば", 0, 1);
  const Token te = tok("て", "助詞", "接続助詞", "*", "*", "て", 0, 1);
  EXPECT_EQ(conjugation_step("命令ｒｏ", nullptr), step("命令"));
  EXPECT_EQ(conjugation_step("命令ｅ", &te), step("命令"));
  EXPECT_EQ(conjugation_step("仮定形", &ba), std::nullopt);
  EXPECT_EQ(conjugation_step("仮定形", &te), step("仮定"));
  EXPECT_EQ(conjugation_step("仮定縮約１", nullptr), step("仮定"));
  EXPECT_EQ(conjugation_step("仮定縮約２", nullptr), step("仮定"));
  EXPECT_EQ(conjugation_step("連用形", nullptr), step("連用形", "ます形の語幹"));
  EXPECT_EQ(conjugation_step("連用テ接続", &te), std::nullopt);
  EXPECT_EQ(conjugation_step("基本形", nullptr), std::nullopt);
  EXPECT_EQ(conjugation_step("*", nullptr), std::nullopt);
  EXPECT_EQ(conjugation_step("", nullptr), std::nullopt);
}

TEST(Attaches, DecidesWhatBelongsToTheInflection) {
  const Token verb_mizen = tok("読ま", "動詞", "自立", "五段・マ行", "未然形", "読む", 0, 2);
  const Token verb_renyo = tok("読み", "動詞", "自立", "五段・マ行", "連用形", "読む", 0, 2);
  const Token noun = tok("本", "名詞", "一般", "*", "*", "本", 0, 1);
  const Token sa = tok("さ", "動詞", "自立", "サ変・スル", "未然レル接続", "する", 2, 3);
  const struct {
    const char* what;
    const Token& previous;
    Token token;
    bool expected;
  } cases[] = {
      {"auxiliary", noun, tok("だ", "助動詞", "*", "特殊・ダ", "基本形", "だ", 1, 2), true},
      {"verb suffix", verb_mizen, tok("れる", "動詞", "接尾", "一段", "基本形", "れる", 2, 4), true},
      {"non-independent verb", verb_renyo, tok("いる", "動詞", "非自立", "一段", "基本形", "いる", 2, 4), true},
      {"independent verb", verb_renyo, tok("読む", "動詞", "自立", "五段・マ行", "基本形", "読む", 2, 4), false},
      {"さ after a verb stem", verb_mizen, sa, true},
      {"さ after a noun", noun, sa, false},
      {"さ after a continuative", verb_renyo, sa, false},
      {"さ with another form", verb_mizen, tok("し", "動詞", "自立", "サ変・スル", "連用形", "する", 2, 3), false},
      // がる follows an adjective's stem, never a verb's (お + さ + がり is no 押す).
      {"がる after an adjective stem", tok("寒", "形容詞", "自立", "形容詞・アウオ段", "ガル接続", "寒い", 0, 1),
       tok("がる", "動詞", "接尾", "五段・ラ行", "基本形", "がる", 1, 3), true},
      {"がる after a verb stem", tok("おさ", "動詞", "自立", "五段・サ行", "未然形", "おす", 0, 2),
       tok("がり", "動詞", "接尾", "五段・ラ行", "連用形", "がる", 2, 4), false},
      {"non-independent adjective", verb_renyo, tok("やすい", "形容詞", "非自立", "形容詞・アウオ段", "基本形", "やすい", 2, 5), true},
      {"independent adjective", verb_renyo, tok("ない", "形容詞", "自立", "形容詞・アウオ段", "基本形", "ない", 2, 4), false},
      {"て", verb_renyo, tok("て", "助詞", "接続助詞", "*", "*", "て", 2, 3), true},
      {"ながら", verb_renyo, tok("ながら", "助詞", "接続助詞", "*", "*", "ながら", 2, 5), true},
      {"ちゃ", verb_renyo, tok("ちゃ", "助詞", "接続助詞", "*", "*", "ちゃ", 2, 4), true},
      {"が as 接続助詞", verb_renyo, tok("が", "助詞", "接続助詞", "*", "*", "が", 2, 3), false},
      {"が as 格助詞", verb_renyo, tok("が", "助詞", "格助詞", "一般", "*", "が", 2, 3), false},
      {"たり as 並立助詞", verb_renyo, tok("たり", "助詞", "並立助詞", "*", "*", "たり", 2, 4), true},
      {"や as 並立助詞", verb_renyo, tok("や", "助詞", "並立助詞", "*", "*", "や", 2, 3), false},
      {"よ", verb_renyo, tok("よ", "助詞", "終助詞", "*", "*", "よ", 2, 3), false},
      {"noun", verb_renyo, noun, false},
      {"no features", verb_renyo, tok("x", "", "", "", "", "-", 2, 3), false},
      // Nothing follows an auxiliary that does not inflect: おか + まい + なく is no word.
      {"ない after まい", tok("まい", "助動詞", "*", "不変化型", "基本形", "まい", 2, 4),
       tok("なく", "助動詞", "*", "特殊・ナイ", "連用テ接続", "ない", 4, 6), false},
      {"particle after う", tok("う", "助動詞", "*", "不変化型", "基本形", "う", 2, 3),
       tok("て", "助詞", "接続助詞", "*", "*", "て", 3, 4), false},
      // The auxiliaries of the classical language that have no label (ゆう + き, い + じ, し + つ);
      // べし, labelled, still belongs to the word.
      {"き", verb_renyo, tok("き", "助動詞", "*", "文語・キ", "基本形", "き", 2, 3), false},
      {"つ", verb_renyo, tok("つ", "助動詞", "*", "下二・タ行", "基本形", "つ", 2, 3), false},
      {"じ", verb_mizen, tok("じ", "助動詞", "*", "不変化型", "基本形", "じ", 2, 3), false},
      {"べき", verb_renyo, tok("べき", "助動詞", "*", "文語・ベシ", "体言接続", "べし", 2, 4), true},
      // The stem of a past or て form takes た and だ alone among the auxiliaries (こん + や).
      {"た after a past stem", tok("読ん", "動詞", "自立", "五段・マ行", "連用タ接続", "読む", 0, 2),
       tok("だ", "助動詞", "*", "特殊・タ", "基本形", "た", 2, 3), true},
      {"や after a past stem", tok("こん", "動詞", "自立", "五段・マ行", "連用タ接続", "こむ", 0, 2),
       tok("や", "助動詞", "*", "特殊・ヤ", "基本形", "や", 2, 3), false},
      // The past and て endings are voiced after the sound changes of ぐ, ぬ, ぶ and む alone, and
      // unvoiced after every other form: ぬいだ is no form of 抜く (its past is ぬいた).
      {"だ after a く stem", tok("ぬい", "動詞", "自立", "五段・カ行イ音便", "連用タ接続", "ぬく", 0, 2),
       tok("だ", "助動詞", "*", "特殊・タ", "基本形", "た", 2, 3), false},
      {"で after a く stem", tok("かい", "動詞", "自立", "五段・カ行イ音便", "連用タ接続", "かく", 0, 2),
       tok("で", "助詞", "接続助詞", "*", "*", "で", 2, 3), false},
      {"た after a く stem", tok("ぬい", "動詞", "自立", "五段・カ行イ音便", "連用タ接続", "ぬく", 0, 2),
       tok("た", "助動詞", "*", "特殊・タ", "基本形", "た", 2, 3), true},
      {"た after a ぐ stem", tok("ぬい", "動詞", "自立", "五段・ガ行", "連用タ接続", "ぬぐ", 0, 2),
       tok("た", "助動詞", "*", "特殊・タ", "基本形", "た", 2, 3), false},
      {"だら after a ぐ stem", tok("ぬい", "動詞", "自立", "五段・ガ行", "連用タ接続", "ぬぐ", 0, 2),
       tok("だら", "助動詞", "*", "特殊・タ", "仮定形", "た", 2, 4), true},
      {"て after an ん stem", tok("よん", "動詞", "自立", "五段・マ行", "連用タ接続", "よむ", 0, 2),
       tok("て", "助詞", "接続助詞", "*", "*", "て", 2, 3), false},
      {"たり after an ん stem", tok("とん", "動詞", "自立", "五段・バ行", "連用タ接続", "とぶ", 0, 2),
       tok("たり", "助詞", "並立助詞", "*", "*", "たり", 2, 4), false},
      {"じゃ after an ん stem", tok("しん", "動詞", "自立", "五段・ナ行", "連用タ接続", "しぬ", 0, 2),
       tok("じゃ", "助詞", "接続助詞", "*", "*", "じゃ", 2, 4), true},
      {"で after an っ stem", tok("かっ", "動詞", "自立", "五段・ワ行促音便", "連用タ接続", "かう", 0, 2),
       tok("で", "助詞", "接続助詞", "*", "*", "で", 2, 3), false},
      {"だ after 行く's っ", tok("いっ", "動詞", "自立", "五段・カ行促音便", "連用タ接続", "いく", 0, 2),
       tok("だ", "助動詞", "*", "特殊・タ", "基本形", "た", 2, 3), false},
      {"だ after a continuative", tok("はなし", "動詞", "自立", "五段・サ行", "連用形", "はなす", 0, 3),
       tok("だ", "助動詞", "*", "特殊・タ", "基本形", "た", 3, 4), false},
      {"で after an ichidan continuative", tok("ね", "動詞", "自立", "一段", "連用形", "ねる", 0, 1),
       tok("で", "助詞", "接続助詞", "*", "*", "で", 1, 2), false},
      {"だ after an adjective", tok("よかっ", "形容詞", "自立", "形容詞・アウオ段", "連用タ接続", "よい", 0, 3),
       tok("だ", "助動詞", "*", "特殊・タ", "基本形", "た", 3, 4), false},
      // A conditional form takes ば alone (しゃ + たく of しゃたく is no word).
      {"ば after a conditional", tok("書け", "動詞", "自立", "五段・カ行イ音便", "仮定形", "書く", 0, 2),
       tok("ば", "助詞", "接続助詞", "*", "*", "ば", 2, 3), true},
      {"たく after a conditional", tok("しゃ", "動詞", "接尾", "五段・サ行", "仮定縮約１", "す", 0, 2),
       tok("たく", "助動詞", "*", "特殊・タイ", "連用テ接続", "たい", 2, 4), false},
  };
  for (const auto& c : cases) EXPECT_EQ(attaches(c.previous, c.token), c.expected) << c.what;
}

TEST(AttachedSteps, LabelsEveryTableRow) {
  using Steps = std::vector<InflectionStep>;
  const struct {
    Token token;
    Steps expected;
  } cases[] = {
      // Verbs, by base form.
      {tok("れ", "動詞", "接尾", "一段", "連用形", "れる", 0, 1), {kPassive}},
      {tok("られ", "動詞", "接尾", "一段", "未然形", "られる", 0, 2), {kPassive}},
      {tok("させろ", "動詞", "接尾", "一段", "命令ｒｏ", "させる", 0, 3), {step("使役")}},
      {tok("しめ", "動詞", "接尾", "一段", "連用形", "しめる", 0, 2), {step("使役")}},
      {tok("さ", "動詞", "自立", "サ変・スル", "未然レル接続", "する", 0, 1), {kCausativeSa}},
      {tok("し", "動詞", "非自立", "サ変・スル", "連用形", "する", 0, 1), {step("する")}},
      {tok("て", "動詞", "非自立", "一段", "基本形", "てる", 0, 1), {kProgressive}},
      {tok("おり", "動詞", "非自立", "五段・ラ行", "連用形", "おる", 0, 2), {kProgressive}},
      {tok("ある", "動詞", "非自立", "五段・ラ行", "基本形", "ある", 0, 2), {step("状態", "〜てある")}},
      {tok("とく", "動詞", "非自立", "五段・カ行イ音便", "基本形", "とく", 0, 2), {step("準備", "〜ておく")}},
      {tok("ちゃっ", "動詞", "非自立", "五段・ワ行促音便", "連用タ接続", "ちゃう", 0, 3), {step("完了", "〜てしまう")}},
      {tok("じまう", "動詞", "非自立", "五段・ワ行促音便", "基本形", "じまう", 0, 3), {step("完了", "〜てしまう")}},
      {tok("み", "動詞", "非自立", "一段", "連用形", "みる", 0, 1), {step("試行", "〜てみる")}},
      {tok("き", "動詞", "非自立", "カ変・来ル", "連用形", "くる", 0, 1), {step("方向", "〜てくる／〜ていく")}},
      {tok("行く", "動詞", "非自立", "五段・カ行促音便", "基本形", "行く", 0, 2), {step("方向", "〜てくる／〜ていく")}},
      {tok("くれ", "動詞", "非自立", "一段・クレル", "連用形", "くれる", 0, 2),
       {step("授受", "〜てもらう／〜てくれる／〜てあげる")}},
      {tok("さしあげる", "動詞", "非自立", "一段", "基本形", "さしあげる", 0, 5),
       {step("授受", "〜てもらう／〜てくれる／〜てあげる")}},
      {tok("もらえ", "動詞", "非自立", "一段", "連用形", "もらえる", 0, 3), {step("授受・可能", "〜てもらえる")}},
      {tok("得る", "動詞", "非自立", "一段・得ル", "基本形", "得る", 0, 2), {step("可能", "〜得る")}},
      {tok("いけ", "動詞", "非自立", "一段", "未然形", "いける", 0, 2), {step("義務", "〜なければいけない")}},
      {tok("続け", "動詞", "非自立", "一段", "連用形", "続ける", 0, 2), {step("継続", "〜続ける")}},
      {tok("出し", "動詞", "非自立", "五段・サ行", "連用形", "出す", 0, 2), {step("開始", "〜始める／〜出す")}},
      {tok("過ぎる", "動詞", "非自立", "一段", "基本形", "過ぎる", 0, 3), {step("過度", "〜すぎる")}},
      {tok("やがる", "動詞", "接尾", "五段・ラ行", "基本形", "やがる", 0, 3), {step("軽蔑", "〜やがる")}},
      {tok("なさい", "動詞", "非自立", "五段・ラ行特殊", "命令ｉ", "なさる", 0, 3), {step("なさる")}},
      {tok("すぎ", "動詞", "非自立", "一段", "連用形", "-", 0, 2), {step("すぎ")}},  // surface without a base
      // Auxiliary verbs.
      {tok("た", "助動詞", "*", "特殊・タ", "基本形", "た", 0, 1), {kPast}},
      {tok("だ", "助動詞", "*", "特殊・タ", "基本形", "だ", 0, 1), {kPast}},
      {tok("たら", "助動詞", "*", "特殊・タ", "仮定形", "た", 0, 2), {step("たら", "条件")}},
      {tok("なら", "助動詞", "*", "特殊・ダ", "仮定形", "だ", 0, 2), {step("たら", "条件")}},
      {tok("なけれ", "助動詞", "*", "特殊・ナイ", "仮定形", "ない", 0, 3), {step("否定")}},
      {tok("なきゃ", "助動詞", "*", "特殊・ナイ", "仮定縮約１", "ない", 0, 3), {step("否定"), step("仮定")}},
      {tok("ん", "助動詞", "*", "不変化型", "基本形", "ん", 0, 1), {step("否定")}},
      {tok("ず", "助動詞", "*", "特殊・ヌ", "連用ニ接続", "ぬ", 0, 1), {step("否定")}},
      {tok("よう", "助動詞", "*", "不変化型", "基本形", "よう", 0, 2), {step("意向", "〜う／〜よう")}},
      {tok("まし", "助動詞", "*", "特殊・マス", "連用形", "ます", 0, 2), {step("丁寧")}},
      {tok("たかっ", "助動詞", "*", "特殊・タイ", "連用タ接続", "たい", 0, 3), {step("願望", "〜たい")}},
      {tok("まい", "助動詞", "*", "不変化型", "基本形", "まい", 0, 2), {step("否定推量", "〜まい")}},
      {tok("べき", "助動詞", "*", "文語・ベシ", "体言接続", "べし", 0, 2), {step("当然", "〜べき")}},
      {tok("らしい", "助動詞", "*", "形容詞・イ段", "基本形", "らしい", 0, 3), {step("推量", "〜らしい")}},
      {tok("たる", "助動詞", "*", "文語・ナリ", "体言接続", "たり", 0, 2), {step("断定")}},
      {tok("そう", "助動詞", "*", "特殊・ダ", "語幹", "そうだ", 0, 2), {step("そうだ")}},
      // Adjectives.
      {tok("なかっ", "形容詞", "非自立", "形容詞・アウオ段", "仮定縮約１", "ない", 0, 3), {step("否定")}},
      {tok("やすい", "形容詞", "非自立", "形容詞・アウオ段", "基本形", "やすい", 0, 3), {step("容易", "〜やすい")}},
      {tok("づらい", "形容詞", "非自立", "形容詞・アウオ段", "基本形", "づらい", 0, 3), {step("困難", "〜にくい")}},
      {tok("ほしい", "形容詞", "非自立", "形容詞・イ段", "基本形", "ほしい", 0, 3), {step("願望", "〜てほしい")}},
      {tok("よかっ", "形容詞", "非自立", "形容詞・アウオ段", "連用タ接続", "よい", 0, 3), {step("よい")}},
      // Particles, by surface.
      {tok("で", "助詞", "接続助詞", "*", "*", "て", 0, 1), {kTe}},
      {tok("ば", "助詞", "接続助詞", "*", "*", "ば", 0, 1), {step("仮定", "〜ば")}},
      {tok("つつ", "助詞", "接続助詞", "*", "*", "つつ", 0, 2), {step("並行", "〜ながら")}},
      {tok("だり", "助詞", "並立助詞", "*", "*", "たり", 0, 2), {step("列挙", "〜たり")}},
      {tok("じゃ", "助詞", "接続助詞", "*", "*", "ては", 0, 2), {step("ては", "〜ては（縮約）")}},
      {tok("よ", "助詞", "終助詞", "*", "*", "よ", 0, 1), {step("よ")}},
      // Other parts of speech.
      {tok("本", "名詞", "一般", "*", "*", "本", 0, 1), {}},
      {tok("x", "", "", "", "", "-", 0, 1), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(attached_steps(c.token), c.expected) << c.token.surface;

  // The wave dash in descriptions is U+301C, not the full-width tilde U+FF5E.
  EXPECT_EQ(kProgressive.description, "\xE3\x80\x9C\xE3\x81\xA6\xE3\x81\x84\xE3\x82\x8B");
}

}  // namespace
}  // namespace candidates
}  // namespace engine::ja
