// Sentence analysis: words from given tokens (the grouping, readings, labels and steps), then the
// same on the real analyser, including the spaces it skips.
#include "engine/ja/sentence.h"

#include <gtest/gtest.h>

#include "engine/ja/candidates.h"
#include "ja/lookup_fixture.h"

namespace engine::ja {
namespace {

using sentence::analyze_tokens;

// (surface, pos, detail, conjugation type, form, base ("-": none), reading, start, end)
Token tok(std::string surface, std::string pos, std::string detail, std::string type, std::string form,
          std::string base, std::string reading, size_t start, size_t end) {
  Token t;
  t.surface = std::move(surface);
  t.pos = std::move(pos);
  t.pos_detail = std::move(detail);
  t.conjugation_type = std::move(type);
  t.conjugation_form = std::move(form);
  // "-" leaves the base unset, as for a word the analyser does not know. A "*" would be stored as
  // a real base, because this helper bypasses the feature parsing that turns it into nullopt.
  if (base != "-") t.base = std::move(base);
  t.reading = std::move(reading);
  // Character offsets, given by hand and not checked against the surface.
  t.start = start;
  t.end = end;
  return t;
}

// A word as "surface|start-end|reading|base|base_reading|pos|detail|kind|steps".
std::string line(const SentenceWord& w) {
  // Steps are joined by commas in the order they are stored, with a description in brackets only
  // where there is one: "て形,進行・状態(〜ている)". With no steps the string ends in a bare bar.
  std::string steps;
  for (const InflectionStep& s : w.inflection) {
    if (!steps.empty()) steps += ",";
    steps += s.name;
    if (s.description) steps += "(" + *s.description + ")";
  }
  // An empty field still keeps its bars, so a missing base reading shows as "食べる||動詞" and cannot
  // be mistaken for a neighbouring field. One string per word lets a single comparison cover every
  // field printed here.
  return w.surface + "|" + std::to_string(w.start) + "-" + std::to_string(w.end) + "|" + w.reading + "|" + w.base +
         "|" + w.base_reading + "|" + w.pos + "|" + w.detail + "|" + w.kind + "|" + steps;
}

std::vector<std::string> lines(const std::vector<SentenceWord>& words) {
  std::vector<std::string> out;
  for (const auto& w : words) out.push_back(line(w));
  return out;
}

using Lines = std::vector<std::string>;

// Endings join the verb before them and become its steps: 食べ + て + いる is one word over 0-5. The
// particles を and よ stay words of their own, though て is a particle as well. A noun followed by する
// becomes one verb whose base and base reading include する, while its detail remains the noun's
// サ変接続.
TEST(Sentence, WordsFromTokens) {
  const struct {
    const char* name;
    // Readings are given in katakana, as the analyser writes them; the words below carry them in
    // hiragana.
    std::vector<Token> tokens;
    // The base reading is known where the verb's token is already in its dictionary form: 行く in
    // 行くなら gives いく, but 食べ in 食べている leaves it empty, since タベ reads only the stem. One token
    // without a reading empties the whole word's reading, so 食べ (タベ) + た with none gives an empty
    // string rather than a misleading たべ.
    Lines words;
  } cases[] = {
      {"食べている",
       {tok("食べ", "動詞", "自立", "一段", "連用形", "食べる", "タベ", 0, 2),
        tok("て", "助詞", "接続助詞", "*", "*", "て", "テ", 2, 3),
        tok("いる", "動詞", "非自立", "一段", "基本形", "いる", "イル", 3, 5)},
       {"食べている|0-5|たべている|食べる||動詞|自立|content|て形,進行・状態(〜ている)"}},
      {"食べる",
       {tok("食べる", "動詞", "自立", "一段", "基本形", "食べる", "タベル", 0, 3)},
       {"食べる|0-3|たべる|食べる|たべる|動詞|自立|content|"}},
      {"食べ at the end",
       {tok("食べ", "動詞", "自立", "一段", "連用形", "食べる", "タベ", 0, 2)},
       {"食べ|0-2|たべ|食べる||動詞|自立|content|連用形(ます形の語幹)"}},
      {"勉強した",
       {tok("勉強", "名詞", "サ変接続", "*", "*", "勉強", "ベンキョウ", 0, 2),
        tok("し", "動詞", "自立", "サ変・スル", "連用形", "する", "シ", 2, 3),
        tok("た", "助動詞", "*", "特殊・タ", "基本形", "た", "タ", 3, 4)},
       {"勉強した|0-4|べんきょうした|勉強する|べんきょうする|動詞|サ変接続|content|過去(た形)"}},
      {"勉強する",
       {tok("勉強", "名詞", "サ変接続", "*", "*", "勉強", "ベンキョウ", 0, 2),
        tok("する", "動詞", "自立", "サ変・スル", "基本形", "する", "スル", 2, 4)},
       {"勉強する|0-4|べんきょうする|勉強する|べんきょうする|動詞|サ変接続|content|"}},
      {"本を読んだ",
       {tok("本", "名詞", "一般", "*", "*", "本", "ホン", 0, 1), tok("を", "助詞", "格助詞", "*", "*", "を", "ヲ", 1, 2),
        tok("読ん", "動詞", "自立", "五段・マ行", "連用タ接続", "読む", "ヨン", 2, 4),
        tok("だ", "助動詞", "*", "特殊・タ", "基本形", "た", "ダ", 4, 5)},
       {"本|0-1|ほん|本|ほん|名詞|一般|content|", "を|1-2|を|を|を|助詞|格助詞|function|",
        "読んだ|2-5|よんだ|読む||動詞|自立|content|過去(た形)"}},
      {"食べさせろ",
       {tok("食べ", "動詞", "自立", "一段", "未然形", "食べる", "タベ", 0, 2),
        tok("させろ", "動詞", "接尾", "一段", "命令ｒｏ", "させる", "サセロ", 2, 5)},
       {"食べさせろ|0-5|たべさせろ|食べる||動詞|自立|content|使役,命令"}},
      {"行くなら",
       {tok("行く", "動詞", "自立", "五段・カ行促音便", "基本形", "行く", "イク", 0, 2),
        tok("なら", "助動詞", "*", "特殊・ダ", "仮定形", "だ", "ナラ", 2, 4)},
       {"行くなら|0-4|いくなら|行く|いく|動詞|自立|content|たら(条件)"}},
      {"行けよ",
       {tok("行け", "動詞", "自立", "五段・カ行促音便", "命令ｅ", "行く", "イケ", 0, 2),
        tok("よ", "助詞", "終助詞", "*", "*", "よ", "ヨ", 2, 3)},
       {"行け|0-2|いけ|行く||動詞|自立|content|命令", "よ|2-3|よ|よ|よ|助詞|終助詞|function|"}},
      {"食べ + よ: the offered next token takes the 連用形 step away",
       {tok("食べ", "動詞", "自立", "一段", "連用形", "食べる", "タベ", 0, 2),
        tok("よ", "助詞", "終助詞", "*", "*", "よ", "ヨ", 2, 3)},
       {"食べ|0-2|たべ|食べる||動詞|自立|content|", "よ|2-3|よ|よ|よ|助詞|終助詞|function|"}},
      {"unknown word: seven features",
       {tok("ググ", "名詞", "一般", "*", "*", "-", "", 0, 2)}, {"ググ|0-2||ググ||名詞|一般|content|"}},
      {"verb without base",
       {tok("ぬる", "動詞", "自立", "一段", "基本形", "-", "ヌル", 0, 2)}, {"ぬる|0-2|ぬる|ぬる||動詞|自立|content|"}},
      {"a reading missing inside a word",
       {tok("食べ", "動詞", "自立", "一段", "連用形", "食べる", "タベ", 0, 2),
        tok("た", "助動詞", "*", "特殊・タ", "基本形", "た", "", 2, 3)},
       {"食べた|0-3||食べる||動詞|自立|content|過去(た形)"}},
  };
  // The vectors are compared whole, so a word too many, a word too few or a changed order fails as
  // well as a wrong field.
  for (const auto& c : cases) EXPECT_EQ(lines(analyze_tokens(c.tokens)), c.words) << c.name;
}

TEST(Sentence, LabelsAndKinds) {
  const struct {
    // The first three are the token's input, the last two the expected output. A blank surface,
    // ASCII or U+3000, makes the kind "symbol" whatever the part of speech, yet the label still
    // follows the part of speech: a space tagged 名詞 is labelled 名詞.
    std::string pos, detail, surface, label, kind;
  } cases[] = {
      {"記号", "句点", "。", "符號", "symbol"},     {"名詞", "サ変接続", " ", "名詞", "symbol"},
      {"助詞", "格助詞", "\u3000", "助詞", "symbol"}, {"名詞", "固有名詞", "東京", "專有名詞", "content"},
      {"名詞", "数", "三", "數詞", "content"},       {"名詞", "代名詞", "彼", "代名詞", "content"},
      {"名詞", "形容動詞語幹", "静か", "な形容詞", "content"},
      {"名詞", "接尾", "さん", "接尾詞", "content"},  {"名詞", "一般", "本", "名詞", "content"},
      {"副詞", "一般", "とても", "副詞", "content"},  {"連体詞", "*", "この", "連體詞", "content"},
      {"接続詞", "*", "しかし", "接續詞", "content"}, {"感動詞", "*", "ああ", "感嘆詞", "content"},
      {"接頭詞", "名詞接続", "お", "接頭詞", "content"}, {"フィラー", "*", "えーと", "填充詞", "content"},
      {"その他", "間投", "よ", "其他", "content"},     {"", "", "?", "其他", "content"},
      {"形容詞", "自立", "高い", "い形容詞", "content"}, {"助動詞", "*", "です", "助動詞", "function"},
  };
  for (const auto& c : cases) {
    // Each token stands alone, so even the auxiliary です has no verb to join and comes out as its
    // own word. The range 0-1 is nominal, also for longer surfaces such as 東京.
    const std::vector<Token> tokens = {tok(c.surface, c.pos, c.detail, "*", "*", c.surface, "", 0, 1)};
    auto words = analyze_tokens(tokens);
    // Must hold before words[0] is read.
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].pos, c.label) << c.surface;
    EXPECT_EQ(words[0].kind, c.kind) << c.surface;
  }
}

TEST(Sentence, OnTheRealAnalyser) {
  // True gives the fixture a working analyser; the fixture at the end of this test is made with
  // false and has none.
  ja_test::LookupDb db(true);
  auto analyse = [&](std::string_view text) {
    auto words = db.engine().analyze_sentence(text);
    EXPECT_TRUE(words) << text;
    // A failed analysis is reported above and then yields no lines, so the error is not
    // dereferenced and the remaining sentences still run. For the empty sentence, whose expected
    // result is also no lines, only the check above would show the failure.
    return words ? lines(*words) : Lines{};
  };
  EXPECT_EQ(analyse("本を読んだ。"),
            (Lines{"本|0-1|ほん|本|ほん|名詞|一般|content|", "を|1-2|を|を|を|助詞|格助詞|function|",
                   "読んだ|2-5|よんだ|読む||動詞|自立|content|過去(た形)", "。|5-6|。|。|。|符號|句点|symbol|"}));
  // This and the next two sentences expect the same strings as their cases in WordsFromTokens,
  // which ties the tokens written by hand there to what the analyser really gives.
  EXPECT_EQ(analyse("勉強した"), (Lines{"勉強した|0-4|べんきょうした|勉強する|べんきょうする|動詞|サ変接続|content|過去(た形)"}));
  EXPECT_EQ(analyse("食べさせろ"), (Lines{"食べさせろ|0-5|たべさせろ|食べる||動詞|自立|content|使役,命令"}));
  EXPECT_EQ(analyse("行くなら"), (Lines{"行くなら|0-4|いくなら|行く|いく|動詞|自立|content|たら(条件)"}));
  // An unknown word cut into a noun and a verb ending: the noun stays a word of its own (only the
  // term lookup rebuilds ググる), the ending carries the past step.
  EXPECT_EQ(analyse("ググった"), (Lines{"ググ|0-2||ググ||名詞|一般|content|",
                                        "った|2-4|った|く||動詞|非自立|content|過去(た形)"}));
  // The analyser gives no token for an ASCII space; the sentence still shows it as a symbol, and
  // it is offered as the next token (so 食べ gets no 連用形 step).
  EXPECT_EQ(analyse("食べ よ"), (Lines{"食べ|0-2|たべ|食べる||動詞|自立|content|", " |2-3| | | |符號|空白|symbol|",
                                       "よ|3-4|よ|よ|よ|助詞|終助詞|function|"}));
  // A run of spaces becomes one symbol covering the whole run, at the start and the end of the
  // text too, so the words cover the text without gaps and はい keeps its true offset, 2.
  EXPECT_EQ(analyse("  はい  "), (Lines{"  |0-2|  |  |  |符號|空白|symbol|", "はい|2-4|はい|はい|はい|感嘆詞|*|content|",
                                       "  |4-6|  |  |  |符號|空白|symbol|"}));
  EXPECT_EQ(analyse(""), Lines{});

  // Without an analyser there is nothing to analyse, and no error.
  ja_test::LookupDb none(false);
  auto empty = none.engine().analyze_sentence("食べている");
  // Success with an empty list: a caller cannot tell a missing analyser from an empty sentence by
  // this result alone.
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace engine::ja
