// The real analyser on Debian's IPADIC: the tokens of the words the lookup and the sentence
// analysis rely on, the candidates made from them, loading errors and use from several threads.
#include "engine/ja/analyzer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/ja/candidates.h"
#include "engine/ja/segment.h"
#include "common/text.h"
#include <unistd.h>

namespace engine::ja {
namespace {

const char* kIpadic = "/var/lib/mecab/dic/ipadic-utf8";

std::shared_ptr<Analyzer> shared_analyzer() {
  static std::shared_ptr<Analyzer> analyzer = [] {
    auto a = Analyzer::open(kIpadic);
    EXPECT_TRUE(a) << error_text(a.error()) << " (is mecab-ipadic-utf8 installed?)";
    return a ? *a : nullptr;
  }();
  return analyzer;
}

// One token as a line: surface|pos|detail|type|form|base|reading|start-end ("-" for no base).
std::string line(const Token& t) {
  return t.surface + "|" + t.pos + "|" + t.pos_detail + "|" + t.conjugation_type + "|" + t.conjugation_form + "|" +
         t.base.value_or("-") + "|" + t.reading + "|" + std::to_string(t.start) + "-" + std::to_string(t.end);
}

std::vector<std::string> lines(std::string_view text) {
  auto analyzer = shared_analyzer();
  if (!analyzer) return {"no analyser"};
  auto tokens = segment(*analyzer, text);
  if (!tokens) return {"error: " + error_text(tokens.error())};
  std::vector<std::string> out;
  for (const Token& t : *tokens) out.push_back(line(t));
  return out;
}

using Lines = std::vector<std::string>;

TEST(Ipadic, PinsTheTokensOfTheExampleWords) {
  const struct {
    std::string text;
    Lines tokens;
  } cases[] = {
      {"食べている",
       {"食べ|動詞|自立|一段|連用形|食べる|タベ|0-2", "て|助詞|接続助詞|*|*|て|テ|2-3",
        "いる|動詞|非自立|一段|基本形|いる|イル|3-5"}},
      {"勉強した",
       {"勉強|名詞|サ変接続|*|*|勉強|ベンキョウ|0-2", "し|動詞|自立|サ変・スル|連用形|する|シ|2-3",
        "た|助動詞|*|特殊・タ|基本形|た|タ|3-4"}},
      {"勉強する", {"勉強|名詞|サ変接続|*|*|勉強|ベンキョウ|0-2", "する|動詞|自立|サ変・スル|基本形|する|スル|2-4"}},
      {"読まされる",
       {"読ま|動詞|自立|五段・マ行|未然形|読む|ヨマ|0-2", "さ|動詞|自立|サ変・スル|未然レル接続|する|サ|2-3",
        "れる|動詞|接尾|一段|基本形|れる|レル|3-5"}},
      {"書けば", {"書け|動詞|自立|五段・カ行イ音便|仮定形|書く|カケ|0-2", "ば|助詞|接続助詞|*|*|ば|バ|2-3"}},
      // Alone, 書け is read as the potential verb 書ける, not as the imperative of 書く.
      {"書け", {"書け|動詞|自立|一段|連用形|書ける|カケ|0-2"}},
      {"行け", {"行け|動詞|自立|五段・カ行促音便|命令ｅ|行く|イケ|0-2"}},
      {"行けよ", {"行け|動詞|自立|五段・カ行促音便|命令ｅ|行く|イケ|0-2", "よ|助詞|終助詞|*|*|よ|ヨ|2-3"}},
      // IPADIC gives the past auxiliary after ん the base form だ (not た).
      {"飲んだ", {"飲ん|動詞|自立|五段・マ行|連用タ接続|飲む|ノン|0-2", "だ|助動詞|*|特殊・タ|基本形|だ|ダ|2-3"}},
      {"行くなら",
       {"行く|動詞|自立|五段・カ行促音便|基本形|行く|イク|0-2", "なら|助動詞|*|特殊・ダ|仮定形|だ|ナラ|2-4"}},
      // An unknown word: a noun without base or reading, and っ as a non-independent verb of the
      // カ行促音便 class with base く.
      {"ググった",
       {"ググ|名詞|一般|*|*|-||0-2", "っ|動詞|非自立|五段・カ行促音便|連用タ接続|く|ッ|2-3",
        "た|助動詞|*|特殊・タ|基本形|た|タ|3-4"}},
      {"本を読んだ",
       {"本|名詞|一般|*|*|本|ホン|0-1", "を|助詞|格助詞|*|*|を|ヲ|1-2",
        "読ん|動詞|自立|五段・マ行|連用タ接続|読む|ヨン|2-4", "だ|助動詞|*|特殊・タ|基本形|だ|ダ|4-5"}},
      {"食べさせろ",
       {"食べ|動詞|自立|一段|未然形|食べる|タベ|0-2", "させろ|動詞|接尾|一段|命令ｒｏ|させる|サセロ|2-5"}},
      {"食べられなかった",
       {"食べ|動詞|自立|一段|未然形|食べる|タベ|0-2", "られ|動詞|接尾|一段|未然形|られる|ラレ|2-4",
        "なかっ|助動詞|*|特殊・ナイ|連用タ接続|ない|ナカッ|4-7", "た|助動詞|*|特殊・タ|基本形|た|タ|7-8"}},
      {"気に入った",
       {"気に入っ|動詞|自立|五段・ラ行|連用タ接続|気に入る|キニイッ|0-4", "た|助動詞|*|特殊・タ|基本形|た|タ|4-5"}},
      {"食べ", {"食べ|動詞|自立|一段|連用形|食べる|タベ|0-2"}},
      {"食べる", {"食べる|動詞|自立|一段|基本形|食べる|タベル|0-3"}},
      // A space is not a token: the offsets leave a gap.
      {"食べ よ", {"食べ|動詞|自立|一段|連用形|食べる|タベ|0-2", "よ|助詞|終助詞|*|*|よ|ヨ|3-4"}},
      {"東京", {"東京|名詞|固有名詞|*|*|東京|トウキョウ|0-2"}},
      {"静かな", {"静か|名詞|形容動詞語幹|*|*|静か|シズカ|0-2", "な|助動詞|*|特殊・ダ|体言接続|だ|ナ|2-3"}},
      {"えーと", {"えーと|フィラー|*|*|*|えーと|エート|0-3"}},
      {"。", {"。|記号|句点|*|*|。|。|0-1"}},
      // The ideographic space, unlike an ASCII space, is a token of its own.
      {"　全角", {"　|記号|空白|*|*|　|　|0-1", "全角|名詞|一般|*|*|全角|ゼンカク|1-3"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(lines(c.text), c.tokens) << c.text;
}

TEST(Ipadic, CandidatesOfTheRealTokens) {
  auto analyzer = shared_analyzer();
  ASSERT_TRUE(analyzer);
  using candidates::Candidate;
  using candidates::Origin;
  const auto step = [](std::string_view n, std::string_view d = {}) {
    return d.empty() ? engine::ja::step(n) : engine::ja::step(n, d);
  };
  const struct {
    std::string text;
    Candidate expected;
  } cases[] = {
      {"食べている", {"食べる", {step("て形"), step("進行・状態", "〜ている")}, {"v1"}, 5}},
      {"勉強した", {"勉強", {step("する", "サ変動詞"), step("過去", "た形")}, {"vs"}, 4}},
      {"読まされる", {"読む", {step("使役", "〜される の さ"), step("受身・可能", "一段動詞の受身と可能は同形")}, {"v5"}, 5}},
      {"書けば", {"書く", {step("仮定", "〜ば")}, {"v5"}, 3}},
      {"飲んだ", {"飲む", {step("過去", "た形")}, {"v5"}, 3}},
      {"ググった", {"ググる", {step("過去", "た形")}, {"v5"}, 4}},
      // The term lookup labels the first token's conjugation form only: the 命令 of させろ is not
      // part of the chain (the sentence breakdown shows it).
      {"食べさせろ", {"食べる", {step("使役")}, {"v1"}, 5}},
      {"食べられなかった",
       {"食べる", {step("受身・可能", "一段動詞の受身と可能は同形"), step("否定"), step("過去", "た形")}, {"v1"}, 8}},
      {"気に入った", {"気に入る", {step("過去", "た形")}, {"v5"}, 5}},
      {"行けよ", {"行く", {step("命令")}, {"v5"}, 2}},
      // Forms IPADIC reads in another way: a potential as an ichidan verb of its own, a short
      // causative-passive as a サ行 verb, 来る as こる or こす, したら as a conjunction, the そう of
      // appearance as a noun suffix.
      {"書けなかった",
       {"書く", {step("可能", "五段動詞の可能形"), step("否定"), step("過去", "た形")}, {"v5"}, 6, Origin::Secondary}},
      {"待てる", {"待つ", {step("可能", "五段動詞の可能形")}, {"v5"}, 3, Origin::Secondary}},
      {"遊ばされる",
       {"遊ぶ", {step("使役"), step("受身・可能", "一段動詞の受身と可能は同形")}, {"v5"}, 5, Origin::Corrected}},
      {"こられる", {"くる", {step("受身・可能", "一段動詞の受身と可能は同形")}, {"vk"}, 4, Origin::Corrected}},
      {"来させられる",
       {"来る", {step("使役"), step("受身・可能", "一段動詞の受身と可能は同形")}, {"vk"}, 6, Origin::Corrected}},
      {"したら", {"する", {step("たら", "条件")}, {"vs"}, 3}},
      {"高そう", {"高い", {step("様態", "〜そう")}, {"adj-i"}, 3}},
      {"よさそう", {"よい", {step("様態", "〜そう")}, {"adj-i"}, 4}},
      {"かわいそう", {"かわいい", {step("様態", "〜そう")}, {"adj-i"}, 5, Origin::Derived}},
      // Words derived within an inflection: a ない or たい adjective, a verb made with a suffix or a
      // subsidiary verb, a potential after て.
      {"仕方なかった", {"仕方ない", {step("過去", "た形")}, {"adj-i"}, 6, Origin::Derived}},
      {"間違いなければ", {"間違いない", {step("仮定", "〜ば")}, {"adj-i"}, 7, Origin::Derived}},
      {"あり得なかった", {"あり得ない", {step("過去", "た形")}, {"adj-i"}, 7, Origin::Derived}},
      {"堪らなさそう", {"堪らない", {step("様態", "〜そう")}, {"adj-i"}, 6, Origin::Derived}},
      {"したければ", {"したい", {step("仮定", "〜ば")}, {"adj-i"}, 5, Origin::Derived}},
      {"間に合わせた", {"間に合わせる", {step("過去", "た形")}, {"v1"}, 6, Origin::Derived}},
      {"持って行った", {"持って行く", {step("過去", "た形")}, {"v5"}, 6, Origin::Derived}},
      {"持っていける", {"持っていく", {step("可能", "五段動詞の可能形")}, {"v5"}, 6, Origin::Derived}},
      // Verb stems IPADIC reads as nouns, adverbs, conjunctions or adjectives.
      {"高めない", {"高める", {step("否定")}, {"v1"}, 4, Origin::Derived}},
      {"気付けなかった",
       {"気付く", {step("可能", "五段動詞の可能形"), step("否定"), step("過去", "た形")}, {"v5"}, 7, Origin::Secondary}},
      {"引付けている", {"引付ける", {step("て形"), step("進行・状態", "〜ている")}, {"v1"}, 6, Origin::Derived}},
      {"それます", {"それる", {step("丁寧")}, {"v1"}, 4, Origin::Derived}},
      {"引上げたくない", {"引上げる", {step("願望", "〜たい"), step("否定")}, {"v1"}, 7, Origin::Derived}},
      {"強いた", {"強いる", {step("過去", "た形")}, {"v1"}, 3, Origin::Derived}},
      {"咲ける", {"咲く", {step("可能", "五段動詞の可能形")}, {"v5"}, 3, Origin::Secondary}},
      {"済まなかった", {"済む", {step("否定"), step("過去", "た形")}, {"v5"}, 6, Origin::Secondary}},
      {"嫁がない", {"嫁ぐ", {step("否定")}, {"v5"}, 4, Origin::Derived}},
      {"次いでいる", {"次ぐ", {step("て形"), step("進行・状態", "〜ている")}, {"v5"}, 5, Origin::Derived}},
      {"強いている", {"強いる", {step("て形"), step("進行・状態", "〜ている")}, {"v1"}, 5, Origin::Derived}},
      {"すんごくて", {"すんごい", {step("て形")}, {"adj-i"}, 5, Origin::Derived}},
      {"であった", {"である", {step("過去", "た形")}, {"v5"}, 4, Origin::Corrected}},
      // Suffixes after something that is not a verb, and stems of other verbs than IPADIC's.
      {"光れる", {"光る", {step("可能", "五段動詞の可能形")}, {"v5"}, 3, Origin::Derived}},
      {"引上げられなかった",
       {"引上げる", {step("受身・可能", "一段動詞の受身と可能は同形"), step("否定"), step("過去", "た形")}, {"v1"}, 9,
        Origin::Derived}},
      {"研がされる",
       {"研ぐ", {step("使役", "〜される の さ"), step("受身・可能", "一段動詞の受身と可能は同形")}, {"v5"}, 5,
        Origin::Derived}},
      {"ほどかされる",
       {"ほどく", {step("使役"), step("受身・可能", "一段動詞の受身と可能は同形")}, {"v5"}, 6, Origin::Corrected}},
      {"はみ出せる", {"はみ出す", {step("可能", "五段動詞の可能形")}, {"v5"}, 5, Origin::Corrected}},
      {"止まれる", {"止まる", {step("可能", "五段動詞の可能形")}, {"v5"}, 4, Origin::Secondary}},
      {"めぐり合わせられた",
       {"めぐり合う", {step("使役"), step("受身・可能", "一段動詞の受身と可能は同形"), step("過去", "た形")}, {"v5"}, 9,
        Origin::Secondary}},
      {"握らした", {"握らす", {step("過去", "た形")}, {"v5"}, 4, Origin::Corrected}},
      {"巻かした", {"巻く", {step("使役"), step("過去", "た形")}, {"v5"}, 4, Origin::Corrected}},
      // Short causatives IPADIC cuts wherever the a-row kana falls: つ/ながら/し/た, 哀れ/まし/た.
      {"つながらした", {"つながる", {step("使役"), step("過去", "た形")}, {"v5"}, 6, Origin::Secondary}},
      {"つながらした", {"つながらす", {step("過去", "た形")}, {"v5"}, 6, Origin::Secondary}},
      {"哀れました", {"哀れむ", {step("使役"), step("過去", "た形")}, {"v5"}, 5, Origin::Secondary}},
      {"哀れまさない", {"哀れむ", {step("使役"), step("否定")}, {"v5"}, 6, Origin::Secondary}},
      // ... and where it reads the す as a suffix of the verb.
      {"つながらさなかった", {"つながる", {step("使役"), step("否定"), step("過去", "た形")}, {"v5"}, 9}},
      {"握らさせられた",
       {"握らす", {step("使役"), step("受身・可能", "一段動詞の受身と可能は同形"), step("過去", "た形")}, {"v5"}, 7,
        Origin::Corrected}},
  };
  for (const auto& c : cases) {
    auto tokens = segment(*analyzer, c.text);
    ASSERT_TRUE(tokens) << c.text;
    auto list = candidates::generate(std::string_view(c.text), *tokens);
    EXPECT_NE(std::find(list.begin(), list.end(), c.expected), list.end()) << c.text << " lacks " << c.expected.text;
  }
  // A short causative is not read into a polite past the analyser reads as a verb (しました is not
  // しむ made to act), nor into a text without tokens.
  auto has_text = [](const std::vector<candidates::Candidate>& list, std::string_view text) {
    return std::any_of(list.begin(), list.end(), [&](const candidates::Candidate& c) { return c.text == text; });
  };
  auto polite = segment(*analyzer, "しました");
  ASSERT_TRUE(polite);
  EXPECT_FALSE(has_text(candidates::generate(std::string_view("しました"), *polite), "しむ"));
  EXPECT_FALSE(has_text(candidates::generate(std::string_view("つながらした"), std::span<const Token>{}), "つながる"));
}

TEST(Ipadic, OddInputStaysWithinTheText) {
  auto analyzer = shared_analyzer();
  ASSERT_TRUE(analyzer);
  const std::string texts[] = {std::string("\xff\xfe食べる"), std::string("食べ\0る", 10), std::string("\xe3\x81"),
                               "a,b \"c\"", "　全角　スペース　", std::string(2000, 'x')};
  for (const std::string& text : texts) {
    auto tokens = segment(*analyzer, text);
    if (!tokens) continue;  // an error is acceptable, reading past the text is not
    for (const Token& t : *tokens) {
      EXPECT_LE(t.start, t.end);
      EXPECT_LE(t.end, common::char_count(text));
    }
  }
  auto comma = segment(*analyzer, "a,b");
  ASSERT_TRUE(comma);
  ASSERT_EQ(comma->size(), 3u);
  EXPECT_EQ((*comma)[1].surface, ",");
  EXPECT_EQ((*comma)[1].pos, "名詞");
}

TEST(Ipadic, LoadErrorsAndTheIgnoredMecabrc) {
  auto missing = Analyzer::open("/nonexistent/ipadic");
  ASSERT_FALSE(missing);
  EXPECT_NE(error_text(missing.error()).find("/nonexistent/ipadic"), std::string::npos) << error_text(missing.error());

  auto bad_path = Analyzer::open(std::filesystem::path("/tmp/\xff"));
  ASSERT_FALSE(bad_path);
  EXPECT_EQ(error_text(bad_path.error()), "dictionary path is not UTF-8");

  // A folder with a dicrc but no compiled dictionary.
  const auto empty = std::filesystem::temp_directory_path() / ("kv-ja-empty-" + std::to_string(::getpid()));
  std::filesystem::create_directories(empty);
  std::ofstream(empty / "dicrc") << "cost-factor = 800\n";
  EXPECT_FALSE(Analyzer::open(empty));

  // A resource file named by the environment must not be consulted.
  const auto rc = empty / "mecabrc";
  std::ofstream(rc) << "dicdir = /nonexistent\nuserdic = /nonexistent/user.dic\n";
  ::setenv("MECABRC", rc.c_str(), 1);
  auto loaded = Analyzer::open(kIpadic);
  ::unsetenv("MECABRC");
  std::filesystem::remove_all(empty);
  ASSERT_TRUE(loaded) << error_text(loaded.error());
  EXPECT_EQ((*loaded)->dictionary_dir(), std::filesystem::path(kIpadic));
  auto tokens = segment(**loaded, "食べた");
  ASSERT_TRUE(tokens);
  EXPECT_EQ(tokens->size(), 2u);
}

TEST(Ipadic, ThreadsShareOneAnalyzer) {
  auto analyzer = shared_analyzer();
  ASSERT_TRUE(analyzer);
  const std::vector<std::string> texts = {"食べている", "勉強した", "本を読んだ", "読まされる", "行くなら",
                                          "東京へ行きたいと思っていました。", "ググった", "食べられなかった"};
  std::vector<Lines> expected;
  for (const auto& t : texts) expected.push_back(lines(t));

  std::vector<std::thread> threads;
  std::vector<int> mismatches(6, 0);
  for (size_t k = 0; k < mismatches.size(); ++k) {
    threads.emplace_back([&, k] {
      for (int round = 0; round < 200; ++round) {
        const size_t i = (k + static_cast<size_t>(round)) % texts.size();
        if (lines(texts[i]) != expected[i]) ++mismatches[k];
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

}  // namespace
}  // namespace engine::ja
