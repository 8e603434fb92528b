// Which entry running text reaches first: forms of 来る that IPADIC reads as another verb, text
// written in kana (verb forms, particles and auxiliaries before nouns written in kanji; words
// usually written in kana shown in kana), verbs of one kanji and する that IPADIC reads as other
// words, and names after the words.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/engine.h"
#include "engine/ja/entries.h"
#include "engine/ja/lookup.h"
#include "engine/ja/segment.h"
#include "ja/lookup_fixture.h"

namespace engine::ja {
namespace {

using ja_test::LookupDb;

// A word row as EDICT has it: its first sense's tags ("P" for common words) and the rules of its
// verbs and adjectives.
struct WordRow {
  const char* expression;
  const char* reading;
  const char* def_tags;
  const char* rules;
  int64_t score;
};

// Each row its own glossary: rows of one reading with the same glossary are one word.
std::string gloss(const char* expression, const char* reading) {
  return fmt::format("[\"{} {}\"]", expression, reading);
}

void add_words(LookupDb& db, int64_t dict, std::span<const WordRow> rows) {
  for (const WordRow& w : rows) {
    db.term(dict, {w.expression, w.reading, w.rules, w.score, gloss(w.expression, w.reading), std::string(w.def_tags)});
  }
}

// The entries as shown: headword and reading.
std::vector<std::string> shown(engine::Engine& engine, std::string_view text) {
  std::vector<std::string> out;
  auto r = engine.lookup_terms(text);
  EXPECT_TRUE(r) << common::error_text(r.error());
  if (r) {
    for (const auto& e : r->entries) out.push_back(fmt::format("{}({})", e.expression, e.reading));
  }
  return out;
}

// A text and the entries it must show first, in order.
struct FirstEntries {
  const char* text;
  std::vector<std::string> first;
};

void expect_first_entries(engine::Engine& engine, std::span<const FirstEntries> cases) {
  for (const auto& c : cases) {
    const auto got = shown(engine, c.text);
    ASSERT_GE(got.size(), c.first.size()) << c.text << ": " << fmt::format("{}", fmt::join(got, " "));
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + static_cast<ptrdiff_t>(c.first.size())), c.first)
        << c.text << ": " << fmt::format("{}", fmt::join(got, " "));
  }
}

// A dictionary of words as EDICT has them (its first sense's tags, "P" for common words, the
// rules of its verbs and adjectives) and a dictionary of names, of higher priority, whose tags are
// of the category "name".
class RunningText : public ::testing::Test {
 protected:
  void SetUp() override {
    const int64_t words = db_.dict("Words", 1);
    const int64_t names = db_.dict("Names", 2);
    const WordRow word_rows[] = {
        {"為る", "する", "vs-i uk P", "vs", 100},  {"市内", "しない", "n adj-no P", "", 100},
        {"城", "しろ", "n P", "", 100},            {"白", "しろ", "n adj-no P", "", 99},
        {"来る", "くる", "vk vi P", "vk", 100},     {"来る", "きたる", "adj-pn", "v5", 0},
        {"来", "らい", "pref P", "", 100},         {"庫内", "こない", "n", "", 0},
        {"北", "きた", "n P", "", 100},            {"雇用", "こよう", "n vs P", "vs", 100},
        {"此れ", "これ", "pn uk P", "", 100},      {"此れは", "これは", "exp uk", "", 0},
        {"此処", "ここ", "pn uk P", "", 100},      {"個々", "ここ", "n adj-no P", "", 100},
        {"寿司", "すし", "n P", "", 100},          {"饂飩", "うどん", "n uk P", "", 100},
        {"は", "は", "prt P", "", 100},            {"刃", "は", "n", "", 0},
        {"派", "は", "n P", "", 100},              {"歯", "は", "n P", "", 100},
        {"真下", "ました", "n adj-no", "", 0},     {"増す", "ます", "v5s vi vt P", "v5", 100},
        {"ます", "ます", "aux-v", "", 99},         {"です", "です", "aux-v P", "", 100},
        {"す", "す", "aux", "", 0},                {"酢", "す", "n P", "", 100},
        {"巣", "す", "n P", "", 100},              {"時", "とき", "n P", "", 100},
        {"朱鷺", "とき", "n uk", "", 0},           {"映画", "えいが", "n P", "", 100},
        {"映", "えい", "n", "", 0},                {"タワー", "たわー", "n P", "", 100},
        {"田", "た", "n P", "", 100},              {"行く", "いく", "v5k-s vi P", "v5", 100},
        {"とき", "とき", "n", "", 0},              {"佝僂", "くる", "n uk", "", 0},
        // Verbs of one kanji and する, the godan verbs in す spelt like their forms, the nouns of
        // their kanji and of the kanji and し.
        {"反する", "はんする", "vs-s vi P", "vs", 100}, {"反す", "かえす", "v5s vt P", "v5", 100},
        {"反し", "かえし", "n", "", 0},            {"反", "はん", "n P", "", 100},
        {"達する", "たっする", "vs-s P", "vs", 100}, {"達す", "たっす", "v5s vs-c", "v5", 0},
        {"達し", "たっし", "n", "", 0},            {"関する", "かんする", "vs-s P", "vs", 100},
        {"関", "せき", "n P", "", 100},            {"対する", "たいする", "vs-s P", "vs", 100},
        {"対", "たい", "n P", "", 100},            {"消す", "けす", "v5s vt P", "v5", 100},
        {"消する", "しょうする", "vs-s vi", "vs", 0},
        // Words of one kana spelling: a common noun and a rare or dialect verb (往ぬ, 献じる), a
        // common verb and the nouns of its kana; a set phrase and the verb IPADIC reads into it
        // with まい and ない; a particle and a word of that spelling in old kana.
        {"犬", "いぬ", "n P", "", 100},            {"往ぬ", "いぬ", "v5n vn vi ksb", "v5", 0},
        {"堅持", "けんじ", "n vs P", "vs", 100},    {"献じる", "けんじる", "v1 vt", "v1", 0},
        {"山", "やま", "n P", "", 100},            {"止む", "やむ", "v5m vi P", "v5", 100},
        {"勇気", "ゆうき", "n adj-na P", "", 100},  {"結う", "ゆう", "v5u vt P", "v5", 100},
        {"御構いなく", "おかまいなく", "exp pol", "", 0}, {"置く", "おく", "v5k vt P", "v5", 100},
        {"奥", "おく", "n P", "", 100},            {"なんか", "なんか", "prt adv P", "", 100},
        {"南瓜", "なんか", "ok n uk", "", -1},
        // A written form of several readings: the common one the dictionary ranks first, a clock time.
        {"何時", "いつ", "pn uk P", "", 100},       {"何時", "なんじ", "n P", "", 99},
        {"何時", "なんどき", "n-adv", "", -2},      {"起きる", "おきる", "v1 vi P", "v1", 100},
        // Nouns whose kana IPADIC reads as a conditional of a suffix, after which it adds an
        // auxiliary, or as an auxiliary of the classical language.
        {"社宅", "しゃたく", "n P", "", 100},       {"下車", "げしゃ", "n vs P", "vs", 100},
        {"げす", "げす", "aux-v arch pol", "", -200},
        // A common verb, a set phrase spelt like one of its forms, a dialect auxiliary spelt like
        // another verb's potential, the nouns of a verb's stem, a verb the honorific request
        // reaches, and two common nouns of one reading whose frequencies differ.
        {"成る", "なる", "v5r vi uk P", "v5", 100}, {"なりません", "なりません", "exp", "", 0},
        {"晴れる", "はれる", "v1 vi P", "v1", 100}, {"はる", "はる", "v5r aux-v suf hon ksb:", "v5", 0},
        {"晴れ", "はれ", "n P", "", 100},           {"下がる", "さがる", "v5r vi P", "v5", 100},
        {"お下がり", "おさがり", "n adj-no", "", 0}, {"押す", "おす", "v5s vt P", "v5", 100},
        {"風邪", "かぜ", "n P", "", 100},           {"風", "かぜ", "n P", "", 100},
        // A word of two kanji written with the second in kana, and the words of its first kanji
        // and of its reading.
        {"水筒", "すいとう", "n P", "", 100},       {"水", "みず", "n P", "", 100},
        {"出納", "すいとう", "n vs P", "vs", 100},  {"問う", "とう", "v5u-s vt P", "v5", 100},
        // Verbs in kana the analyser reads as other words: a godan verb after a word of its own
        // kana (ある + いて), verbs in frames of respect after お, the nouns of お and their stems (the
        // one marked a word of respect among them), the noun of a verb's stem before です, and
        // readings of one number and counter.
        {"歩く", "あるく", "v5k vi P", "v5", 100},  {"有る", "ある", "v5r-i vi uk P", "v5", 100},
        {"忘れる", "わすれる", "v1 vt P", "v1", 100}, {"負わす", "おわす", "v5s vt", "v5", 0},
        {"越す", "こす", "v5s vi P", "v5", 100},   {"お越し", "おこし", "n hon P", "", 100},
        {"起こす", "おこす", "v5s vt P", "v5", 100}, {"掛ける", "かける", "v1 vt uk P", "v1", 100},
        {"お掛け", "おかけ", "n", "", 0},          {"持つ", "もつ", "v5t vt P", "v5", 100},
        {"御", "おん", "pref hon", "", 0},          {"温泉", "おんせん", "n P", "", 100},
        {"お餅", "おもち", "n P", "", 100},         {"休む", "やすむ", "v5m vi P", "v5", 100},
        {"休み", "やすみ", "n P", "", 100},         {"お金", "おかね", "n P", "", 100},
        {"兼ねる", "かねる", "v1 vt P", "v1", 100},  {"五分", "ごぶ", "n P", "", 100},
        {"五分", "ごふん", "n", "", 0},            {"十分", "じゅうぶん", "adj-na n P", "", 100},
        {"十分", "じっぷん", "n", "", 0},          {"十分", "じゅっぷん", "n", "", -1},
        {"十分", "じゅうふん", "n rk", "", -2},
        // Stems the analyser reads as nouns before に (お + まち, お + はなし, お + こめ), the nouns of
        // お, a verb of humility and a common verb of one stem (おり), the numbers and counted words
        // of other kinds (a fraction, a clock time).
        {"待つ", "まつ", "v5t vt P", "v5", 100},    {"雄町", "おまち", "n", "", 0},
        {"話す", "はなす", "v5s vt P", "v5", 100},  {"お話", "おはなし", "n P", "", 100},
        {"込める", "こめる", "v1 vt P", "v1", 100}, {"お米", "おこめ", "n P", "", 100},
        {"居る", "おる", "v5r vi uk hum P", "v5", 100}, {"降りる", "おりる", "v1 vi P", "v1", 100},
        {"求める", "もとめる", "v1 vt P", "v1", 100}, {"万年青", "おもと", "n", "", 0},
        {"四", "よん", "num P", "", 100},          {"四分", "しぶん", "n", "", 0},
        {"二", "に", "num P", "", 100},            {"二時", "にじ", "n P", "", 100},
    };
    add_words(db_, words, word_rows);
    db_.tag(words, "P", "popular", "common word");
    db_.tag(words, "rk", "spelling", "rarely used kana form");
    db_.tag(words, "hum", "", "humble (kenjougo) language");
    db_.tag(names, "s", "name", "surname");
    db_.tag(names, "g", "name", "given name");
    const std::pair<const char*, const char*> name_rows[] = {
        {"寿古", "す"},   {"映", "あき"},   {"映", "あきら"}, {"映", "あんばい"}, {"映", "えい"},
        {"タワ", "たわ"}, {"たわ", "たわ"}, {"多葉", "たわ"}, {"田和", "たわ"},   {"田中", "たなか"},
        {"田中", "でんちゅう"}, {"くる", "くる"},
    };
    for (const auto& [expression, reading] : name_rows) {
      db_.term(names, {expression, reading, "", 0, gloss(expression, reading), std::string("s g")});
    }
    const int64_t ranks = db_.dict("Ranks", 0);
    for (const auto& [expression, reading, rank] :
         {std::tuple{"風", "かぜ", 406}, std::tuple{"風邪", "かぜ", 4500}, std::tuple{"晴れる", "はれる", 13000},
          std::tuple{"晴れ", "はれ", 7500}, std::tuple{"お金", "おかね", 407}, std::tuple{"兼ねる", "かねる", 10431},
          std::tuple{"待つ", "まつ", 303}, std::tuple{"持つ", "もつ", 97}, std::tuple{"話す", "はなす", 1454},
          std::tuple{"お話", "おはなし", 1218}, std::tuple{"込める", "こめる", 15181}, std::tuple{"居る", "おる", 2421},
          std::tuple{"降りる", "おりる", 5000}}) {
      db_.meta(ranks, expression, "freq", fmt::format(R"({{"reading":"{}","frequency":{}}})", reading, rank));
    }
    auto conn = db_.engine().db->lock();
    ASSERT_TRUE(conn->exec(fmt::format("INSERT INTO kanji(dict, character, onyomi, kunyomi) "
                                       "VALUES ({}, '水', 'スイ', 'みず みず-')",
                                       words)));
  }

  std::vector<std::string> entries(std::string_view text) { return shown(db_.engine(), text); }

  LookupDb db_{true};
};

TEST_F(RunningText, TheEntriesEachTextReachesFirst) {
  const FirstEntries cases[] = {
      // 来る as IPADIC reads it: the godan 来る (きたる) with れる, the ichidan 来れる, こる, 来す.
      {"来られる", {"来る(くる)", "来る(きたる)"}},
      {"来られた", {"来る(くる)", "来る(きたる)"}},
      {"来れる", {"来る(くる)"}},
      {"来れない", {"来る(くる)"}},
      {"来させる", {"来る(くる)"}},
      {"こられる", {"来る(くる)"}},
      // Verb forms written in kana before nouns of the same reading written in kanji; する is
      // usually written in kana and shown so.
      {"しない", {"する(する)", "市内(しない)"}},
      {"しろ", {"する(する)", "城(しろ)", "白(しろ)"}},
      // Nouns a verb form reaches only because they have no rules come after it (the noun 佝僂,
      // usually written くる, and the name くる).
      {"こない", {"来る(くる)", "庫内(こない)", "くる(くる)"}},
      {"きた", {"来る(くる)", "北(きた)"}},
      {"こよう", {"来る(くる)", "雇用(こよう)"}},
      // In running text: は of これは, ま of 行きました, す of です.
      {"はペンです", {"は(は)"}},
      {"ました。", {"ます(ます)", "増す(ます)", "真下(ました)"}},
      {"す。", {"す(す)", "酢(す)", "巣(す)"}},
      // Words usually written in kana are shown in kana; kana nouns keep their first place.
      {"これは", {"これは(これは)", "これ(これ)"}},
      {"これ", {"これ(これ)"}},
      {"ここ", {"ここ(ここ)", "個々(ここ)"}},
      {"すし", {"寿司(すし)"}},
      {"うどん", {"うどん(うどん)"}},
      // Rare words spelt in kana or usually written in kana do not pass the common word of their
      // reading.
      {"とき", {"時(とき)"}},
      // Text with kanji is not reordered by these rules.
      {"行きました", {"行く(いく)"}},
      // A verb of one kanji and する in the forms IPADIC gives to a godan verb in す or to the
      // kanji's noun comes before that verb and the nouns spelt like the text, unless the godan
      // verb is the more common (消す, not the rare 消する).
      {"反して", {"反する(はんする)", "反す(かえす)"}},
      {"反した", {"反する(はんする)", "反す(かえす)"}},
      {"反し、", {"反する(はんする)", "反し(かえし)"}},
      {"反される", {"反する(はんする)", "反す(かえす)"}},
      {"達した", {"達する(たっする)", "達す(たっす)"}},
      {"達し", {"達する(たっする)"}},
      {"関した", {"関する(かんする)"}},
      {"対しない", {"対する(たいする)"}},
      {"消した", {"消す(けす)", "消する(しょうする)"}},
      // A rare verb does not pass the common word of its spelling, whether the text is its
      // dictionary form or its stem.
      {"いぬをみました", {"犬(いぬ)", "往ぬ(いぬ)"}},
      {"けんじ", {"堅持(けんじ)"}},
      // IPADIC reads words in kana into verbs in forms no word ends in (止む's 未然形) or with the
      // auxiliaries of the classical language (ゆう + き).
      {"やま", {"山(やま)"}},
      {"ゆうき", {"勇気(ゆうき)"}},
      // No auxiliary follows まい: the set phrase is the text.
      {"おかまいなく", {"御構いなく(おかまいなく)"}},
      // A word in old kana is not shown in kana, nor joined to the particle of that spelling.
      {"なんか", {"なんか(なんか)", "南瓜(なんか)"}},
      // A number and its counter, as the analyser reads them, are a clock time (何 + 時); the rare
      // reading なんどき is not brought forward.
      {"何時に起きますか", {"何時(なんじ)", "何時(いつ)", "何時(なんどき)"}},
      // A conditional form takes ば alone; an auxiliary of the classical language does not pass a
      // common noun.
      {"しゃたく", {"社宅(しゃたく)"}},
      {"げしゃ", {"下車(げしゃ)"}},
      // A set phrase that only spells a form of a common verb as the analyser reads it comes after
      // the verb; a dialect auxiliary reached as another verb's potential comes after the common
      // verb the analyser reads; no がる follows a verb's stem (お + さ + がり is no 押す), and the
      // honorific request お〜ください is its verb.
      {"なりません", {"なる(なる)", "なりません(なりません)"}},
      {"はれて", {"晴れる(はれる)"}},
      {"おさがりください", {"下がる(さがる)", "お下がり(おさがり)"}},
      // A verb's stem alone is no likelier than a noun of its kana; nouns of one kana come by their
      // frequency.
      {"はれ", {"晴れ(はれ)", "晴れる(はれる)"}},
      {"かぜ", {"風(かぜ)", "風邪(かぜ)"}},
      // A word written with its first kanji and the rest in kana, where the analyser reads the
      // kanji as a noun and the kana as a word of its own (水 + とう): the word the kanji starts.
      {"水とうと", {"水筒(すいとう)", "水(みず)"}},
  };
  expect_first_entries(db_.engine(), cases);
}

// Verbs written in kana where the analyser reads other words into them, and a number with its
// counter: a godan verb's て form after a word of its own kana (ある + いて); a verb in a frame of
// respect on its stem after お (お〜ください, お〜なく, お〜になる, お〜する), or the noun of respect
// the frame is built on (お越しください; a noun not so marked, お掛け, is not the frame's word); a
// noun before です, not the verb's stem made polite; a noun before になる becoming something (お金)
// where readers meet it clearly more often than the verb;
// a number and counter read with the sounds where they meet (十 + 分: じゅっぷん, not じっぷん, which
// the analyser's reading does not give) in its sentence, a rare reading not brought forward.
TEST_F(RunningText, KanaVerbsFramesOfRespectAndCountedWords) {
  const FirstEntries cases[] = {
      {"あるいて", {"歩く(あるく)", "ある(ある)"}},
      {"あるいた", {"歩く(あるく)"}},
      {"おわすれなく", {"忘れる(わすれる)"}},
      {"おこしください", {"お越し(おこし)"}},
      {"おかけください", {"かける(かける)"}},
      {"おかけになって", {"かける(かける)"}},
      {"おもちします", {"持つ(もつ)"}},
      {"おもちしました", {"持つ(もつ)"}},
      {"やすみです", {"休み(やすみ)", "休む(やすむ)"}},
      {"おかねになる", {"お金(おかね)"}},
      // Before に, the stem the analyser reads as a noun is the frame's verb unless readers clearly
      // meet the noun with its お more often (お金, not 兼ねる) or the noun has no rank and the verb is
      // not among the words met most (お米, not 込める): お話 ranks near 話す, 雄町 and お餅 have none.
      {"おまちになります", {"待つ(まつ)"}},
      {"おもちになります", {"持つ(もつ)"}},
      {"おはなしになります", {"話す(はなす)"}},
      {"おこめになります", {"お米(おこめ)"}},
      // The frame's verb is no verb of humility (おる, said of oneself), and the humble frame is
      // read where the analyser cuts the stem's last kana into another word (おもと + めし + ます).
      {"おおりください", {"降りる(おりる)", "おる(おる)"}},
      {"おおりになります", {"降りる(おりる)", "おる(おる)"}},
      {"おもとめします", {"求める(もとめる)"}},
      // A clock time is no word of a number of hours.
      {"二時間です", {"二(に)", "二時(にじ)"}},
      // No verb's stem ends in ん: お + ん + せん is no humble frame of a word of respect (御).
      {"おんせん", {"温泉(おんせん)"}},
      // Alone, a number and counter the analyser reads is no likelier an uncommon reading.
      {"五分です", {"五分(ごぶ)"}},
      {"十分", {"十分(じゅうぶん)"}},
  };
  expect_first_entries(db_.engine(), cases);
  // In its sentence (the tokens as the analyser reads them there) it is that reading, with the
  // sounds where the two meet.
  // A fraction of 分 where the dictionary has no minutes of that number goes behind the number.
  for (const auto& [text, reading] :
       {std::pair{"五分です", "ごふん"}, std::pair{"十分", "じゅっぷん"}, std::pair{"四分です", "よん"}}) {
    auto found = db_.engine().lookup_terms(text);
    ASSERT_TRUE(found);
    auto tokens = segment(*db_.engine().segmenter, text);
    ASSERT_TRUE(tokens);
    lookup::prefer_counted_reading(found->entries, *tokens, true);
    EXPECT_EQ(found->entries[0].reading, reading) << text;
  }
  // The frame's chain: the frame, then the steps of its own verb.
  auto r = db_.engine().lookup_terms("おかけになって");
  ASSERT_TRUE(r && !r->entries.empty());
  EXPECT_EQ(r->entries[0].inflection_chains,
            std::vector<InflectionChain>{(InflectionChain{step("尊敬", "お〜になる"), step("て形")})});
}

// The sentence's rules read a text's tokens for its number and counter only where the check lets
// them: the entries a counted reading moves are ones it lets through, and it stops words that no
// count spells (休み, お金), which most points of a sentence are.
TEST_F(RunningText, TheCountedReadingMovesOnlyEntriesTheCheckLetsThrough) {
  for (const auto& [text, may_move] : {std::pair{"五分です", true}, std::pair{"十分", true}, std::pair{"四分です", true},
                                       std::pair{"二時間です", true}, std::pair{"やすみです", false},
                                       std::pair{"おかねになる", false}}) {
    auto found = db_.engine().lookup_terms(text);
    ASSERT_TRUE(found) << text;
    auto tokens = segment(*db_.engine().segmenter, text);
    ASSERT_TRUE(tokens) << text;
    std::vector<TermEntry> moved = found->entries;
    lookup::prefer_counted_reading(moved, *tokens, true);
    const auto order = [](const std::vector<TermEntry>& entries) {
      std::vector<std::pair<std::string, std::string>> out;
      for (const TermEntry& e : entries) out.emplace_back(e.expression, e.reading);
      return out;
    };
    EXPECT_EQ(lookup::counted_reading_may_move(found->entries), may_move) << text;
    if (order(moved) != order(found->entries)) EXPECT_TRUE(may_move) << text << " moved";
  }
}

// Words of one kana whose scores run the other way from how often readers meet them (a rare sense
// of the zodiac, 戌, a hoe, 鋤, and the reading ふた of 二 scored above the dog, 好き and the lid; a
// word whose entry takes in a name of its spelling, scored by another dictionary), and common
// verbs whose forms the analyser reads into the kana of a noun (み + ず, the literary negative of
// 見る; はこ, 履こう's stem without its う), and kana alone that is a noun or a verb.
TEST(KanaOfSeveralWords, LeadsWithTheWordReadersMeetMost) {
  LookupDb db(true);
  const int64_t words = db.dict("Words", 1);
  const int64_t names = db.dict("Names", 0);
  db.tag(words, "P", "popular", "common word");
  db.tag(names, "s", "name", "surname");
  db.term(names, {"箸", "はし", "", 5000, R"(["Hashi"])", std::string("s")});
  const WordRow rows[] = {
      {"橋", "はし", "n P", "", 100},          {"箸", "はし", "n P", "", 100},
      {"戌", "いぬ", "n P", "", 101},          {"犬", "いぬ", "n P", "", 100},
      {"鋤", "すき", "n", "", 101},            {"好き", "すき", "adj-na n P", "", 100},
      {"隙", "すき", "n P", "", 100},          {"二", "ふた", "num P", "", 101},
      {"二", "に", "num P", "", 100},          {"蓋", "ふた", "n P", "", 100},
      {"見る", "みる", "v1 vt P", "v1", 100},  {"水", "みず", "n P", "", 100},
      {"箱", "はこ", "n P", "", 100},          {"履く", "はく", "v5k vt P", "v5", 100},
      {"吐く", "はく", "v5k vt P", "v5", 100},
      {"役", "やく", "n P", "", 100},          {"焼く", "やく", "v5k vt P", "v5", 100},
      {"都合", "つごう", "n P", "", 100},      {"継ぐ", "つぐ", "v5g vt P", "v5", 100},
      {"意向", "いこう", "n P", "", 100},      {"行く", "いく", "v5k-s vi P", "v5", 100},
      {"自社", "じしゃ", "n P", "", 100},      {"辞す", "じす", "v5s vi P", "v5", 100},
      {"県内", "けんない", "n P", "", 100},    {"蹴る", "ける", "v5r vt P", "v5", 100},
      {"患者", "かんじゃ", "n P", "", 100},    {"噛む", "かむ", "v5m vt P", "v5", 100},
      {"飛行", "ひこう", "n P", "", 100},      {"引く", "ひく", "v5k vt uk P", "v5", 100},
      // Intention and imperative forms before nouns of their kana, a verb spelt as it stands after
      // nouns of its kana, a suffix, and forms the analyser reads with steps that follow no such
      // form (こが + た, 濃く + たい).
      {"向く", "むく", "v5k vi P", "v5", 100}, {"向こう", "むこう", "n P", "", 100},
      {"向かう", "むかう", "v5u vi P", "v5", 100}, {"迎え", "むかえ", "n P", "", 100},
      {"池", "いけ", "n P", "", 100},          {"憩う", "いこう", "v5u vi P", "v5", 101},
      {"囲う", "かこう", "v5u vt P", "v5", 101}, {"下降", "かこう", "n vs P", "vs", 100},
      {"加工", "かこう", "n vs P", "vs", 100},  {"博", "はく", "n-suf P", "", 100},
      {"漕ぐ", "こぐ", "v5g vt P", "v5", 100}, {"小型", "こがた", "adj-no n P", "", 100},
      {"濃い", "こい", "adj-i P", "adj-i", 100}, {"国体", "こくたい", "n P", "", 100},
      {"長大", "ちょうだい", "adj-na n P", "", 101}, {"拾う", "ひろう", "v5u vt P", "v5", 101},
      {"疲労", "ひろう", "n vs P", "vs", 100},
  };
  add_words(db, words, rows);
  // A word with a sense usually written in kana, marked on that sense.
  db.term(words, {"頂戴", "ちょうだい", "vs", 100, R"(["receiving; being given","(exp, uk) please"])",
                  std::string("n vs hum P")});
  // Frequency ranks, each on the reading it names: 二's belongs to に, not to ふた.
  const int64_t ranks = db.dict("Ranks", 0);
  for (const auto& [expression, reading, rank] :
       {std::tuple{"犬", "いぬ", 542}, std::tuple{"好き", "すき", 86}, std::tuple{"隙", "すき", 9000},
        std::tuple{"二", "に", 20}, std::tuple{"蓋", "ふた", 8000}, std::tuple{"水", "みず", 300},
        std::tuple{"見る", "みる", 30}, std::tuple{"箱", "はこ", 1500}, std::tuple{"履く", "はく", 4000},
        std::tuple{"吐く", "はく", 3000}, std::tuple{"役", "やく", 244}, std::tuple{"焼く", "やく", 3153},
        std::tuple{"都合", "つごう", 1000}, std::tuple{"継ぐ", "つぐ", 5000}, std::tuple{"意向", "いこう", 2000},
        std::tuple{"行く", "いく", 30}, std::tuple{"飛行", "ひこう", 200}, std::tuple{"引く", "ひく", 700},
        std::tuple{"向く", "むく", 15627}, std::tuple{"向こう", "むこう", 7500}, std::tuple{"向かう", "むかう", 963},
        std::tuple{"迎え", "むかえ", 906}, std::tuple{"池", "いけ", 1940}, std::tuple{"憩う", "いこう", 23000},
        std::tuple{"囲う", "かこう", 20000}, std::tuple{"下降", "かこう", 7000}, std::tuple{"加工", "かこう", 2475},
        std::tuple{"博", "はく", 1000}, std::tuple{"長大", "ちょうだい", 10450}, std::tuple{"頂戴", "ちょうだい", 5315},
        std::tuple{"拾う", "ひろう", 7950}, std::tuple{"疲労", "ひろう", 4000}}) {
    db.meta(ranks, expression, "freq", fmt::format(R"({{"reading":"{}","frequency":{}}})", reading, rank));
  }
  const FirstEntries cases[] = {
      // By frequency, whatever the scores; a word without a rank after those with one.
      {"いぬ。", {"犬(いぬ)", "戌(いぬ)"}},
      // Without ranks, in the dictionary's order: a name's score is no word's.
      {"はし。", {"橋(はし)", "箸(はし)"}},
      {"すき", {"好き(すき)", "隙(すき)", "鋤(すき)"}},
      {"ふた", {"蓋(ふた)", "二(ふた)"}},
      // The noun of the kana before a verb read into it through a literary step or a stem that
      // ends no word, however frequent the verb.
      {"みず", {"水(みず)", "見る(みる)"}},
      {"みずを", {"水(みず)", "見る(みる)"}},
      {"はこ", {"箱(はこ)"}},
      // Kana alone: a noun met clearly more often than the verb spelt so, or than the verb of that
      // form, leads it; a verb met more often stays first, and so does a verb where the text goes
      // on as its form.
      {"やく。", {"役(やく)", "焼く(やく)"}},
      {"つごう", {"都合(つごう)"}},
      {"いこう。", {"行く(いく)", "意向(いこう)"}},
      {"ひこう。", {"飛行(ひこう)", "ひく(ひく)"}},
      {"やくことがある", {"焼く(やく)"}},
      // An intention or an imperative form where the text ends, a content word follows or a particle
      // of case rules it out: a noun met more often leads it, and any ranked noun where the particle
      // rules it out; a verb met more often stays first (いけ。, go!), and so does a form the text
      // goes on as (むこうか).
      {"むこう。", {"向こう(むこう)", "向く(むく)"}},
      {"むこう本", {"向こう(むこう)", "向く(むく)"}},
      {"むこうか", {"向く(むく)", "向こう(むこう)"}},
      {"むかえ。", {"迎え(むかえ)", "向かう(むかう)"}},
      {"いけ。", {"行く(いく)", "池(いけ)"}},
      {"いけに", {"池(いけ)", "行く(いく)"}},
      // を rules out any verb's form: a ranked noun of the kana leads a verb met more often.
      {"ひろう。", {"拾う(ひろう)", "疲労(ひろう)"}},
      {"ひろうを", {"疲労(ひろう)", "拾う(ひろう)"}},
      // A verb spelt as it stands goes behind a noun met clearly more often, past the verbs between
      // (憩う past 行く's intention) and, where it is of no JLPT level, past other nouns (囲う past
      // 下降, ranked 7,000, behind 加工, 2,475); a suffix is no word of kana alone (博, 1,000, for
      // はく).
      {"いこう。", {"行く(いく)", "意向(いこう)", "憩う(いこう)"}},
      {"かこう。", {"下降(かこう)", "加工(かこう)", "囲う(かこう)"}},
      {"はく。", {"履く(はく)", "吐く(はく)"}},
      // A word with a sense usually written in kana before one without, not clearly met less often.
      {"ちょうだい。", {"頂戴(ちょうだい)", "長大(ちょうだい)"}},
      // た follows a 連用 form alone and たい a verb's: こが + た and 濃く + たい are no forms.
      {"こがた。", {"小型(こがた)"}},
      {"こくたい。", {"国体(こくたい)"}},
      // Contractions of speech are no likelier than a noun of their kana: a conditional run into
      // its ending (辞せば as じしゃ), ん for ら (蹴らない as けんない), じゃ for では (噛んでは).
      {"じしゃ。", {"自社(じしゃ)"}},
      {"けんない。", {"県内(けんない)"}},
      {"かんじゃ。", {"患者(かんじゃ)"}},
  };
  expect_first_entries(db.engine(), cases);
}

// No entry reaches a word through steps the grammar lacks: a noun is no form of a verb (奥 for the
// おか of おかまいなく), nothing follows まい, a stem no word ends in is no form, the auxiliaries of
// the classical language are no step; and no entry holds the lines of two words.
TEST_F(RunningText, NoEntryHasAChainTheGrammarLacks) {
  for (const char* text : {"おかまいなく", "やま", "ゆうき", "いぬ", "けんじ", "なんか"}) {
    auto r = db_.engine().lookup_terms(text);
    ASSERT_TRUE(r) << common::error_text(r.error());
    for (const TermEntry& e : r->entries) {
      for (const InflectionChain& chain : e.inflection_chains) {
        std::vector<std::string> names;
        for (const InflectionStep& s : chain) names.push_back(s.name);
        EXPECT_TRUE(e.expression != "奥" || chain.empty()) << text << ": 奥 " << fmt::format("{}", fmt::join(names, " "));
        EXPECT_EQ(std::count(names.begin(), names.end(), "否定推量") && names.size() > 1, false)
            << text << ": " << e.expression << " " << fmt::format("{}", fmt::join(names, " "));
        for (const char* classical : {"き", "じ", "つ", "り"}) {
          EXPECT_EQ(std::count(names.begin(), names.end(), classical), 0) << text << ": " << e.expression;
        }
      }
      EXPECT_FALSE((e.expression == "止む" || e.expression == "結う") && e.source_text == text)
          << text << " is read as " << e.expression;
      EXPECT_FALSE(e.expression == "奥" && e.source_length > 1) << text << " reaches 奥 over " << e.source_length;
      if (e.expression == "なんか") {
        for (const Definition& d : e.definitions) EXPECT_NE(d.glossary.dump(), "[\"南瓜 なんか\"]");
      }
    }
  }
}

TEST_F(RunningText, NamesComeAfterTheWordsAtMostThree) {
  const struct {
    const char* text;
    std::vector<std::string> all;
  } cases[] = {
      // Names reached by a single kanji or a katakana word's reading follow every word, three of
      // them.
      {"映画", {"映画(えいが)", "映(えい)", "映(あき)", "映(あきら)", "映(あんばい)"}},
      {"タワー", {"タワー(たわー)", "田(た)", "タワ(たわ)", "たわ(たわ)", "多葉(たわ)"}},
      // A text that is a name further than any word reaches keeps all its names first.
      {"田中さん", {"田中(たなか)", "田中(でんちゅう)", "田(た)"}},
      // Only names: all of them.
      {"寿古", {"寿古(す)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(entries(c.text), c.all) << c.text;
}

// A dictionary writes each spelling of a word as a row of its own with the same glossary (EDICT:
// 分かる, 解る, 判る read わかる; 終わる, 終る, 了る read おわる). A text in kana reaches them all: the
// word's Chinese line and senses are shown once, the spellings named with them; the marker of one
// spelling (判る's irregular okurigana) is left out. A word shown in kana reads its kana spelling's
// frequency first, its kanji spelling's pitch where the kana spelling has none.
TEST(OneWord, RowsOfOneWordAreShownOnceWithTheirSpellings) {
  LookupDb db;
  const int64_t words = db.dict("Words", 1);
  const int64_t names = db.dict("Names", 2);
  db.tag(words, "uk", "misc", "usually kana");
  db.tag(words, "io", "expression", "irregular okurigana");
  db.tag(words, "zh", "dictionary", "Chinese");
  db.tag(names, "s", "name", "surname");
  const struct {
    const char* expression;
    const char* reading;
    const char* tags;
    int64_t score;
    const char* glossary;
  } rows[] = {
      {"分かる", "わかる", "zh uk", 100, R"(["懂"])"},        {"分かる", "わかる", "uk", 100, R"(["to understand"])"},
      {"解る", "わかる", "zh uk", 90, R"(["懂"])"},          {"解る", "わかる", "uk", 90, R"(["to understand"])"},
      {"判る", "わかる", "uk io", 80, R"(["to understand"])"}, {"終わる", "おわる", "", 100, R"(["to end"])"},
      {"終る", "おわる", "", 90, R"(["to end"])"},           {"了る", "おわる", "", 0, R"(["to end"])"},
      {"子", "こ", "", 100, R"(["child"])"},                  {"出来る", "できる", "uk", 100, R"(["to be able"])"},
      // Other words of one kana: a word written so as its own headword and one usually written
      // so, either first; two words usually written in one kana.
      {"ます", "ます", "", 100, R"(["polite"])"},            {"鱒", "ます", "uk", 0, R"(["trout"])"},
      {"此れ", "これ", "uk", 100, R"(["this"])"},            {"これ", "これ", "", 0, R"(["hey"])"},
      {"居る", "いる", "uk", 100, R"(["to be"])"},           {"要る", "いる", "uk", 90, R"(["to need"])"},
      // One word in two spellings, the second the one readers meet.
      {"御飯", "ごはん", "", 100, R"(["cooked rice"])"},      {"ご飯", "ごはん", "", 100, R"(["cooked rice"])"},
  };
  for (const auto& r : rows) db.term(words, {r.expression, r.reading, "", r.score, r.glossary, std::string(r.tags)});
  for (const char* name : {"子", "黄", "許"}) db.term(names, {name, "こ", "", 0, R"(["Ko"])", std::string("s")});
  db.meta(words, "出来る", "freq", "1937");
  db.meta(words, "出来る", "pitch", R"({"reading": "できる", "pitches": [{"position": 2}]})");
  db.meta(words, "できる", "freq", "116");
  db.meta(words, "ます", "freq", "1077");
  db.meta(words, "鱒", "freq", "15500");
  db.meta(words, "いる", "freq", "17");
  db.meta(words, "これ", "freq", "30");
  db.meta(words, "御飯", "freq", "23500");
  db.meta(words, "ご飯", "freq", "2432");

  auto spellings = [](const Definition& d) {
    std::vector<std::string> out;
    for (const TagInfo& t : d.tags) {
      if (t.category == "expression") out.push_back(t.name);
    }
    return out;
  };
  auto r = db.engine().lookup_terms("わかる");
  ASSERT_TRUE(r && !r->entries.empty()) << (r ? "" : common::error_text(r.error()));
  const TermEntry& understand = r->entries.front();
  EXPECT_EQ(understand.expression, "わかる");
  ASSERT_EQ(understand.definitions.size(), 2u);
  EXPECT_EQ(understand.definitions[0].glossary, common::Json::parse(R"(["懂"])"));
  EXPECT_EQ(spellings(understand.definitions[0]), (std::vector<std::string>{"分かる", "解る"}));
  EXPECT_EQ(understand.definitions[1].glossary, common::Json::parse(R"(["to understand"])"));
  EXPECT_EQ(spellings(understand.definitions[1]), (std::vector<std::string>{"分かる", "解る", "判る"}));
  EXPECT_EQ(understand.definitions[1].score, 100);

  // Written in kanji, a spelling is its own entry, its markers kept and no spelling named.
  r = db.engine().lookup_terms("判る");
  ASSERT_TRUE(r && !r->entries.empty());
  EXPECT_EQ(r->entries.front().expression, "判る");
  EXPECT_EQ(spellings(r->entries.front().definitions.front()), (std::vector<std::string>{"io"}));

  // Spellings a text in kana reaches as entries of their own join the first.
  r = db.engine().lookup_terms("おわる");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->entries.size(), 1u);
  EXPECT_EQ(r->entries.front().expression, "終わる");
  EXPECT_EQ(spellings(r->entries.front().definitions.front()), (std::vector<std::string>{"終わる", "終る", "了る"}));

  // Names of one reading share their glossary without being one name: they stay apart.
  r = db.engine().lookup_terms("こ");
  ASSERT_TRUE(r);
  std::vector<std::string> shown;
  for (const TermEntry& e : r->entries) shown.push_back(e.expression);
  EXPECT_EQ(shown, (std::vector<std::string>{"子", "黄", "許"}));

  r = db.engine().lookup_terms("できる");
  ASSERT_TRUE(r && !r->entries.empty());
  const TermEntry& can = r->entries.front();
  EXPECT_EQ(can.expression, "できる");
  EXPECT_EQ(can.frequencies, (std::vector<FrequencyInfo>{{"Words", 116, "116"}}));
  ASSERT_EQ(can.pitches.size(), 1u);
  EXPECT_EQ(can.pitches.front().accents.front().position, 2);

  // A kana spelling stands for one word, with its figures: the first word written or usually
  // written so; a later word usually written so keeps its headword and its own figures, a later
  // word written so leaves the spelling's figures to the first.
  auto shown_with_figures = [&](std::string_view text) {
    std::vector<std::string> out;
    auto found = db.engine().lookup_terms(text);
    EXPECT_TRUE(found.has_value());
    if (!found) return out;
    for (const TermEntry& e : found->entries) {
      if (e.source_text != text) continue;
      std::string figures;
      for (const FrequencyInfo& f : e.frequencies) figures += " " + f.display;
      out.push_back(e.expression + figures);
    }
    return out;
  };
  EXPECT_EQ(shown_with_figures("ます"), (std::vector<std::string>{"ます 1077", "鱒 15500"}));
  EXPECT_EQ(shown_with_figures("これ"), (std::vector<std::string>{"これ 30", "これ"}));
  EXPECT_EQ(shown_with_figures("いる"), (std::vector<std::string>{"いる 17", "要る"}));
  // Spellings of one word shown as one entry rank as the spelling readers meet most, and that
  // spelling, the more frequent, leads.
  EXPECT_EQ(shown_with_figures("ごはん"), (std::vector<std::string>{"ご飯 2432"}));
}

}  // namespace
}  // namespace engine::ja
