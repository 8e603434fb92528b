// The order among the entries of one length of a text in kana, from named evidence (see order.h).
#include "engine/ja/order.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text.h"
#include "engine/ja/candidates.h"
#include "engine/ja/lookup.h"
#include "engine/ja/meta.h"
#include "engine/ja/normalize.h"
#include "engine/ja/tag_names.h"

namespace engine::ja::order {

namespace {

// The classes under which the counts name a word (evidence::rule_class): a word that does not
// inflect, the verbs, the adjectives. An entry is counted under every class its headword and reading
// have in the counts: one headword and reading seldom names words of two classes.
constexpr std::string_view kClasses[] = {"", "v5", "v1", "vk", "vs", "adj-i"};

bool has_tag(const TermEntry& entry, auto&& wanted) {
  return std::any_of(entry.definitions.begin(), entry.definitions.end(), [&](const Definition& d) {
    return std::any_of(d.tags.begin(), d.tags.end(), [&](const TagInfo& t) { return wanted(t); });
  });
}

// A part-of-speech tag of a verb (tags::verb_tag); a noun that takes する is no verb, an auxiliary
// neither.
bool verb_tag(const TagInfo& t) { return tags::verb_tag(t.category, t.name); }

bool adjective_tag(const TagInfo& t) { return tags::adjective_tag(t.name); }

// Whether every chain of an entry ends in a stem (連用形, 未然形 with nothing after it): a form
// that needs a word after it, not one of its own (はれ read as 晴れる's stem).
bool only_a_stem(const TermEntry& entry) {
  return !entry.inflection_chains.empty() &&
         std::all_of(entry.inflection_chains.begin(), entry.inflection_chains.end(), [](const InflectionChain& c) {
           return !c.empty() && (c.back().name == "連用形" || c.back().name == "未然形");
         });
}

bool particle_tag(const TagInfo& t) { return tags::particle_tag(t.name); }
bool auxiliary_tag(const TagInfo& t) { return tags::tag_of(t.name).has(tags::Tag::Auxiliary); }
bool phrase_tag(const TagInfo& t) { return tags::tag_of(t.name).has(tags::Tag::Phrase); }
bool usually_kana_tag(const TagInfo& t) { return tags::tag_of(t.name).has(tags::Tag::UsuallyKana); }


// How often readers meet a word (its log), as the uses it would have in the counts: what its
// frequency rank leads one to expect (by Zipf's law, about a tenth of the words counted over the
// rank), or, for a word no list ranks, what its JLPT level leads one to expect (the rank of the
// level's last words); but where the counts know the word, its uses there: the ranks are of
// newspapers and an encyclopedia (ある, 2nd), the counts of the everyday sentences a reader of kana
// meets. A learner meets the words of the JLPT lists more often than that, the easier the more so.
double log_met(const Evidence& e) {
  constexpr double kUsesOfRankOne = 18000;  // a tenth of the 180,000 words of the shipped counts
  constexpr double kUnranked = 0.5;         // a word no list ranks, nor the corpus uses
  constexpr double kRankOfLevel[] = {3000, 6000, 10000, 15000, 25000};  // N5 … N1
  constexpr double kLearners[] = {2.0, 1.8, 1.6, 1.4, 1.2};            // N5 … N1
  const bool listed = e.level >= 1 && e.level <= 5;
  double expected = kUnranked;
  if (e.rank != kNoRank && e.rank > 0) {
    expected = kUsesOfRankOne / static_cast<double>(e.rank);
  } else if (listed) {
    expected = kUsesOfRankOne / kRankOfLevel[e.level - 1];
  }
  if (e.uses > 0) expected = static_cast<double>(e.uses) + kUnranked;
  return std::log(listed ? expected * kLearners[e.level - 1] : expected);
}

// How often a text in kana that spells the word stands for it, relative to a word written so: a
// word spelt or usually written in kana, a verb's or an adjective's form: as written; a noun written
// in kanji, reached through its reading: a third as often; a particle with nothing before it
// (はがいたい: 歯, not は): almost never.
double spelling(const Evidence& e) {
  constexpr double kThroughReading = 1.0 / 3;
  constexpr double kRuledOut = 0.0001;
  if (e.particle_first_in_sentence || e.auxiliary_without_verb) return kRuledOut;
  return e.spelt_in_kana || e.verb || e.adjective ? 1.0 : kThroughReading;
}

bool is_particle(const SentenceWord& w) { return w.kind == "function" && w.pos == "助詞"; }

void add_pieces(std::vector<std::string>& out, const std::vector<std::string>& pieces) {
  for (const std::string& piece : pieces) {
    if (std::find(out.begin(), out.end(), piece) == out.end()) out.push_back(piece);
  }
}

// `around_text`, with `pieces(i)` the pieces of word `i` (evidence::pieces_of).
template <class Pieces>
evidence::Around around_with(std::span<const SentenceWord> words, size_t at, size_t length, Pieces&& pieces) {
  evidence::Around out;
  const size_t end = at + length;
  size_t before = words.size(), after = words.size();
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i].end == at) before = i;
    if (words[i].start == end && after == words.size()) after = i;
  }
  out.starts_sentence = at == 0 || (before < words.size() && words[before].kind == "symbol");
  out.ends_sentence = (after < words.size() && words[after].kind == "symbol") ||
                      (!words.empty() && end >= words.back().end);
  if (!out.starts_sentence && before < words.size()) {
    add_pieces(out.before, pieces(before));
    if (is_particle(words[before])) add_pieces(out.particles, pieces(before));
    if (is_particle(words[before]) && before >= 1 && words[before - 1].kind == "content") {
      add_pieces(out.before_particle_word, pieces(before - 1));
    }
  }
  if (!out.ends_sentence && after < words.size()) {
    add_pieces(out.after, pieces(after));
    if (is_particle(words[after])) add_pieces(out.particles, pieces(after));
    if (is_particle(words[after]) && after + 1 < words.size() && words[after + 1].kind == "content") {
      add_pieces(out.after_particle_word, pieces(after + 1));
    }
  }
  for (size_t i = 0; i < words.size(); ++i) {
    const SentenceWord& w = words[i];
    if (w.kind != "content" || (w.end > at && w.start < end)) continue;
    const std::vector<std::string>& read = pieces(i);
    add_pieces(out.neighbours, read);
    // Only a noun stands before a case particle, whatever the analyser reads a word in kana as
    // (そらに: the interjection そら).
    const bool before_case = i + 1 < words.size() && is_particle(words[i + 1]) && words[i + 1].detail == "格助詞";
    if (w.pos == "名詞" || w.pos == "動詞" || before_case) add_pieces(out.selecting, read);
  }
  return out;
}

// How likely the reader means the entry before the sentence is read (log units).
double before_the_sentence(const Evidence& e) { return log_met(e) + std::log(spelling(e)); }

}  // namespace

double likelihood(const Evidence& e) { return before_the_sentence(e) + e.sentence; }

bool met_clearly_more_often(int64_t rank, int64_t other) {
  return rank != kNoRank && (other == kNoRank || rank <= other / kClearly);
}

int jlpt_level(std::string_view name) {
  if (name.size() != 2 || name[0] != 'N') return 0;
  const int n = name[1] - '0';
  return n >= 1 && n <= 5 ? 6 - n : 0;
}

namespace {

// The sentence's evidence: `order` (the positions of the entries, in the dictionary's order) with
// each place of one length taken by the first entry there that no other one left passes (see
// `ranked` for when one passes another).
std::vector<size_t> passed_where_the_sentence_speaks(const std::vector<size_t>& order,
                                                     std::span<const Evidence> evidence) {
  const double clearly = std::log(static_cast<double>(kClearly));
  std::vector<double> likely(evidence.size());
  for (size_t i = 0; i < evidence.size(); ++i) likely[i] = evidence[i].weighed ? likelihood(evidence[i]) : 0.0;
  const auto passes = [&](size_t a, size_t b) {
    const Evidence &x = evidence[a], &y = evidence[b];
    if (!x.weighed || !y.weighed) return false;
    // A verb's form the analyser reads as another word is passed by the words that do not inflect,
    // unless the sentence speaks for the verb more.
    if (y.form_read_otherwise && !x.verb && !x.adjective && x.length == y.length && x.sentence >= y.sentence) {
      return true;
    }
    const bool clearly_likelier = x.sentence > y.sentence && likely[a] > likely[b] + clearly;
    // What the grammar rules out is passed by any word the evidence speaks for (はがいたい: 歯, not
    // は). A set phrase spelt as the text is (ください) is that phrase. A word whose headword is the
    // kana, which the counts meet written so, stands for that kana unless another spelling of its
    // reading is met clearly more often (とる before 取る, うち before 内; かく, 搔く, is seldom
    // written so beside 書く).
    if (y.particle_first_in_sentence) return clearly_likelier;
    // An auxiliary with no verb before it (やさいを + とって) is passed by any word clearly likelier.
    if (y.auxiliary_without_verb) return likely[a] > likely[b] + clearly;
    if (y.set_phrase) return false;
    // The counts meet a verb written in kana under its kana, whichever verb of that sound it is
    // (気がつく, 駅につく): the sentence's nouns and verbs that clearly select another verb (駅 + に:
    // 着く) speak for it against a verb whose headword is the kana or shown so (点く, つく).
    const bool verb_selected = x.verb && y.verb && x.selected > y.selected + clearly;
    if (y.headword_in_kana && y.uses > 0 && x.reading == y.reading && x.uses < 3 * y.uses && !verb_selected) {
      return false;
    }
    // A verb passes another verb, whose forms kana spells alike (よんだ: 呼ぶ, 読む), where the
    // sentence speaks for it and it is clearly likelier; never a verb the text spells whole for the
    // form of another (つける is つける, not つく made able to), nor where it stands right before
    // を or が. The words that tell a verb's form from a noun or an adverb of one sound (ねた,
    // はじめて, へた) are too seldom met together in the counts to move those.
    if (x.verb) {
      if (x.before_case_particle || (y.verb && y.as_written && !x.as_written)) return false;
      // The verb the counts name at the text passes another verb's potential read there, weighed as
      // that verb (はなせる, はなせます: 話せる, not 話す made able to), where they meet it no less.
      if (y.counted_as_potential && x.reading == y.potential_reading && x.uses >= y.uses && x.sentence >= y.sentence) {
        return true;
      }
      if (clearly_likelier) return true;
      // Where the sentence says no less for it, a learner's verb that real text meets passes a verb
      // real text never meets, being ten times likelier before the sentence is read (かきます: 書く,
      // not 掻く shown かく, whose uses in kana are 書く's).
      return y.verb && x.level > 0 && x.uses > 0 && y.uses == 0 && x.sentence >= y.sentence &&
             x.selected >= y.selected && before_the_sentence(x) > before_the_sentence(y) + std::log(10.0);
    }
    // A noun or an adjective passes a word of another kind over the same text (a verb's form, the
    // call おおい, an adjective of a noun's sound) where real text meets it more often, the particles
    // right around the text speak for it more (a noun takes them, a verb's form does not), the
    // sentence as a whole too, and it is clearly likelier: よる + に + は, 夜, not 因る; かぐ + が,
    // 家具, not 嗅ぐ; こうつうりょうが + おおい, 多い.
    if (y.verb || x.adjective != y.adjective) return x.uses > y.uses && x.framed > y.framed && clearly_likelier;
    if (x.reading != y.reading) return false;
    // A noun passes a noun, an adjective an adjective, of one reading, where the sentence's nouns
    // and verbs select it clearly and not the other (ぼうし + を + かぶる: 帽子, not 防止; お茶 beside
    // あつい: 熱い, whatever とても says for 暑い) and it is clearly likelier. Without that, a word of the learner's lists passes a word of none where readers meet it ten times as
    // often before the sentence is read and the sentence says no less for it (なんじ: 何時 of the
    // beginner, not 難事); a word of the lists another way chosen by the sentence keeps its place
    // (のどが…せき: 咳, not 席).
    if (x.selected > clearly && y.selected == 0 && likely[a] > likely[b] + clearly) return true;
    // Where the words around the text speak for one far more than for the other (twenty times the
    // uses chance would give it beside them), and its particles or the sentence's nouns and verbs
    // speak for it more (not an adverb alone: お茶 … とても + あつい stays 熱い), a noun the counts
    // meet more often passes it, whatever newspapers rank first (とけいは + しゅう + に: 週, not 州;
    // この + ぼうし + は: 帽子, not 防止).
    if (y.selected == 0 && x.uses > y.uses && x.sentence > y.sentence + std::log(20.0) &&
        x.selected + x.framed > y.selected + y.framed && likely[a] > likely[b] + clearly) {
      return true;
    }
    // Where no noun or verb of the sentence selects the other, the particles right around the text
    // say how the word is used (きん + を: 金, not 菌; むら + に: 村, not the kana むら; て + を: 手,
    // not the particle): a noun the counts of everyday text meet three times as often, which those
    // particles speak for more, passes it where it is clearly likelier, unless newspapers rank the
    // other clearly before it (かみを: 神, ranked 245, stays before 紙, 1,137, met more often).
    const bool ranked_clearly_before = met_clearly_more_often(y.rank, x.rank);
    if (y.selected == 0 && x.uses >= 3 * y.uses && !ranked_clearly_before && x.framed > y.framed &&
        x.sentence > y.sentence && likely[a] > likely[b] + clearly) {
      return true;
    }
    return x.level > 0 && y.level == 0 && x.selected >= y.selected && x.sentence >= y.sentence &&
           before_the_sentence(x) > before_the_sentence(y) + std::log(10.0);
  };
  // The entries of one length keep the places they hold among the others (a particle the sentence
  // puts before longer matches stays there); among themselves, each place takes the first entry that
  // no other one left passes.
  std::vector<size_t> out(order.size());
  std::vector<bool> done(order.size(), false);
  for (size_t first = 0; first < order.size(); ++first) {
    if (done[first]) continue;
    std::vector<size_t> places;
    for (size_t i = first; i < order.size(); ++i) {
      if (!done[i] && evidence[order[i]].length == evidence[order[first]].length) places.push_back(i);
    }
    std::vector<size_t> left;  // the entries not yet placed
    left.reserve(places.size());
    for (size_t place : places) left.push_back(order[place]);
    for (size_t place : places) {
      auto next = std::find_if(left.begin(), left.end(), [&](size_t c) {
        return std::none_of(left.begin(), left.end(), [&](size_t d) { return passes(d, c); });
      });
      // Passing goes one way (a clearly likelier entry), so one entry at least is passed by none.
      if (next == left.end()) next = left.begin();
      out[place] = *next;
      done[place] = true;
      left.erase(next);
    }
  }
  return out;
}

// ---- The dictionary's evidence, in the order it is weighed ----

using lookup::KanaFit;
using lookup::kLast;
using Keys = DictionaryEvidence;

// Longer matches first; among one length, how the text reaches the entry (`KanaFit`), terms matched
// by their rules before those matched only for having none, the dictionary's priority, the origin
// of the match, the dictionary's score.
void by_how_the_text_reaches_them(std::vector<size_t>& order, std::span<const Keys> keys) {
  std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
    const Keys& a = keys[x];
    const Keys& b = keys[y];
    if (a.length != b.length) return a.length > b.length;
    if (a.kana != b.kana) return a.kana < b.kana;
    if (a.only_by_empty_rules != b.only_by_empty_rules) return !a.only_by_empty_rules;
    if (a.priority != b.priority) return a.priority < b.priority;
    const int ca = candidates::origin_class(a.origin), cb = candidates::origin_class(b.origin);
    if (ca != cb) return ca < cb;
    if (a.score != b.score) return a.score > b.score;
    return a.origin < b.origin;
  });
}

// The keys of the entry in place `k` of `order`.
struct At {
  const std::vector<size_t>& order;
  std::span<const Keys> keys;
  const Keys& operator()(size_t k) const { return keys[order[k]]; }
};

// Among words kana reaches through their readings that tie so far, a word readers clearly meet
// more often moves ahead of the words the dictionary puts before it: one whose best rank is a
// third of theirs or better (気 61 before 木 500 for き; a word with a rank before one without:
// 犬 before 戌 for いぬ); and so does a word of an easier level of the JLPT lists that is not
// clearly met less often (角 before 過度 for かど, ranked 3,000 and 5,500). Otherwise the
// dictionary's order stands, which knows how a text in kana is read where the ranks of newspapers
// and an encyclopedia do not (方 before 法 for ほう, which they rank 268 and 135), and always
// between two words of one level of the lists, which the dictionary orders by JMdict's markers
// and the analysers' costs (風邪 before 風 for かぜ, a note of illness as often as a weather
// report, whose sentence then chooses: see present::sentence::prefer_sentence_sense).
void words_met_more_often_ahead(std::vector<size_t>& order, std::span<const Keys> keys) {
  const At at{order, keys};
  auto tie = [](const Keys& a, const Keys& b) {
    return a.kana == KanaFit::ThroughReading && b.kana == KanaFit::ThroughReading && a.length == b.length &&
           a.only_by_empty_rules == b.only_by_empty_rules && a.priority == b.priority &&
           candidates::origin_class(a.origin) == candidates::origin_class(b.origin);
  };
  // A word with a sense usually written in kana is likelier in kana than one without that is not
  // clearly met more often nor of an easier level (頂戴 before 長大 for ちょうだい, ranked 5,315 and
  // 10,450; not 生き before 息, of N3).
  auto moves_ahead = [&](const Keys& a, const Keys& b) {
    if (a.level != kLast && a.level == b.level) return false;
    return met_clearly_more_often(a.rank, b.rank) || (!met_clearly_more_often(b.rank, a.rank) && a.level < b.level) ||
           (a.kana_sense && !b.kana_sense && !met_clearly_more_often(b.rank, a.rank) && b.level >= a.level);
  };
  for (size_t i = 1; i < order.size(); ++i) {
    for (size_t k = i; k > 0 && tie(at(k), at(k - 1)) && moves_ahead(at(k), at(k - 1)); --k) {
      std::swap(order[k], order[k - 1]);
    }
  }
}

bool is_verb(const Keys& k) { return k.kana == KanaFit::Inflected || (k.kana == KanaFit::Written && k.inflects); }

// Kana alone (やく。, はる。) is as often a noun as a common verb spelt so or one of its forms,
// the verb usually written in kana included (ひく's intention ひこう): a noun that readers
// clearly meet more often than the verb comes before it (役 before 焼く, 春 before 貼る, 都合
// before 継ぐ's intention, 飛行 before 引く's), and a verb met about as often, or more, stays
// first (行く's いこう before 意向). Where other words follow, they read the kana as the analyser
// does.
// The verb goes behind the first such noun after it, past other verbs of the kana that the noun
// is not clearly met more often than (いこう: 憩う, ranked 23,000, behind 以降, past 行く's intention,
// ranked 108, which stays first); a verb of none of the JLPT lists, no word of a beginner's text,
// past the nouns too (かこう: 囲う, ranked 20,000, behind 加工, ranked 2,475, past 下降, 7,000),
// where one of the lists' verbs stays before a noun not clearly met more often than it (ひろう:
// 拾う, of N4, before 疲労, whatever 披露 after it). A suffix or a prefix is no word of kana alone
// (博 for はく).
void verbs_behind_nouns_of_kana_alone(std::vector<size_t>& order, std::span<const Keys> keys) {
  const At at{order, keys};
  auto verb_then_noun = [](const Keys& verb, const Keys& noun) {
    return is_verb(verb) && noun.kana == KanaFit::ThroughReading && noun.alone && verb.length == noun.length &&
           verb.only_by_empty_rules == noun.only_by_empty_rules && verb.priority == noun.priority;
  };
  for (size_t i = order.size(); i-- > 0;) {
    const Keys& verb = at(i);
    if (!is_verb(verb)) continue;
    std::optional<size_t> behind;
    for (size_t k = i + 1; k < order.size() && !behind; ++k) {
      const Keys& next = at(k);
      if (is_verb(next) && next.length == verb.length && next.priority == verb.priority &&
          next.only_by_empty_rules == verb.only_by_empty_rules) {
        continue;
      }
      if (!verb_then_noun(verb, next)) break;
      if (!next.affix && met_clearly_more_often(next.rank, verb.rank)) {
        behind = k;
      } else if (verb.level != kLast) {
        break;
      }
    }
    if (!behind) continue;
    std::rotate(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                order.begin() + static_cast<std::ptrdiff_t>(*behind) + 1);
  }
}

// An intention or an imperative form that nothing such a form takes follows (むこう。, むこう本,
// まえに) is seldom what a text in kana means where a noun spells the kana: a noun met more often
// than the verb comes before it (向こう before 向く's intention, 迎え before 向かう's imperative, 過労
// before 刈る's intention), and any ranked noun where a particle of case rules the form out (前
// before 舞う's 舞え in まえに), as を does any verb's (疲労 and 披露 before 拾う in ひろうを). A verb
// met more often stays first (いこう。: 行く, let's go).
void bare_volitions_behind_nouns(std::vector<size_t>& order, std::span<const Keys> keys) {
  const At at{order, keys};
  auto volition_then_noun = [](const Keys& verb, const Keys& noun) {
    return verb.bare_volition && noun.kana == KanaFit::ThroughReading && !noun.inflects && !noun.affix &&
           noun.rank != kLast && verb.length == noun.length && verb.only_by_empty_rules == noun.only_by_empty_rules &&
           verb.priority == noun.priority && (verb.volition_ruled_out || noun.rank < verb.rank);
  };
  for (size_t i = 1; i < order.size(); ++i) {
    for (size_t k = i; k > 0 && volition_then_noun(at(k - 1), at(k)); --k) {
      std::swap(order[k], order[k - 1]);
    }
  }
}

}  // namespace

std::vector<size_t> ranked(std::span<const DictionaryEvidence> dictionary, std::span<const Evidence> sentence) {
  const size_t count = dictionary.empty() ? sentence.size() : dictionary.size();
  std::vector<size_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = i;
  // The dictionary's evidence, where the entries do not come in its order already.
  if (dictionary.size() == count) {
    by_how_the_text_reaches_them(order, dictionary);
    words_met_more_often_ahead(order, dictionary);
    verbs_behind_nouns_of_kana_alone(order, dictionary);
    bare_volitions_behind_nouns(order, dictionary);
  }
  // The sentence's, where one is read around the text.
  if (sentence.size() == count && count > 1) order = passed_where_the_sentence_speaks(order, sentence);
  return order;
}

evidence::Around around_text(std::span<const SentenceWord> words, size_t at, size_t length) {
  std::vector<std::string> read;
  return around_with(words, at, length, [&](size_t i) -> const std::vector<std::string>& {
    read = evidence::pieces_of(words[i]);
    return read;
  });
}

namespace {

// Whether every chain of an entry starts with a godan verb's potential (話す over はなせる).
bool only_a_potential(const TermEntry& entry) {
  return !entry.inflection_chains.empty() &&
         std::all_of(entry.inflection_chains.begin(), entry.inflection_chains.end(),
                     [](const InflectionChain& c) { return !c.empty() && c.front().name == "可能"; });
}

// The ichidan verb that a godan verb (its headword or its reading) makes as its potential, as the
// analyser reads it and the counts name it (話す: 話せる; はなす: はなせる); empty for no godan ending.
std::string potential_of(std::string_view godan) {
  static constexpr std::pair<char32_t, std::u32string_view> kUToE[] = {
      {U'う', U"える"}, {U'く', U"ける"}, {U'ぐ', U"げる"}, {U'す', U"せる"}, {U'つ', U"てる"},
      {U'ぬ', U"ねる"}, {U'ぶ', U"べる"}, {U'む', U"める"}, {U'る', U"れる"}};
  const std::u32string text = common::to_u32(godan);
  if (text.size() < 2) return "";
  for (const auto& [u, e] : kUToE) {
    if (text.back() == u) return common::to_utf8(text.substr(0, text.size() - 1) + std::u32string(e));
  }
  return "";
}

// `evidence_of`, with the context keys of `around` where the caller has them already.
Evidence weigh(const TermEntry& entry, const evidence::Counts* usage, const evidence::Around* around,
               const std::vector<std::string>* keys) {
  Evidence e;
  e.length = entry.source_length;
  e.weighed = normalize::written_in_kana(entry.source_text) && !lookup::is_name_entry(entry) && !only_a_stem(entry);
  e.rank = best_rank(entry.frequencies);
  e.level = entry.jlpt ? jlpt_level(*entry.jlpt) : 0;
  e.headword_in_kana = normalize::written_in_kana(entry.expression);
  e.spelt_in_kana = e.headword_in_kana || has_tag(entry, usually_kana_tag) || lookup::has_sense_usually_in_kana(entry);
  e.verb = has_tag(entry, verb_tag);
  e.set_phrase = entry.expression == entry.source_text && has_tag(entry, phrase_tag);
  e.as_written = std::all_of(entry.inflection_chains.begin(), entry.inflection_chains.end(),
                             [](const InflectionChain& c) { return c.empty(); });
  e.adjective = !e.verb && has_tag(entry, adjective_tag);
  e.particle_first_in_sentence = around && around->starts_sentence && has_tag(entry, particle_tag);
  e.reading = normalize::katakana_to_hiragana(entry.reading.empty() ? entry.expression : entry.reading);
  if (!usage) return e;
  // The word under each class, and of those the ones the counts meet beside some context: only
  // these can be met together with a key. A godan verb reached only as its potential is the
  // ichidan verb the counts name there, where they meet it.
  std::vector<evidence::WordKey> paired;
  if (e.verb && only_a_potential(entry)) {
    const evidence::WordKey counted{potential_of(entry.expression), potential_of(e.reading), "v1"};
    if (!counted.form.empty() && !counted.reading.empty() && usage->word(counted) > 0) {
      e.counted_as_potential = true;
      e.potential_reading = counted.reading;
      e.uses = usage->word(counted);
      if (usage->paired(counted)) paired.push_back(counted);
    }
  }
  evidence::WordKey word{entry.expression, e.reading, {}};
  for (std::string_view rule_class : kClasses) {
    if (e.counted_as_potential) break;
    word.rule_class = rule_class;
    e.uses += usage->word(word);
    if (usage->paired(word)) paired.push_back(word);
  }
  if (!around || paired.empty()) return e;
  // Each word around counts once and no one of them outweighs the rest (e⁴: some fifty times the
  // uses expected); a word the counts meet less often beside the text than chance would is not
  // held back by it: the counts are of a small corpus, and leave out what they met once. (A key
  // never met with the word adds nothing: fewer than expected.)
  constexpr double kBound = 4.0;
  const std::vector<std::string> own = keys ? std::vector<std::string>{} : evidence::context_keys(*around);
  for (const std::string& key : keys ? *keys : own) {
    int64_t together = 0;
    for (const evidence::WordKey& w : paired) together += usage->pair(key, w);
    if (together == 0) continue;
    const double said = std::clamp(usage->association(key, e.uses, together), 0.0, kBound);
    e.sentence += said;
    // The key's last piece names the word around the text (W:そら, A:を:かぶる).
    const std::string_view last = std::string_view(key).substr(key.rfind(':') + 1);
    if (std::find(around->selecting.begin(), around->selecting.end(), last) != around->selecting.end()) {
      e.selected += said;
    }
    // A key of the word right before or after the text names that word second (B:の, A:に:いち).
    const std::string_view rest = std::string_view(key).substr(std::min(key.size(), size_t{2}));
    const std::string_view next = rest.substr(0, rest.find(':'));
    if ((key.starts_with("B:") || key.starts_with("A:")) &&
        std::find(around->particles.begin(), around->particles.end(), next) != around->particles.end()) {
      e.framed += said;
    }
  }
  return e;
}

// Whether an entry is a word the dictionary writes in kanji, shown in its kana for being usually
// written so (点く shown つく, 摂る shown とる): it names a spelling with kanji.
bool kanji_word_shown_in_kana(const TermEntry& entry, const Evidence& e) {
  return e.headword_in_kana && has_tag(entry, [](const TagInfo& t) {
           return t.category == "expression" && !normalize::written_in_kana(t.name);
         });
}

// How soon a learner meets a word: its JLPT level (N5 first; none last), then its frequency rank.
std::pair<int, int64_t> met_first_key(const Evidence& e) { return {e.level > 0 ? e.level : 6, e.rank}; }

// The counts name a verb written in kana by its kana, whichever verb of that sound it was (気がつく,
// 駅につく, 風邪をひく): they are not the uses of the one verb the dictionary shows in that kana for
// being usually written so (点く, 轢く, 摂る), but of the verb of that sound a reader meets first (着く,
// 引く, 取る), which takes them, with what the sentence says through them, beside its own.
void give_kana_counts_to_the_verb_met_first(std::span<const TermEntry> entries, std::span<Evidence> evidence) {
  for (size_t i = 0; i < entries.size(); ++i) {
    Evidence& shown = evidence[i];
    if (!shown.weighed || !shown.verb || shown.uses == 0 || !kanji_word_shown_in_kana(entries[i], shown)) continue;
    size_t first = i;
    for (size_t j = 0; j < entries.size(); ++j) {
      const Evidence& other = evidence[j];
      if (!other.weighed || !other.verb || other.headword_in_kana || other.reading != shown.reading ||
          other.length != shown.length) {
        continue;
      }
      if (met_first_key(other) < met_first_key(evidence[first])) first = j;
    }
    if (first == i) continue;
    Evidence& met = evidence[first];
    met.uses += shown.uses;
    met.sentence = std::max(met.sentence, shown.sentence);
    met.selected = std::max(met.selected, shown.selected);
    shown.uses = 0;
    shown.sentence = shown.selected = 0;
    shown.headword_in_kana = false;
  }
}

}  // namespace

Evidence evidence_of(const TermEntry& entry, const evidence::Counts* usage, const evidence::Around* around) {
  return weigh(entry, usage, around, nullptr);
}

void order_by_evidence(std::vector<TermEntry>& entries, const evidence::Counts& usage,
                       std::span<const SentenceWord> words, size_t at) {
  order_by_evidence(entries, usage, words, {}, at);
}

void order_by_evidence(std::vector<TermEntry>& entries, const evidence::Counts& usage,
                       std::span<const SentenceWord> words, std::span<const std::vector<std::string>> word_pieces,
                       size_t at) {
  if (entries.size() < 2) return;
  if (word_pieces.size() != words.size()) word_pieces = {};
  std::vector<Evidence> evidence;
  evidence.reserve(entries.size());
  const auto read = std::find_if(words.begin(), words.end(), [&](const SentenceWord& w) { return w.start == at; });
  const bool uninflected = read != words.end() && read->kind == "content" && read->inflection.empty() &&
                           read->pos != "動詞" && read->pos != "い形容詞";
  // What stands around the text and its context keys depend on the entry's length alone: read once
  // for each length.
  struct Context {
    size_t length;
    evidence::Around around;
    std::vector<std::string> keys;
  };
  std::vector<Context> contexts;
  // Each word's pieces, as the caller read them for the whole sentence, else read here when first asked.
  std::vector<std::optional<std::vector<std::string>>> pieces(word_pieces.empty() ? words.size() : 0);
  auto pieces_at = [&](size_t i) -> const std::vector<std::string>& {
    if (!word_pieces.empty()) return word_pieces[i];
    if (!pieces[i]) pieces[i] = evidence::pieces_of(words[i]);
    return *pieces[i];
  };
  // An auxiliary verb follows a verb's form (よんで + る); after another word it is none (へやを +
  // でて: 出る, not the でる of 〜でいる). (Looked up alone, or first in its sentence, it is what the
  // reader asks for.) The word before is the last one that starts before the text, whether or not
  // the analyser ends it where the text begins.
  const SentenceWord* previous = nullptr;
  for (const SentenceWord& w : words) {
    if (w.start < at) previous = &w;
  }
  const bool after_other = previous != nullptr && previous->kind != "symbol" && previous->pos != "動詞" &&
                           previous->pos != "助動詞" && !(is_particle(*previous) && previous->detail == "接続助詞");
  for (const TermEntry& entry : entries) {
    auto context = std::find_if(contexts.begin(), contexts.end(),
                                [&](const Context& c) { return c.length == entry.source_length; });
    if (context == contexts.end()) {
      evidence::Around around = around_with(words, at, entry.source_length, pieces_at);
      std::vector<std::string> keys = evidence::context_keys(around);
      contexts.push_back(Context{entry.source_length, std::move(around), std::move(keys)});
      context = contexts.end() - 1;
    }
    Evidence e = weigh(entry, &usage, &context->around, &context->keys);
    e.form_read_otherwise = uninflected && e.verb && !e.as_written && read->end - read->start == e.length;
    // No verb stands right before the particle of a subject or an object (わかれを: 別れ, not 別れる;
    // いこうを: 意向, not 憩う's will): there it passes nothing.
    const auto next = std::find_if(words.begin(), words.end(), [&](const SentenceWord& w) { return w.start == at + e.length; });
    e.before_case_particle = e.verb && next != words.end() && is_particle(*next) && (next->surface == "を" || next->surface == "が");
    e.auxiliary_without_verb = e.verb && e.headword_in_kana && has_tag(entry, auxiliary_tag) && after_other;
    evidence.push_back(std::move(e));
  }
  give_kana_counts_to_the_verb_met_first(entries, evidence);
  const std::vector<size_t> order = ranked({}, evidence);
  std::vector<TermEntry> out;
  out.reserve(entries.size());
  for (size_t i : order) out.push_back(std::move(entries[i]));
  entries = std::move(out);
}

}  // namespace engine::ja::order
