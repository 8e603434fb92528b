// A generated Yomitan-style dictionary of any size, for benchmarks: terms with realistic
// glossaries, definition tags, rule classes and scores; frequency and pitch metadata; tags; kanji
// rows. A few hundred real verbs, adjectives and nouns are always included (the analyser knows
// them), the rest are made of random kanji and kana. `lookup_words` gives texts to look up:
// plain headwords and inflected forms of the real verbs and adjectives, each with the dictionary
// form it should find.
//
// Header-only (the benchmarks link no test library) and deterministic for a given seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.h"
#include "common/text.h"

namespace kvtest {

// generate_dictionary fills this by position, so moving a field silently puts values into the
// wrong one. def_tags, rules and term_tags are lists separated by spaces, such as "n vs".
struct GeneratedTerm {
  std::string expression, reading, def_tags, rules;
  int64_t score = 0;
  std::string glossary;  // JSON text
  int64_t sequence = 0;
  std::string term_tags;
};

// `mode` is "freq" or "pitch" here. The data of "freq" is either a bare number such as "1234" or
// an object that ties the frequency to one reading.
struct GeneratedMeta {
  std::string expression, mode, data;  // data as JSON text
};

struct GeneratedTag {
  std::string name, category;
  int64_t order = 0;
  std::string notes;
  int64_t score = 0;
};

struct GeneratedKanji {
  std::string character, onyomi, kunyomi, tags;
  std::string meanings, stats;  // JSON texts
};

// generate_dictionary puts the real words at the front of `terms`, and lookup_words depends on
// that to pick them by index.
struct GeneratedDictionary {
  std::vector<GeneratedTerm> terms;
  std::vector<GeneratedMeta> meta;
  std::vector<GeneratedTag> tags;
  std::vector<GeneratedKanji> kanji;
};

// A text to look up and the headword it should find first.
struct LookupWord {
  // An inflected entry pairs 食べない with 食べる. A plain one may carry a particle, as in 学校を for 学校,
  // and still has `inflected` false.
  std::string text;
  std::string dictionary_form;
  bool inflected = false;
};

// The term bank row of the archive format: [expression, reading, tags, rules, score, glossary,
// sequence, term tags].
inline common::Json term_bank_row(const GeneratedTerm& t) {
  // The archive format goes by position, so the order is fixed. The glossary is parsed so that it
  // lands in the row as a JSON array and not as a quoted string; it must therefore be valid JSON
  // text.
  return common::Json::array({t.expression, t.reading, t.def_tags, t.rules, t.score,
                              common::Json::parse(t.glossary), t.sequence, t.term_tags});
}

namespace generator_detail {

struct RealWord {
  const char* expression;
  const char* reading;
  // The table also uses "vs", for nouns such as 勉強. Those give no inflected forms, just like the
  // plain nouns.
  const char* rules;  // v1, v5, adj-i or "" for nouns
};

// Real words the analyser knows. Verbs first (their last kana decides the five-step endings).
inline const std::vector<RealWord>& real_words() {
  static const std::vector<RealWord> words = {
      {"食べる", "たべる", "v1"},   {"見る", "みる", "v1"},       {"起きる", "おきる", "v1"},
      {"寝る", "ねる", "v1"},       {"教える", "おしえる", "v1"}, {"覚える", "おぼえる", "v1"},
      {"忘れる", "わすれる", "v1"}, {"考える", "かんがえる", "v1"}, {"答える", "こたえる", "v1"},
      {"始める", "はじめる", "v1"}, {"続ける", "つづける", "v1"}, {"決める", "きめる", "v1"},
      {"集める", "あつめる", "v1"}, {"止める", "とめる", "v1"},   {"調べる", "しらべる", "v1"},
      {"比べる", "くらべる", "v1"}, {"並べる", "ならべる", "v1"}, {"生きる", "いきる", "v1"},
      {"借りる", "かりる", "v1"},   {"浴びる", "あびる", "v1"},   {"伝える", "つたえる", "v1"},
      {"届ける", "とどける", "v1"}, {"助ける", "たすける", "v1"}, {"受ける", "うける", "v1"},
      {"書く", "かく", "v5"},       {"聞く", "きく", "v5"},       {"歩く", "あるく", "v5"},
      {"働く", "はたらく", "v5"},   {"置く", "おく", "v5"},       {"泳ぐ", "およぐ", "v5"},
      {"急ぐ", "いそぐ", "v5"},     {"話す", "はなす", "v5"},     {"出す", "だす", "v5"},
      {"貸す", "かす", "v5"},       {"探す", "さがす", "v5"},     {"待つ", "まつ", "v5"},
      {"持つ", "もつ", "v5"},       {"立つ", "たつ", "v5"},       {"勝つ", "かつ", "v5"},
      {"死ぬ", "しぬ", "v5"},       {"遊ぶ", "あそぶ", "v5"},     {"呼ぶ", "よぶ", "v5"},
      {"飛ぶ", "とぶ", "v5"},       {"選ぶ", "えらぶ", "v5"},     {"読む", "よむ", "v5"},
      {"飲む", "のむ", "v5"},       {"住む", "すむ", "v5"},       {"休む", "やすむ", "v5"},
      {"頼む", "たのむ", "v5"},     {"作る", "つくる", "v5"},     {"取る", "とる", "v5"},
      {"売る", "うる", "v5"},       {"乗る", "のる", "v5"},       {"送る", "おくる", "v5"},
      {"座る", "すわる", "v5"},     {"分かる", "わかる", "v5"},   {"終わる", "おわる", "v5"},
      {"買う", "かう", "v5"},       {"会う", "あう", "v5"},       {"言う", "いう", "v5"},
      {"思う", "おもう", "v5"},     {"使う", "つかう", "v5"},     {"習う", "ならう", "v5"},
      {"洗う", "あらう", "v5"},     {"歌う", "うたう", "v5"},     {"払う", "はらう", "v5"},
      {"手伝う", "てつだう", "v5"}, {"笑う", "わらう", "v5"},     {"拾う", "ひろう", "v5"},
      {"高い", "たかい", "adj-i"},  {"安い", "やすい", "adj-i"},  {"新しい", "あたらしい", "adj-i"},
      {"古い", "ふるい", "adj-i"},  {"大きい", "おおきい", "adj-i"}, {"小さい", "ちいさい", "adj-i"},
      {"長い", "ながい", "adj-i"},  {"短い", "みじかい", "adj-i"}, {"早い", "はやい", "adj-i"},
      {"遅い", "おそい", "adj-i"},  {"暑い", "あつい", "adj-i"},  {"寒い", "さむい", "adj-i"},
      {"楽しい", "たのしい", "adj-i"}, {"難しい", "むずかしい", "adj-i"}, {"易しい", "やさしい", "adj-i"},
      {"美しい", "うつくしい", "adj-i"}, {"強い", "つよい", "adj-i"}, {"弱い", "よわい", "adj-i"},
      {"学校", "がっこう", ""},     {"先生", "せんせい", ""},     {"学生", "がくせい", ""},
      {"日本語", "にほんご", ""},   {"電車", "でんしゃ", ""},     {"天気", "てんき", ""},
      {"時間", "じかん", ""},       {"友達", "ともだち", ""},     {"勉強", "べんきょう", "vs"},
      {"仕事", "しごと", ""},       {"会社", "かいしゃ", ""},     {"病院", "びょういん", ""},
      {"図書館", "としょかん", ""}, {"新聞", "しんぶん", ""},     {"料理", "りょうり", "vs"},
      {"旅行", "りょこう", "vs"},   {"質問", "しつもん", "vs"},   {"説明", "せつめい", "vs"},
      {"音楽", "おんがく", ""},     {"映画", "えいが", ""},       {"写真", "しゃしん", ""},
  };
  return words;
}

// Counts characters, not bytes: 食べる without its last one is 食べ, though each kana takes three
// bytes. `drop_chars` must not exceed the length, since the unsigned subtraction would wrap
// around.
inline std::string sub(std::string_view s, size_t drop_chars) {
  const size_t n = common::char_count(s);
  return std::string(common::substr_chars(s, 0, n - drop_chars));
}

// The a-, i-, e- and o-row kana of a five-step ending, and its te-form ending.
struct Godan {
  // `ta` is the past ending, which goes with the te-form: 書いて and 書いた, 読んで and 読んだ.
  const char *a, *i, *e, *o, *te, *ta;
};
// Looks up the endings by the last kana of the verb. The う row has わ and not あ, as in 買わない. Any
// kana not listed is treated as る, so a verb with another ending needs its own line. Irregular
// verbs do not fit the table: 行く would come out as 行いて.
inline Godan godan(std::string_view last) {
  if (last == "う") return {"わ", "い", "え", "お", "って", "った"};
  if (last == "く") return {"か", "き", "け", "こ", "いて", "いた"};
  if (last == "ぐ") return {"が", "ぎ", "げ", "ご", "いで", "いだ"};
  if (last == "す") return {"さ", "し", "せ", "そ", "して", "した"};
  if (last == "つ") return {"た", "ち", "て", "と", "って", "った"};
  if (last == "ぬ") return {"な", "に", "ね", "の", "んで", "んだ"};
  if (last == "ぶ") return {"ば", "び", "べ", "ぼ", "んで", "んだ"};
  if (last == "む") return {"ま", "み", "め", "も", "んで", "んだ"};
  return {"ら", "り", "れ", "ろ", "って", "った"};  // る
}

// Builds the forms by cutting the last kana and adding endings: 13 for a v1 or v5 verb, 6 for an
// adjective, none for other rules. The rule must match a word in the table exactly, as it is
// compared as a whole string.
inline std::vector<std::string> inflections(const RealWord& w) {
  const std::string_view rules = w.rules;
  const std::string e = w.expression;
  if (rules == "v1") {
    // The stem of a v1 verb never changes, so the endings are simply appended: 食べる gives 食べ, then
    // 食べない and 食べられる.
    const std::string s = sub(e, 1);
    return {s + "ない", s + "ます", s + "た", s + "ている", s + "られる", s + "させる", s + "れば",
            s + "なかった", s + "たい", s + "よう", s + "られなかった", s + "ました", s + "させられた"};
  }
  if (rules == "v5") {
    const std::string s = sub(e, 1);
    const std::string last(common::substr_chars(e, common::char_count(e) - 1));
    Godan g = godan(last);
    std::string te = s + g.te, ta = s + g.ta;
    // For 読む the stem is 読 and the endings are ま, み, め, も, んで and んだ, which gives 読まない, 読みます, 読んだ,
    // 読んでいる, 読めば and 読もう.
    return {s + g.a + "ない", s + g.i + "ます", ta, te + "いる", s + g.a + "れる", s + g.a + "せる",
            s + g.e + "ば",   s + g.a + "なかった", s + g.i + "たい", s + g.o + "う", te + "しまった",
            s + g.i + "ました", s + g.a + "されて"};
  }
  if (rules == "adj-i") {
    // Cuts the い: 高い gives 高, then 高く, 高かった and 高ければ.
    const std::string s = sub(e, 1);
    return {s + "く", s + "かった", s + "くない", s + "くなかった", s + "ければ", s + "くて"};
  }
  return {};
}

}  // namespace generator_detail

// A dictionary of `count` terms (at least the real words), deterministic for `seed`.
inline GeneratedDictionary generate_dictionary(size_t count, uint32_t seed = 20240601) {
  using generator_detail::real_words;
  // All random choices below draw from this one generator, so adding, removing or reordering a
  // draw changes everything generated after it for the same seed.
  std::mt19937 rng(seed);
  // Gives 0 to n - 1; n must not be 0. The plain remainder keeps the numbers the same on every
  // standard library, while the mapping of std::uniform_int_distribution is left to the
  // implementation.
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  GeneratedDictionary d;

  static const char* const kTagNames[] = {"n", "v1", "v5", "v5k", "v5m", "v5r", "v5u", "vs", "vt", "vi",
                                          "adj-i", "adv", "exp", "uk", "P", "news", "ichi", "spec", "col", "arch"};
  for (const char* name : kTagNames) {
    d.tags.push_back({name, name[0] == 'v' || name[0] == 'a' || name[0] == 'n' ? "partOfSpeech" : "frequent", 0,
                      std::string("explanation of ") + name, 0});
  }

  // Kanji of the real words, and a pool of common ideographs for the generated headwords.
  std::vector<std::string> pool;
  // Takes U+4E00 to U+59B7 in code point order. The kanji rows at the end use the first 2,000 of
  // these, so the pool must not get smaller than that.
  for (char32_t c = 0x4E00; c < 0x4E00 + 3000; c += 1) {
    std::string s;
    common::append_utf8(s, c);
    pool.push_back(std::move(s));
  }
  static const char* const kHiragana[] = {"あ", "い", "う", "え", "お", "か", "き", "く", "け", "こ", "さ", "し",
                                          "す", "せ", "そ", "た", "ち", "つ", "て", "と", "な", "に", "ぬ", "ね",
                                          "の", "は", "ひ", "ふ", "へ", "ほ", "ま", "み", "む", "め", "も", "や",
                                          "ゆ", "よ", "ら", "り", "る", "れ", "ろ", "わ", "ん", "が", "ぎ", "ぐ",
                                          "げ", "ご", "じ", "ず", "ぜ", "ぞ", "だ", "で", "ど", "ば", "び", "ぶ",
                                          "べ", "ぼ", "ぱ", "ぴ", "ぷ", "ぺ", "ぽ", "ょ", "ゃ", "ゅ", "っ"};
  static const char* const kEnglish[] = {"to carry", "a container", "brightness", "to return", "quickly",
                                         "a mountain", "the river", "discussion", "to open", "a promise",
                                         "harvest", "to connect", "a document", "silence", "the weather"};
  auto glossary = [&](size_t senses) {
    common::Json g = common::Json::array();
    for (size_t i = 0; i < senses; ++i) {
      // The third sense, the sixth and so on are structured content and the rest plain strings, so
      // a glossary of 4 senses has one structured entry, at index 2.
      if (i % 3 == 2) {
        g.push_back({{"type", "structured-content"},
                     {"content", {{"tag", "span"}, {"content", kEnglish[pick(std::size(kEnglish))]}}}});
      } else {
        g.push_back(std::string(kEnglish[pick(std::size(kEnglish))]) + "; " + kEnglish[pick(std::size(kEnglish))]);
      }
    }
    return common::write_json(g);
  };
  // Picks kana independently, so a reading may start with a small っ or ょ; it has the right shape
  // and length but need not be pronounceable.
  auto kana = [&](size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += kHiragana[pick(std::size(kHiragana))];
    return s;
  };
  // The three draws are independent, so a word can get from zero to three rows: a bare frequency
  // of 1 to 50,000 (one in two), a frequency for its reading (one in four) and a pitch position of
  // 0 to 3 (one in three).
  auto meta_for = [&](const std::string& expression, const std::string& reading) {
    if (pick(2) == 0) d.meta.push_back({expression, "freq", std::to_string(1 + pick(50000))});
    if (pick(4) == 0) {
      d.meta.push_back({expression, "freq",
                        common::write_json(common::Json{{"reading", reading},
                                                        {"frequency", {{"value", pick(90000)}, {"displayValue", "★"}}}})});
    }
    if (pick(3) == 0) {
      d.meta.push_back({expression, "pitch",
                        common::write_json(common::Json{
                            {"reading", reading}, {"pitches", common::Json::array({{{"position", pick(4)}}})}})});
    }
  };

  int64_t sequence = 1000000;
  // Added before any generated term and whatever `count` is, so a small count still yields the
  // full table.
  for (const auto& w : real_words()) {
    const std::string_view rules = w.rules;
    // Turns the rule into definition tags: "" becomes "n", "vs" becomes "n vs", and the others
    // stay as they are. With the suffix below, 食べる is tagged "v1 P" and 学校 "n P".
    std::string pos = rules.empty() ? "n" : rules == "vs" ? "n vs" : rules == "adj-i" ? "adj-i" : std::string(rules);
    d.terms.push_back({w.expression, w.reading, pos + " P", std::string(rules), 100 + static_cast<int64_t>(pick(900)),
                       glossary(1 + pick(4)), sequence++, "P ichi"});
    meta_for(w.expression, w.reading);
    for (char32_t c : common::Chars(w.expression)) {
      // Skips kana, so 食べる adds a row for 食 alone. Repeats are kept: 学 gets one row from 学校 and
      // another from 学生.
      if (c < 0x4E00 || c > 0x9FFF) continue;
      std::string s;
      common::append_utf8(s, c);
      d.kanji.push_back({s, "カン コウ", "か.く た.べる", "jouyou", R"(["meaning"])", R"({"strokes":"8"})"});
    }
  }
  // Does nothing when the real words already reach `count`. Headwords are not checked for repeats,
  // but the sequence numbers go on counting and stay unique.
  while (d.terms.size() < count) {
    const size_t kanji_len = 1 + pick(3);
    std::string expression;
    for (size_t i = 0; i < kanji_len; ++i) expression += pool[pick(pool.size())];
    // Out of ten shapes, 0 is a v1 verb, 1 a v5 verb, 2 an adjective, 3 a vs noun, and 4 to 9 are
    // plain nouns.
    const size_t shape = pick(10);
    std::string rules, tags = "n";
    if (shape < 2) {
      expression += "る";
      rules = shape == 0 ? "v1" : "v5";
      tags = rules + (pick(2) ? " vt" : " vi");
    } else if (shape == 2) {
      expression += "い";
      rules = "adj-i";
      tags = "adj-i";
    } else if (shape == 3) {
      rules = "vs";
      tags = "n vs";
    }
    std::string reading = kana(2 + pick(5));
    // The reading must end in the same kana as the headword, い for shape 2 and る for the verbs.
    // Nouns, vs nouns included, get none.
    if (!rules.empty() && rules != "vs") reading += shape == 2 ? "い" : "る";
    // Scores run from -200 to 799, so some are negative, while real words get 100 to 999. The
    // draws inside the braces happen from left to right, as the language guarantees for a braced
    // list.
    d.terms.push_back({expression, reading, tags + (pick(8) == 0 ? " P" : ""), rules,
                       static_cast<int64_t>(pick(1000)) - 200, glossary(1 + pick(5)), sequence++,
                       pick(10) == 0 ? "news" : ""});
    // About one generated term in five gets the chance of metadata; real words always do.
    if (pick(5) == 0) meta_for(expression, reading);
  }
  for (size_t i = 0; i < 2000; ++i) {
    d.kanji.push_back({pool[i], "オン", "くん.よみ", pick(3) == 0 ? "jouyou" : "", R"(["a meaning","another"])",
                       R"({"freq":"1000","strokes":"10"})"});
  }
  return d;
}

// `count` texts to look up: alternately a plain headword (real or generated, sometimes followed
// by a particle) and an inflected form of a real verb or adjective.
inline std::vector<LookupWord> lookup_words(const GeneratedDictionary& d, size_t count, uint32_t seed = 7) {
  using generator_detail::real_words;
  std::mt19937 rng(seed);
  // Holds the forms of all the real verbs and adjectives, each with its headword, before they are
  // mixed.
  std::vector<LookupWord> inflected;
  for (const auto& w : real_words()) {
    for (std::string& form : generator_detail::inflections(w)) inflected.push_back({std::move(form), w.expression, true});
  }
  // Without the shuffle, a small `count` would see the forms of just the first few verbs in the
  // table.
  std::shuffle(inflected.begin(), inflected.end(), rng);
  std::vector<LookupWord> words;
  size_t next_inflected = 0;
  // The empty tail is listed twice, so about two texts in five are the bare headword.
  static const char* const kTails[] = {"", "", "を", "が見える", "は"};
  while (words.size() < count) {
    if (words.size() % 2 == 1) {
      // Walks through the shuffled forms in turn and starts over when they run out, so no form
      // repeats before all have been used.
      words.push_back(inflected[next_inflected++ % inflected.size()]);
    } else {
      // Positions 0, 4, 8 take a real word and 2, 6, 10 any term of the dictionary. `d` must hold
      // at least as many terms as the real word table, with the real words first, as
      // generate_dictionary leaves it.
      const GeneratedTerm& t = words.size() % 4 == 0 ? d.terms[rng() % real_words().size()] : d.terms[rng() % d.terms.size()];
      // The tail goes into the text alone; the form to find stays the bare headword, so a lookup
      // has to stop before the particle.
      words.push_back({t.expression + kTails[rng() % std::size(kTails)], t.expression, false});
    }
  }
  return words;
}

}  // namespace kvtest
