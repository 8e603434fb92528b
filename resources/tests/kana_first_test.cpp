// The words of the JLPT lists N5 to N3 looked up by their kana, alone and in a short sentence, on the
// shipped dictionaries as a first start imports them (kana_first_words.h): the first entry of the
// word's length is the word, or a word of at least its frequency, for at least 98 % of them either
// way, and every lookup where it is not is judged in judged/kana_first_misses.tsv (a new miss, or
// another first entry than judged, needs judging).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/system.h"
#include "common/text.h"
#include "core/lookup.h"
#include "kana_first_words.h"
#include "present/sentence.h"
#include "sentence_view_rows.h"

namespace {

namespace fs = std::filesystem;

class KanaFirst : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string tmpl = (fs::temp_directory_path() / "kivomar-kana-first-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    auto engine = kana_first::open_as_shipped(dir_, common::resources_dir());
    ASSERT_TRUE(engine.has_value()) << common::error_text(engine.error());
    engine_ = *engine;
    const char* list = std::getenv("KIVOMAR_JLPT_LIST");
    ASSERT_NE(list, nullptr);
    auto words = kana_first::read_jlpt(list, {"N5", "N4", "N3"});
    ASSERT_TRUE(words.has_value()) << common::error_text(words.error());
    ASSERT_GT(words->size(), 3000u);
    results_ = kana_first::measure(**engine, *words);
  }
  static void TearDownTestSuite() {
    engine_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void SetUp() override {
    if (results_.empty()) GTEST_SKIP() << "the engine or the lists failed (see above)";
  }
  // The popup's answer with the cursor where `at` begins in `text`.
  static common::Json lookup_at(const std::string& text, std::string_view at) {
    const size_t cursor = common::char_count(text.substr(0, text.find(at)));
    return core::lookup_scanned_text(*engine_, text, cursor, "accessibility", true);
  }

  static inline fs::path dir_;
  static inline std::shared_ptr<engine::Engine> engine_;
  static inline std::vector<kana_first::Result> results_;
};

TEST_F(KanaFirst, TheJlptWordsLeadWhenLookedUpByTheirKana) {
  using kana_first::Where;
  const double alone = kana_first::share(results_, "JLPT", Where::Alone);
  const double in_sentence = kana_first::share(results_, "JLPT", Where::Sentence);
  std::printf("JLPT N5 to N3 kana words: %zu; leading with the word or one as frequent: alone %.1f %%, in a "
              "sentence %.1f %%\n",
              results_.size(), alone, in_sentence);
  EXPECT_GE(alone, 98.0);
  EXPECT_GE(in_sentence, 98.0);
}

TEST_F(KanaFirst, EveryMissIsJudged) {
  const char* judged_dir = std::getenv("KIVOMAR_ENGLISH_JUDGED");
  ASSERT_NE(judged_dir, nullptr);
  const fs::path path = fs::path(judged_dir) / "kana_first_misses.tsv";
  auto rows = kana_first::rows_of(path);
  ASSERT_TRUE(rows.has_value()) << common::error_text(rows.error());
  // The judged rows: the miss as kana_first::miss_row writes it, then the verdict and its reason.
  std::set<std::vector<std::string>> judged;
  for (const auto& row : *rows) {
    ASSERT_GE(row.size(), 13u) << path;
    EXPECT_TRUE(row[11] == "acceptable" || row[11] == "wrong") << row[2] << " " << row[4] << ": " << row[11];
    judged.insert(std::vector<std::string>(row.begin(), row.begin() + 11));
  }
  std::vector<std::string> unjudged;
  for (const auto& miss : kana_first::misses(results_)) {
    if (!judged.contains(miss)) unjudged.push_back(miss[2] + " " + miss[3] + " " + miss[4] + ": " + miss[6]);
  }
  for (const std::string& u : unjudged) ADD_FAILURE() << "not judged (or judged with another first entry): " << u;
}

// Sentences in kana as a beginner's text writes them (judged/kana_sentences.txt): the sentence view
// reads each word as judged in kana_sentences.tsv (a word read otherwise needs judging again, with
// kana_sentence_sweep), and the words judged wrong stay few.
TEST_F(KanaFirst, KanaSentencesReadAsJudged) {
  const char* judged_dir = std::getenv("KIVOMAR_ENGLISH_JUDGED");
  ASSERT_NE(judged_dir, nullptr);
  auto sentences = kana_first::rows_of(fs::path(judged_dir) / "kana_sentences.txt");
  ASSERT_TRUE(sentences.has_value()) << common::error_text(sentences.error());
  // The judged rows: sentence, word number, word, reading, verdict, note (empty cells kept).
  std::vector<std::vector<std::string>> judged;
  std::ifstream in(fs::path(judged_dir) / "kana_sentences.tsv");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line.starts_with('#')) continue;
    std::vector<std::string> cells;
    for (size_t from = 0;;) {
      const size_t tab = line.find('\t', from);
      cells.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
      if (tab == std::string::npos) break;
      from = tab + 1;
    }
    ASSERT_GE(cells.size(), 5u) << line;
    EXPECT_TRUE(cells[4] == "right" || cells[4] == "wrong") << line;
    judged.push_back(std::move(cells));
  }
  size_t k = 0, wrong = 0;
  for (size_t n = 0; n < sentences->size(); ++n) {
    const std::string& sentence = (*sentences)[n].front();
    size_t number = 0;
    for (const auto& [surface, reading] : sentence_view_rows::words_of(*engine_, sentence)) {
      const std::vector<std::string> found = {std::to_string(n + 1), std::to_string(++number), surface, reading};
      ASSERT_LT(k, judged.size()) << sentence << ": more words than judged";
      const auto& row = judged[k++];
      EXPECT_EQ(std::vector<std::string>(row.begin(), row.begin() + 4), found) << sentence << ": read otherwise than judged";
      wrong += row[4] == "wrong";
    }
  }
  EXPECT_EQ(k, judged.size()) << "fewer words than judged";
  std::printf("kana sentences: %zu, words: %zu, judged wrong: %zu\n", sentences->size(), judged.size(), wrong);
  EXPECT_LE(wrong, 40u);
}

// The sentence view reads each content word of the kana sentences as the popup reads the sentence at
// the word's start (one road): every word where the two differ is judged in
// kana_sentences_popup.tsv (kana_sentence_sweep --popup lists them), with which of the two is right.
TEST_F(KanaFirst, KanaSentenceWordsReadAsThePopupReadsThem) {
  const char* judged_dir = std::getenv("KIVOMAR_ENGLISH_JUDGED");
  ASSERT_NE(judged_dir, nullptr);
  auto sentences = kana_first::rows_of(fs::path(judged_dir) / "kana_sentences.txt");
  ASSERT_TRUE(sentences.has_value()) << common::error_text(sentences.error());
  const fs::path path = fs::path(judged_dir) / "kana_sentences_popup.tsv";
  auto rows = kana_first::rows_of(path);
  ASSERT_TRUE(rows.has_value()) << common::error_text(rows.error());
  // The judged rows: sentence, word number, word, the view's entry, the popup's; verdict, note.
  std::set<std::vector<std::string>> judged;
  for (const auto& row : *rows) {
    ASSERT_GE(row.size(), 6u) << path;
    EXPECT_TRUE(row[5] == "view" || row[5] == "popup" || row[5] == "both" || row[5] == "neither") << row[2] << ": " << row[5];
    judged.insert(std::vector<std::string>(row.begin(), row.begin() + 5));
  }
  size_t differences = 0;
  for (size_t n = 0; n < sentences->size(); ++n) {
    const std::string& sentence = (*sentences)[n].front();
    for (const auto& d : sentence_view_rows::popup_differences(*engine_, sentence)) {
      ++differences;
      const std::vector<std::string> found = {std::to_string(n + 1), std::to_string(d.number), d.word, d.view, d.popup};
      EXPECT_TRUE(judged.contains(found)) << "not judged: " << sentence << " " << d.word << ": view " << d.view
                                          << ", popup " << d.popup;
    }
  }
  std::printf("kana sentences: content words the view reads otherwise than the popup: %zu\n", differences);
}

// Whether an entry of a payload is a name: every definition carries a tag of the category "name".
bool is_name(const common::Json& entry) {
  return std::all_of(entry["definitions"].begin(), entry["definitions"].end(), [](const common::Json& d) {
    return std::any_of(d["tags"].begin(), d["tags"].end(),
                       [](const common::Json& t) { return t.value("category", "") == "name"; });
  });
}

// A number and its counter in kanji that the names dictionary spells as a name (三匹 さんびき, 八人,
// 十人) are the counted word, not the name: the popup's first entry at the number is the counter's
// entry spelled and read as the two (no name), the name goes, and the sentence view reads the
// counted word as one word, as the popup does.
TEST_F(KanaFirst, CountedWordsLeadBeforeNamesOfTheirSpelling) {
  const struct {
    const char* text;
    const char* at;  // the number and its counter
    const char* reading;
  } cases[] = {
      {"ねこが三匹います。", "三匹", "さんびき"},
      {"八人来ました。", "八人", "はちにん"},
      {"へやに十人います。", "十人", "じゅうにん"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    const common::Json p = lookup_at(text, c.at);
    ASSERT_EQ(p.value("kind", ""), "terms") << common::write_json(p);
    const common::Json& first = p["result"]["entries"][0];
    EXPECT_EQ(first.value("expression", ""), c.at);
    EXPECT_EQ(first.value("reading", ""), c.reading);
    EXPECT_FALSE(is_name(first)) << common::write_json(first);
    size_t same = 0;
    for (const auto& e : p["result"]["entries"]) {
      same += e.value("expression", "") == c.at && e.value("reading", "") == c.reading;
    }
    EXPECT_EQ(same, 1u);
    const common::Json view = present::sentence::sentence_payload(*engine_, text);
    const auto w = std::find_if(view["words"].begin(), view["words"].end(),
                                [&](const common::Json& x) { return x.value("surface", "") == c.at; });
    ASSERT_NE(w, view["words"].end()) << common::write_json(view);
    EXPECT_EQ(sentence_view_rows::entry_text((*w)["entry"].value("word", ""), (*w)["entry"].value("reading", "")),
              sentence_view_rows::entry_text(c.at, c.reading));
  }
}

// A name that swallows a particle of the sentence (あめ + が: 雨賀, いぬ + が: 犬賀, かわ + で: 河出,
// さる + が: 猿賀) or the copula (すき + だ: 好田), or more than a word (いく + の: 生野; いう + こ of
// こと: いう子; the き of できた: 北野), goes behind the words of its kana and still shows; the word
// meant leads where the words' own order puts it first (橋 or 箸 for はし is the order's, not the
// name's). A word that swallows a particle (雌鹿 めが "doe", 猿害 さるがい) keeps its place, as any
// longer word does, and so does a name the sentence reads as one word.
TEST_F(KanaFirst, NamesThatSwallowAParticleFollowTheWords) {
  const struct {
    const char* text;
    const char* at;       // the text from the point on
    const char* name;     // the name that swallows a particle there
    const char* first;    // the first entry, where the words' order gives the word meant
  } cases[] = {
      {"あめがふる。", "あめがふる", "雨賀", "雨"},
      {"いぬがほえる。", "いぬが", "犬賀", "犬"},
      {"かわでおよぐ。", "かわで", "河出", "川"},
      {"さるがきた。", "さるがきた", "猿賀", "さる"},  // 猿, usually written in kana, shown in the text's kana
      {"はしでたべる。", "はしで", "橋手", nullptr},
      // A name that takes in a verb and what follows it, or the first kana of the next word.
      {"あしたこうえんにいくのはだれ？", "いくのは", "生野", "行く"},
      {"ともだちがくるかどうかわからない。", "くるか", "来流華", "来る"},
      {"せんせいのいうこともきいてね。", "いうことも", "いう子", nullptr},
      // The copula and the particles of any kind the sentence reads inside the name.
      {"ケーキがすきだ。", "すきだ", "好田", "好き"},
      {"あなたのすきなたべものはなにですか。", "すきな", "寿姫奈", "好き"},
      {"それがわたしのおきにいりのうただ。", "うただ", "宇多田", "歌"},
      {"わたしはじぶんのくるまでたびをするのがすきだ。", "くるまで", "輦止", "車"},
      {"みせにあるのは、これひとつだけです。", "ひとつだけ", "一ッ岳", "一つ"},
      {"つぎのまちってどこですか？", "まちって", "まちる", "町"},
      // Where the analyser cannot read the name's kana, the view's words decide.
      {"かのじょはいまゆうふくである。", "いまゆう", "今優", "今"},
      {"りょこうにいくのはとてもたのしい。", "いくのは", "生野", "行く"},
      {"ひとびとはしろがいにはしりだした。", "しろがい", "城加", nullptr},
      // A name that begins inside a word of the sentence.
      {"かのじょはここにレジャーできたのですか。", "きたの", "北野", "来る"},
      {"トイレをおかりしていい？", "かりして", "かりす", nullptr},
      // Words keep their place.
      {"めがいたい。", "めがいたい", nullptr, "雌鹿"},
      {"さるがいた。", "さるがいた", nullptr, "猿害"},
      // The analyser's た + なか at the sentence's start is no auxiliary and a name: 田中 keeps its place.
      {"たなかさんはせんせいです。", "たなかさん", nullptr, "田中"},
      {"ゆみこがわらった。", "ゆみこが", nullptr, "由美子"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    const common::Json p = lookup_at(text, c.at);
    ASSERT_EQ(p.value("kind", ""), "terms") << common::write_json(p);
    std::vector<std::string> shown;
    std::string all;
    for (const auto& e : p["result"]["entries"]) {
      shown.push_back(e.value("expression", ""));
      all += shown.back() + " ";
    }
    if (c.name) {
      // The words of its kana come first; the name still shows.
      EXPECT_FALSE(is_name(p["result"]["entries"][0])) << all;
      EXPECT_NE(std::find(shown.begin(), shown.end(), c.name), shown.end()) << all;
    }
    if (c.first) EXPECT_EQ(shown.front(), c.first) << all;
  }
}

}  // namespace
