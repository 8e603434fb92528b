// The term query: candidates → a search per form and reading → matching, grouping, metadata, order.
#include "engine/ja/lookup.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/log.h"
#include "common/text.h"
#include "engine/db/database.h"
#include "engine/ja/furigana.h"
#include "engine/ja/jlpt.h"
#include "engine/ja/normalize.h"
#include "engine/ja/segment.h"
#include "engine/ja/tag_names.h"

namespace engine::ja::lookup {

namespace {

constexpr const char* kLog = "engine::ja::lookup";
using tags::Tag;
using tags::TagSet;
// Minus the priority of the enabled dictionary with this id; the largest value when none has it.
int64_t priority_key(int64_t dictionary_id, std::span<const DictInfo> enabled) {
  for (const DictInfo& d : enabled) {
    if (d.id == dictionary_id) return negated(d.priority);
  }
  return kLast;
}

// What one hit keeps of its matching: the longest span, the distinct chains at that span, how well
// the candidates of that span match it and whether one of them is its headword as written.
struct Match {
  size_t span = 0;
  std::vector<InflectionChain> chains;
  MatchRank rank{true, candidates::origin_rank(candidates::Origin::Secondary), KanaFit::ThroughReading};
  bool by_expression = false;
  // Whether the candidates reach it as written only for being a set phrase spelt as the text (see
  // `kana_fit`), not a common word.
  bool spelt_phrase = false;
};

// Whether two texts are the same; most of the candidates and rows compared differ in length.
bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

// Whether a candidate is also searched as a reading as written: kana with katakana in it (its
// hiragana form differs).
bool reading_as_written(std::string_view text, std::string_view hiragana) {
  return text != hiragana && normalize::written_in_kana(text);
}

// Kana letters; the long vowel mark ー, which hiragana words borrow (すごーい), is neither.
bool is_hiragana_letter(char32_t c) { return c >= U'ぁ' && c <= U'ゖ'; }
bool is_katakana_letter(char32_t c) { return c >= U'ァ' && c <= U'ヺ'; }

// Whether a text has both hiragana and katakana letters in it.
bool mixes_hiragana_and_katakana(std::string_view text) {
  bool hiragana = false, katakana = false;
  for (char32_t c : common::Chars(text)) {
    hiragana = hiragana || is_hiragana_letter(c);
    katakana = katakana || is_katakana_letter(c);
  }
  return hiragana && katakana;
}

// Whether the term's rules make it a verb or an adjective (not a noun that takes する).
bool inflects(std::string_view rules) {
  return tags::any_name(rules, [](std::string_view w) {
    return tags::starts_with(w, "v1") || tags::starts_with(w, "v5") || tags::starts_with(w, "vk") ||
           tags::starts_with(w, "adj-i");
  });
}

// What the order reads of one hit's row, read once per lookup (a hit is matched against every
// candidate): what its tags tell, and whether its rules make it a verb or an adjective.
struct HitFacts {
  TagSet tags;
  bool inflects = false;
};

HitFacts facts_of(const Hit& hit) { return HitFacts{tags::tags_of(hit.def_tags), inflects(hit.rules)}; }

// How a candidate reaches a hit when the text is kana (see KanaFit). A word spelt in kana (or marked
// as usually written in kana, "uk") counts as written so when the dictionary marks it common ("P")
// or it is an auxiliary ("aux…"): rare nouns are spelt in kana too (とき, a train; 朱鷺, an ibis,
// usually written とき) and must not come before the common word of the same reading (時); a set
// phrase of four kana or more spelt as the text is (おけばいい, usually written in kana) is that
// phrase, common or not; a shorter one is as often a noun's reading (すな, 砂). A noun
// that a verb form reaches only because it has no rules fits no better than through its reading;
// an auxiliary conjugates without a rule class of its own (ました → ます). A text in katakana that
// is a term's headword or its katakana reading as written is that word, a loanword written as it
// usually is (パン; ページ for 頁, ガス for 瓦斯), common or not, before any word that only its
// hiragana form reaches (賀す がす).
constexpr size_t kPhraseSpan = 4;

// An auxiliary of the classical language (げす, しむ) or of a dialect (はる, Kansai's "to do") is no
// likelier reading of a text in kana than the words of ordinary text.
bool plain_auxiliary(TagSet tags) {
  return tags.has(Tag::Auxiliary) && !tags.has(Tag::Archaic) && !tags.has(Tag::Dialect);
}

// Whether an analyser conjugation form ends a word of today's language: the plain form, an
// imperative, a contracted conditional (書きゃ), a word that does not conjugate; not a stem (連用,
// 未然, ガル接続, 体言接続, a 仮定形 without its ば), which needs something after it, nor the plain
// form of the classical language (こし read as 濃し).
bool ends_a_word(std::string_view form) {
  return form.empty() || form == "*" || form.starts_with("基本形") || form.starts_with("命令") ||
         form.starts_with("仮定縮約") || form == "音便基本形";
}

// Whether a verb or adjective form reads its kana only through a stem or a step that ordinary
// text does not build a word of, as the analyser reads the text up to the form's end:
//   * it ends in a stem (はれ for 晴れる, かみ for 噛む, はこ for 履こう without its う, かてい for
//     かてる + いる's stem) or in a classical plain form (こし for 濃し);
//   * it ends in the literary or dialect negative ず, ぬ or ん (not the ん of ません) or in an
//     auxiliary the grammar has no label for (みず for 見ず, じしん for 辞す + ん, さくひん for 咲く +
//     ひん);
//   * a step of it is the written classical language (かみ + なり) or a classical attributive
//     form (ほ + とけ, ふ + あん);
//   * a step follows a form it never follows: ば after anything but a conditional form (たち +
//     ば, 立場), て after anything but a 連用 form (にが + て, 苦手), the う of intention after
//     anything but its own stem (つか + う, 使う);
//   * it is a contraction of speech: ん for ら (けん + ない for 蹴らない), a conditional run into
//     its ending (じしゃ for 辞せば, やくしゃ for 訳せば), ちゃ or じゃ for ては or では (かん + じゃ
//     for 噛んでは).
// Read so, kana is no likelier that verb than a noun of its kana (晴れ, 紙, 箱, 家庭, 水, 地震,
// 作品, 雷, 仏, 立場, 苦手), which comes first by the origin of its match, even where the verb is usually
// written in kana. The text as written (`text`, whose characters are `chars`) is no such form.
bool weak_form(const candidates::Candidate& c, std::string_view text, std::u32string_view chars,
               std::span<const Token> tokens) {
  if (c.chain.empty() && c.span <= chars.size() && text.starts_with(c.text) && common::char_count(c.text) == c.span) {
    return false;
  }
  size_t count = 0;  // the tokens up to the form's end
  while (count < tokens.size() && tokens[count].end <= c.span) ++count;
  if (count == 0 || tokens[count - 1].end != c.span) return !c.chain.empty() && c.chain.back().name == "連用形";
  const std::span<const Token> read = tokens.first(count);
  const Token& last = read.back();
  if (!ends_a_word(last.conjugation_form)) return true;
  for (size_t k = 0; k < read.size(); ++k) {
    const Token& t = read[k];
    if (t.conjugation_type.starts_with("文語") || t.conjugation_form.starts_with("体言接続")) return true;
    if (t.pos == "動詞" && (t.conjugation_form == "未然特殊" || t.conjugation_form.starts_with("仮定縮約"))) return true;
    if (k == 0) continue;
    const Token& previous = read[k - 1];
    const std::string_view before = previous.conjugation_form;
    if (previous.pos != "動詞" && previous.pos != "形容詞" && previous.pos != "助動詞") continue;
    if (t.pos == "助詞" && t.surface == "ば" && !before.starts_with("仮定")) return true;
    if (t.pos == "助詞" && (t.surface == "て" || t.surface == "で") && !before.starts_with("連用")) return true;
    if (t.pos == "助詞" && (t.surface == "ちゃ" || t.surface == "じゃ") && previous.pos == "動詞") return true;
    // た follows a 連用 form alone (こが + た is no past of 漕ぐ, こいだ), and たい a verb's (濃く + たい
    // is no form of 濃い).
    if (t.pos == "助動詞" && t.base == "た" && !before.starts_with("連用")) return true;
    if (t.pos == "助動詞" && t.base == "たい" && previous.pos == "形容詞") return true;
    if (t.pos == "助動詞" && (t.base == "う" || t.base == "よう") && previous.pos == "動詞" &&
        before != "未然ウ接続" && !(t.base == "よう" && before.starts_with("未然"))) {
      return true;
    }
  }
  if (last.pos != "助動詞" || c.chain.empty()) return false;
  const std::string_view base = last.base ? std::string_view(*last.base) : std::string_view(last.surface);
  const bool after_masu = read.size() >= 2 && read[read.size() - 2].conjugation_type == "特殊・マス";
  return (c.chain.back().name == "否定" && base != "ない" && !after_masu) ||
         (c.chain.size() == 1 && c.chain.front().name == base);
}

// Whether the analyser reads the particle を right after the first `span` characters: を follows no
// verb or adjective form, so a text read so is no such form (ひるを, 昼を, not 干る; むこうを, 向こうを,
// not 向く's intention; あいてを, 相手を, not 開いて).
bool before_object(size_t span, std::span<const Token> tokens) {
  return std::any_of(tokens.begin(), tokens.end(),
                     [&](const Token& t) { return t.start == span && t.pos == "助詞" && t.surface == "を"; });
}

// How the text goes on after a word reached only as an intention or an imperative form (every
// chain ends in one): `None` for any other word; `Continued` where it may go on as that form (a
// sentence-ending particle, と of a quotation, the end of what the analyser read); `Content` where a
// content word follows (むこう本, つごう分かりました), which no such form runs into; `RuledOut`
// where a particle of case follows (まえに, むかえに), which no such form takes.
enum class Volition { None, Continued, Content, RuledOut };

Volition volition_after(std::span<const InflectionChain> chains, size_t span, std::span<const Token> tokens) {
  const bool volition = !chains.empty() && std::all_of(chains.begin(), chains.end(), [](const InflectionChain& c) {
    return !c.empty() && (c.back().name == "意向" || c.back().name == "命令");
  });
  if (!volition) return Volition::None;
  for (const Token& t : tokens) {
    if (t.start != span) continue;
    if (t.pos == "助詞" && (t.pos_detail == "格助詞" || t.pos_detail == "係助詞" || t.pos_detail == "連体化") &&
        t.surface != "と" && t.surface != "って") {
      return Volition::RuledOut;
    }
    const bool content = (t.pos == "名詞" && t.pos_detail != "接尾" && t.pos_detail != "非自立") ||
                         ((t.pos == "動詞" || t.pos == "形容詞") && t.pos_detail == "自立");
    return content ? Volition::Content : Volition::Continued;
  }
  return Volition::Continued;
}

KanaFit kana_fit(const candidates::Candidate& c, const Hit& hit, const HitFacts& facts, RuleMatch rules,
                 bool katakana, bool weak, bool object_follows) {
  // The noun of a frame of respect is the text's own word (おこしください: お越し).
  if (c.respect_noun) return KanaFit::Written;
  if (katakana && (c.text == hit.expression || c.text == hit.reading)) return KanaFit::Written;
  if (weak || (object_follows && (!c.chain.empty() || facts.inflects))) return KanaFit::ThroughReading;
  const bool auxiliary = plain_auxiliary(facts.tags);
  const bool common = facts.tags.has(Tag::Common);
  const bool kana_spelling =
      c.text == hit.expression || facts.tags.usually_kana() || normalize::written_in_kana(hit.expression);
  // A reading the analyser does not give (a potential read as its godan verb: まける as 撒く's
  // potential) is no word spelt as the text, whatever the verb's spelling, nor is a verb made
  // passive, causative or potential, which is another verb as often (つかれました: 疲れる, not 付く
  // made passive).
  const bool secondary = c.origin == candidates::Origin::Secondary;
  const bool voice = !c.chain.empty() && (c.chain.front().name == "受身・可能" || c.chain.front().name == "使役" ||
                                          c.chain.front().name == "可能");
  if ((rules != RuleMatch::OnlyByEmptyRules || auxiliary) && kana_spelling && !secondary && !voice &&
      (auxiliary || common || (facts.tags.has(Tag::Phrase) && c.chain.empty() && c.span >= kPhraseSpan))) {
    return KanaFit::Written;
  }
  // Only a common verb or adjective is the likelier reading for being one: a rare or dialect verb
  // spelt like a common noun (往ぬ いぬ beside 犬, 献じる's stem けんじ beside 堅持) is not.
  if (!common) return KanaFit::ThroughReading;
  if (c.chain.empty() ? facts.inflects : rules == RuleMatch::Yes) return KanaFit::Inflected;
  return KanaFit::ThroughReading;
}

// Whether `kana_fit` finds a hit written so only for being a set phrase spelt as the text.
bool spelt_phrase(const candidates::Candidate& c, TagSet tags, KanaFit fit, bool katakana) {
  return fit == KanaFit::Written && !katakana && tags.has(Tag::Phrase) && !tags.has(Tag::Common) &&
         !plain_auxiliary(tags) && c.chain.empty();
}

// A word written with its first kanji and the rest in kana (水とう for 水筒, as notices for children
// and newspapers write a kanji readers may not know): the reading the text spells with one of the
// kanji's readings (すいとう), the kanji a headword must start with and the characters it covers.
struct MixedSpelling {
  std::string reading;
  std::string kanji;
  size_t span = 0;
};

// Whether a headword is the kanji of a mixed spelling followed by kanji alone (水筒 for 水とう).
bool spells_mixed(std::string_view expression, const MixedSpelling& m) {
  if (!expression.starts_with(m.kanji) || expression.size() == m.kanji.size()) return false;
  for (char32_t c : common::Chars(expression.substr(m.kanji.size()))) {
    if (!furigana::is_kanji(c)) return false;
  }
  return true;
}

// The mixed spellings a text may be: only where the analyser reads its first kanji as a noun of
// its own and the kana after it as a word that is no particle, auxiliary or inflection of it (水 +
// とう, an adverb), up to the end of that kana word: one for each reading of the kanji.
std::vector<MixedSpelling> mixed_spellings(common::sql::Database& db, std::span<const DictInfo> enabled,
                                           std::u32string_view chars, std::span<const Token> tokens) {
  std::vector<MixedSpelling> out;
  if (tokens.size() < 2 || chars.size() < 2 || !furigana::is_kanji(chars[0])) return out;
  const Token& kanji = tokens[0];
  const Token& kana = tokens[1];
  if (kanji.start != 0 || kanji.end != 1 || kanji.pos != "名詞" || kana.start != 1 || kana.end - kana.start > 4 ||
      kana.pos == "助詞" || kana.pos == "助動詞" || kana.pos == "動詞" || kana.pos == "記号") {
    return out;
  }
  for (size_t k = kana.start; k < kana.end; ++k) {
    if (chars[k] < U'ぁ' || chars[k] > U'ゖ') return out;
  }
  std::vector<int64_t> ids;
  for (const DictInfo& d : enabled) ids.push_back(d.id);
  auto stmt = db.prepare(furigana::kanji_readings_sql(ids));
  if (!stmt) return out;
  furigana::KanjiReadingCache cache = furigana::kanji_reading_cache(&*stmt);
  const std::string head = common::to_utf8(chars.substr(0, 1));
  const std::string rest = common::to_utf8(chars.substr(kana.start, kana.end - kana.start));
  for (const std::u32string& form : furigana::reading_forms(cache.readings(chars[0]))) {
    out.push_back(MixedSpelling{common::to_utf8(form) + rest, head, kana.end});
  }
  return out;
}

void add_distinct(std::vector<InflectionChain>& chains, const InflectionChain& chain) {
  if (std::find(chains.begin(), chains.end(), chain) == chains.end()) chains.push_back(chain);
}

// Its texts are views into its first hit.
struct Group {
  std::string_view expression;  // as shown
  std::string_view reading;
  size_t span = 0;
  std::vector<Hit*> hits;
  std::vector<InflectionChain> chains;
  MatchRank rank{true, candidates::origin_rank(candidates::Origin::Secondary), KanaFit::ThroughReading};
  bool spelt_phrase = true;  // every hit only a set phrase spelt as the text
  TagSet tags;               // what the tags of its hits tell, together
  bool inflects = false;     // whether one of its hits is a verb or an adjective
};

// The better of two ranks, field by field.
void improve(MatchRank& rank, const MatchRank& other) {
  rank.only_by_empty_rules = rank.only_by_empty_rules && other.only_by_empty_rules;
  rank.origin = std::min(rank.origin, other.origin);
  rank.kana = std::min(rank.kana, other.kana);
}

// What tells groups apart: the headword as shown, the headword as stored, the reading and the
// span. A word shown in kana stays apart from another word of that kana (南瓜 read なんか, in old
// kana, from the particle なんか): the rows of one word written otherwise join afterwards, as one
// word (`same_word`), and no entry holds the lines of two words.
struct GroupKey {
  std::string_view expression, stored, reading;
  size_t span;
  bool operator==(const GroupKey&) const = default;
};
struct GroupKeyHash {
  size_t operator()(const GroupKey& k) const {
    const std::hash<std::string_view> h;
    return ((h(k.expression) * 31 + h(k.stored)) * 31 + h(k.reading)) * 31 + k.span;
  }
};

// Whether a word entry is shown in kana (a word written so, or usually written so and reached by a
// text in kana), which makes it one of the entries that may claim that kana spelling.
bool shown_in_kana(const Group& g, const TermEntry& entry) {
  return !is_name_entry(entry) && normalize::written_in_kana(g.expression);
}

// Which groups, taken in `order`, claim the kana spelling they are shown in (`in_kana`, by
// `shown_in_kana`): the first of the entries shown in each kana spelling and reading (see
// `lookup_terms`).
std::vector<bool> kana_claims(std::span<const size_t> order, std::span<const Group> groups,
                              const std::vector<bool>& in_kana) {
  std::vector<bool> claims(groups.size(), false);
  std::vector<std::pair<std::string_view, std::string_view>> claimed;  // spelling and reading
  for (size_t i : order) {
    if (!in_kana[i]) continue;
    const std::pair key{groups[i].expression, groups[i].reading};
    if (std::find(claimed.begin(), claimed.end(), key) != claimed.end()) continue;
    claimed.push_back(key);
    claims[i] = true;
  }
  return claims;
}

// The first kana of a counter voiced (ほん → ぼん) or made a p-sound (ふん → ぷん), where it has one.
std::optional<std::string> counter_sound(std::u32string_view counter, bool p_sound) {
  constexpr std::u32string_view kH = U"はひふへほ", kB = U"ばびぶべぼ", kP = U"ぱぴぷぺぽ";
  if (counter.empty()) return std::nullopt;
  const size_t at = kH.find(counter.front());
  if (at == std::u32string_view::npos) return std::nullopt;
  std::u32string out(counter);
  out.front() = (p_sound ? kP : kB)[at];
  return common::to_utf8(out);
}

// The readings the analyser gives the first `span` characters where it reads them as a number and
// its counter (何 + 時 read なん + じ, 一 + 日 read いち + にち), in hiragana, with the sounds the two
// take where they meet: after ん a counter in h voiced or made a p (三 + 分: さんぷん, 三 + 本:
// さんぼん); a number ending in ち, つ, く or じゅう doubling its last sound (一 + 回: いっかい), before a
// counter in h made a p (十 + 分: じゅっぷん, 六 + 本: ろっぽん). None where the analyser reads no
// number and counter there.
std::vector<std::string> counted_readings(std::span<const Token> tokens, size_t span) {
  if (tokens.size() < 2) return {};
  const Token& number = tokens[0];
  const Token& counter = tokens[1];
  if (number.start != 0 || counter.start != number.end || counter.end != span || number.pos != "名詞" ||
      number.pos_detail != "数" || counter.pos != "名詞" || counter.pos_detail != "接尾" || number.reading.empty() ||
      counter.reading.empty()) {
    return {};
  }
  const std::u32string n = normalize::katakana_to_hiragana(common::to_u32(number.reading));
  const std::u32string c = normalize::katakana_to_hiragana(common::to_u32(counter.reading));
  const std::string plain_number = common::to_utf8(n), plain_counter = common::to_utf8(c);
  std::vector<std::string> out{plain_number + plain_counter};
  if (n.back() == U'ん') {
    for (bool p : {true, false}) {
      if (auto sound = counter_sound(c, p)) out.push_back(plain_number + *sound);
    }
  }
  std::u32string doubled = n;
  if (std::u32string_view(U"ちつく").find(n.back()) != std::u32string_view::npos ||
      (n.size() >= 2 && n.ends_with(U"ゅう"))) {
    doubled.back() = U'っ';
    const std::string d = common::to_utf8(doubled);
    if (auto sound = counter_sound(c, true)) out.push_back(d + *sound);
    out.push_back(d + plain_counter);
  }
  return out;
}

// Whether an entry's reading is marked as one the word is rarely, formerly or irregularly read by,
// or the word as archaic.
bool rare_reading(const TermEntry& entry) {
  for (const Definition& d : entry.definitions) {
    for (const TagInfo& t : d.tags) {
      const TagSet tag = tags::tag_of(t.name);
      if (tag.has(Tag::Archaic) || tag.has(Tag::UnusualKana)) return true;
    }
  }
  return false;
}

// The meanings of an entry's definitions as their plain-text glossary items, each split at "; ".
std::vector<std::string_view> sense_texts(const TermEntry& entry) {
  std::vector<std::string_view> out;
  for (const Definition& d : entry.definitions) {
    if (!d.glossary.is_array()) continue;
    for (const common::Json& item : d.glossary) {
      if (!item.is_string()) continue;
      std::string_view text = item.get_ref<const std::string&>();
      for (size_t cut; (cut = text.find("; ")) != std::string_view::npos; text.remove_prefix(cut + 2)) {
        out.push_back(text.substr(0, cut));
      }
      out.push_back(text);
    }
  }
  return out;
}

// Whether two entries give one meaning in the same words (一人 ひとり and いちにん, "one person").
bool share_a_sense(const TermEntry& a, const TermEntry& b) {
  const std::vector<std::string_view> ours = sense_texts(a);
  for (std::string_view theirs : sense_texts(b)) {
    if (std::find(ours.begin(), ours.end(), theirs) != ours.end()) return true;
  }
  return false;
}

// Where the analyser reads a number and a counter, words the two spell that count something else
// go behind the number's own entries: a clock time within a number of hours (二時 にじ "two o'clock"
// in 二時間, two hours); and, read in its sentence (`in_sentence`), where the dictionary has no
// reading of the two as minutes, the fractions of 分 (四分 しぶん "four tenths", 九分 くぶ), as
// ordinary text means minutes by a number before 分 read ふん (alone, 五分 is as likely ごぶ). Other
// counters keep their words, whose readings the analyser often misses (一人 ひとり, 二日 ふつか: to it
// いち + にん, に + にち).
void counted_words_of_other_kinds_last(std::vector<TermEntry>& entries, std::span<const Token> tokens,
                                       bool in_sentence) {
  if (tokens.size() < 2) return;
  const Token& number = tokens[0];
  const Token& counter = tokens[1];
  if (number.start != 0 || counter.start != number.end || number.pos != "名詞" || number.pos_detail != "数" ||
      counter.pos != "名詞" || counter.pos_detail != "接尾") {
    return;
  }
  const bool minutes =
      in_sentence && counter.surface == "分" && (counter.reading == "フン" || counter.reading == "プン");
  const bool hours = counter.surface == "時間";
  if (!minutes && !hours) return;
  const std::vector<std::string> readings = counted_readings(tokens, counter.end);
  const auto spans = [](const TermEntry& e, size_t length) { return common::char_count(e.source_text) == length; };
  const bool minutes_entry = std::any_of(entries.begin(), entries.end(), [&](const TermEntry& e) {
    return spans(e, counter.end) && std::find(readings.begin(), readings.end(), e.reading) != readings.end();
  });
  const auto other_kind = [&](const TermEntry& e) {
    if (minutes) return !minutes_entry && spans(e, counter.end) && e.expression == number.surface + counter.surface;
    return spans(e, counter.start + 1) && e.expression == number.surface + "時";
  };
  std::stable_partition(entries.begin(), entries.end(), [&](const TermEntry& e) { return !other_kind(e); });
}

}  // namespace

std::vector<std::string> readings_of_count(std::span<const Token> tokens, size_t span) {
  return counted_readings(tokens, span);
}

// Among the entries of one headword and length, the one read as the analyser reads a number and
// its counter comes first: 何時 in 何時に起きますか is a clock time, なんじ, not いつ, the reading
// the dictionary ranks first. Read alone, the analyser's reading is weak (十分 alone is 十 + 分 to
// it, and mostly じゅうぶん, enough, to a reader): only a common word is brought forward. Read after
// the words before it in its sentence it is the reading (五分 in 歩いて五分 is ごふん, five minutes,
// not ごぶ, half), unless the dictionary marks it rare or old, or a common reading first has the
// same meaning (一人 is ひとり, "one person", where the analyser reads いち + にん).
void prefer_counted_reading(std::vector<TermEntry>& entries, std::span<const Token> tokens, bool in_sentence) {
  counted_words_of_other_kinds_last(entries, tokens, in_sentence);
  for (size_t i = 0; i < entries.size(); ++i) {
    const TermEntry& first = entries[i];
    const std::vector<std::string> readings = counted_readings(tokens, common::char_count(first.source_text));
    if (readings.empty()) continue;
    // The readings in the order of their likelihood: as the analyser gives them, then with the
    // sounds where they meet (三 + 分: さんぷん before さんぶん, "to divide into three").
    std::optional<size_t> chosen;
    for (const std::string& reading : readings) {
      for (size_t k = i; k < entries.size() && !chosen; ++k) {
        const TermEntry& e = entries[k];
        if (e.source_length != first.source_length) break;
        if (e.expression == first.expression && e.reading == reading && !rare_reading(e)) chosen = k;
      }
      if (chosen) break;
    }
    if (!chosen || *chosen == i) continue;
    const TermEntry& e = entries[*chosen];
    if (!is_common_entry(e) && (!in_sentence || (is_common_entry(first) && share_a_sense(first, e)))) continue;
    std::rotate(entries.begin() + static_cast<std::ptrdiff_t>(i), entries.begin() + static_cast<std::ptrdiff_t>(*chosen),
                entries.begin() + static_cast<std::ptrdiff_t>(*chosen) + 1);
  }
}

namespace {

// The highest rank among frequency figures (the smallest positive value); the largest value when
// none has one.
int64_t best_rank(std::span<const FrequencyInfo> frequencies) {
  int64_t best = std::numeric_limits<int64_t>::max();
  for (const FrequencyInfo& f : frequencies) {
    if (f.value && *f.value > 0) best = std::min(best, *f.value);
  }
  return best;
}

// Whether one spelling's frequency ranks, best first, come before another's: the first that
// differs decides, and where one list runs out, the spelling more lists rank (怖い, which web text
// counts with 恐い, stays before it).
bool met_more(std::span<const FrequencyInfo> a, std::span<const FrequencyInfo> b) {
  auto ranks = [](std::span<const FrequencyInfo> frequencies) {
    std::vector<int64_t> out;
    for (const FrequencyInfo& f : frequencies) {
      if (f.value && *f.value > 0) out.push_back(*f.value);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<int64_t> ra = ranks(a), rb = ranks(b);
  for (size_t k = 0; k < ra.size() && k < rb.size(); ++k) {
    if (ra[k] != rb[k]) return ra[k] < rb[k];
  }
  return ra.size() > rb.size();
}

// Whether a chain starts with a frame of respect on a verb's stem (お〜ください, お〜になる …).
bool in_respect_frame(const InflectionChain& chain) {
  return !chain.empty() && chain.front().description && chain.front().description->starts_with("お〜");
}

// The noun of respect that a frame is built on (お越し of おこしください, お呼び of およびください)
// leads the frame's verb only where readers meet it more often than the verb, by the frequency
// ranks: お越し (越す alone is "to cross"), not お呼び, お帰り or お出かけ, whose verbs are the word.
void prefer_frequent_frame_word(std::vector<TermEntry>& entries) {
  if (entries.size() < 2) return;
  const TermEntry& first = entries.front();
  const auto framed = [](const TermEntry& e) {
    return std::any_of(e.inflection_chains.begin(), e.inflection_chains.end(), in_respect_frame);
  };
  if (!framed(first) || !(first.expression.starts_with("お") || first.expression.starts_with("御"))) return;
  const int64_t noun_rank = best_rank(first.frequencies);
  for (size_t k = 1; k < entries.size() && entries[k].source_length == first.source_length; ++k) {
    if (framed(entries[k]) && best_rank(entries[k].frequencies) < noun_rank) {
      std::rotate(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(k),
                  entries.begin() + static_cast<std::ptrdiff_t>(k) + 1);
      return;
    }
  }
}

// Whether an entry is marked as a word of humility (おる, 居る said of oneself).
bool humble_entry(const TermEntry& entry) {
  return std::any_of(entry.definitions.begin(), entry.definitions.end(), [](const Definition& d) {
    return std::any_of(d.tags.begin(), d.tags.end(),
                       [](const TagInfo& t) { return tags::tag_of(t.name).has(Tag::Humble); });
  });
}

// A verb of humility says nothing of the one addressed, so it is no verb of a frame built on a
// stem it shares with another verb: おおりください is 降りる, not おる (居る said of oneself). Among the
// first entries, those of the frame over the same text, the humble verbs go last.
void humble_frame_verbs_last(std::vector<TermEntry>& entries) {
  const auto framed = [](const TermEntry& e) {
    return std::any_of(e.inflection_chains.begin(), e.inflection_chains.end(), in_respect_frame);
  };
  size_t end = 0;
  while (end < entries.size() && framed(entries[end]) && entries[end].source_length == entries.front().source_length) {
    ++end;
  }
  std::stable_partition(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(end),
                        [](const TermEntry& e) { return !humble_entry(e); });
}

// The honorific frame お〜になる on a stem the analyser reads as a noun before に (お + かね + に +
// なる) is that noun becoming something where the dictionary has the noun with its お and readers
// clearly meet it more often than the frame's verb (お金, 407th, before 兼ねる, 10,431st), or, where
// the noun has no rank of its own, where the verb is not among the words readers meet most (お米
// before 込める, 15,181st). Then the frame's entries go. Otherwise the frame
// is its verb: お話 (1,218th) is not met clearly more often than 話す (1,454th), and 雄町, おもち and
// a stem with no noun of お (およみ, おわたし) leave 待つ, 持つ, 読む and 渡す first.
void yield_frame_to_noun(std::vector<TermEntry>& entries, std::span<const Token> tokens) {
  constexpr int64_t kClearly = 3;
  constexpr int64_t kMetMost = 5000;
  const auto honorific_frame = [](const InflectionChain& c) {
    return !c.empty() && c.front().description && *c.front().description == "お〜になる";
  };
  if (entries.empty() || entries.front().inflection_chains.empty() ||
      !std::all_of(entries.front().inflection_chains.begin(), entries.front().inflection_chains.end(), honorific_frame)) {
    return;
  }
  const auto noun = std::find_if(tokens.begin(), tokens.end(), [&](const Token& t) {
    return t.start == 1 && t.pos == "名詞" && std::any_of(tokens.begin(), tokens.end(), [&](const Token& u) {
             return u.start == t.end && u.surface == "に";
           });
  });
  if (noun == tokens.end()) return;
  const auto word = std::find_if(entries.begin(), entries.end(), [&](const TermEntry& e) {
    return common::char_count(e.source_text) == noun->end && !is_name_entry(e) &&
           (e.expression.starts_with("お") || e.expression.starts_with("御"));
  });
  if (word == entries.end()) return;
  const int64_t noun_rank = best_rank(word->frequencies);
  const int64_t verb_rank = best_rank(entries.front().frequencies);
  constexpr int64_t kNone = std::numeric_limits<int64_t>::max();
  const bool noun_leads = noun_rank != kNone ? verb_rank == kNone || noun_rank <= verb_rank / kClearly
                                             : verb_rank == kNone || verb_rank > kMetMost;
  if (!noun_leads) return;
  std::erase_if(entries, [&](const TermEntry& e) {
    return !e.inflection_chains.empty() &&
           std::all_of(e.inflection_chains.begin(), e.inflection_chains.end(), honorific_frame);
  });
}

// Places the names after the word entries (see `order_entries`).
void place_names(std::vector<TermEntry>& entries) {
  size_t longest_word = 0;
  bool any_name = false;
  for (const TermEntry& e : entries) {
    if (is_name_entry(e)) {
      any_name = true;
    } else {
      longest_word = std::max(longest_word, e.source_length);
    }
  }
  if (!any_name) return;
  std::vector<TermEntry> ordered, names;
  ordered.reserve(entries.size());
  for (TermEntry& e : entries) {
    if (!is_name_entry(e) || e.source_length > longest_word) {
      ordered.push_back(std::move(e));
    } else if (names.size() < kMaxNamesAfterWords) {
      names.push_back(std::move(e));
    }
  }
  for (TermEntry& e : names) ordered.push_back(std::move(e));
  entries = std::move(ordered);
}

// Whether definition `a` comes before `b`: higher dictionary priority (not enabled last), then the
// higher score.
bool definition_before(const Definition& a, const Definition& b, std::span<const DictInfo> enabled) {
  const int64_t ka = priority_key(a.dictionary_id, enabled), kb = priority_key(b.dictionary_id, enabled);
  if (ka != kb) return ka < kb;
  return negated(a.score) < negated(b.score);
}

// One definition of an entry being built, with what tells the rows of one word apart: a dictionary
// writes each spelling of a word as a row of its own with the same glossary (EDICT: 分かる, 解る,
// 判る and 分る read わかる), and a text in kana reaches them all. Such rows make one definition;
// `spellings` names the headwords, as the dictionary writes them, whose rows it stands for.
struct Spelled {
  std::string_view glossary;  // the stored glossary text (into the hit)
  std::vector<std::string_view> spellings;
};

void add_spelling(std::vector<std::string_view>& spellings, std::string_view spelling) {
  if (std::find(spellings.begin(), spellings.end(), spelling) == spellings.end()) spellings.push_back(spelling);
}

// The definition of `definitions` from dictionary `dict` with the stored glossary `glossary`, or
// none.
std::optional<size_t> same_definition(std::span<const Definition> definitions, std::span<const Spelled> spelled,
                                      int64_t dict, std::string_view glossary) {
  for (size_t i = 0; i < definitions.size(); ++i) {
    if (definitions[i].dictionary_id == dict && spelled[i].glossary == glossary) return i;
  }
  return std::nullopt;
}

// The markers of one spelling (irregular okurigana, old kanji, ateji …): the category the EDICT
// archive and Yomitan dictionaries give them.
constexpr std::string_view kSpellingCategory = "expression";

// Names the spellings where a definition stands for another headword than the entry's (the kanji of
// a word shown in kana, or several spellings at once): a tag of the spelling category for each,
// after the definition's own tags (one chip each, so that a long list wraps). They are given where
// the spellings change from one definition to the next, so わかる names 分かる, 解る, 判る and 分る
// once, above the meanings they share. A definition of several spellings loses the markers of one
// spelling.
void name_spellings(TermEntry& entry, std::span<const Spelled> spelled) {
  std::vector<std::string_view> previous{entry.expression};
  for (size_t i = 0; i < entry.definitions.size(); ++i) {
    const std::vector<std::string_view>& spellings = spelled[i].spellings;
    std::vector<TagInfo>& tags = entry.definitions[i].tags;
    if (spellings.size() > 1) {
      std::erase_if(tags, [](const TagInfo& t) { return t.category == kSpellingCategory; });
    }
    const bool own = spellings.size() == 1 && spellings.front() == entry.expression;
    if (spellings != previous && !own) {
      std::string notes = spellings.size() > 1 ? "同一個詞的寫法：" : "寫法：";
      for (size_t k = 0; k < spellings.size(); ++k) notes.append(k ? "、" : "").append(spellings[k]);
      for (std::string_view spelling : spellings) {
        tags.push_back(TagInfo{std::string(spelling), std::string(kSpellingCategory), notes});
      }
    }
    previous = spellings;
  }
}

// Whether every definition of `entry` is one of `into`'s (same dictionary, same stored glossary) at
// the same reading and length of text: the rows of one word written otherwise (終わる and 終る, which
// a text in kana reaches as entries of their own). Not asked of names: names of one reading share
// their glossary ("Ko" for 子, 黄, 許 …) without being one name.
bool same_word(const TermEntry& into, std::span<const Spelled> into_spelled, const TermEntry& entry,
               std::span<const Spelled> spelled) {
  if (into.reading != entry.reading || into.source_length != entry.source_length ||
      into.source_text != entry.source_text) {
    return false;
  }
  for (size_t i = 0; i < entry.definitions.size(); ++i) {
    if (!same_definition(into.definitions, into_spelled, entry.definitions[i].dictionary_id, spelled[i].glossary)) {
      return false;
    }
  }
  return true;
}

// `next_term_hit` into a hit the caller holds (whose fields it overwrites), so a lookup fills its
// list in place: true when a row was read into it. A row whose id `pass_over` accepts is passed
// over.
template <class PassOver>
bool read_term_hit(common::sql::Statement& rows, std::optional<common::Error>& failure, PassOver&& pass_over,
                   Hit& hit) {
  auto fail = [&](common::Error e) {
    failure = std::move(e);
    return false;
  };
  while (true) {
    auto stepped = rows.step();
    if (!stepped) return fail(std::move(stepped).error());
    if (!*stepped) return false;
    auto id = rows.int64(0);
    if (!id) return fail(std::move(id).error());
    if (!pass_over(*id)) {
      hit.id = *id;
      break;
    }
  }
  auto dict = rows.int64(1);
  if (!dict) return fail(std::move(dict).error());
  hit.dict = *dict;
  for (auto [col, field] : {std::pair{2, &hit.title}, std::pair{3, &hit.expression}, std::pair{4, &hit.reading}}) {
    auto t = rows.text_view(col);
    if (!t) return fail(std::move(t).error());
    field->assign(*t);
  }
  for (auto [col, field] : {std::pair{5, &hit.def_tags}, std::pair{6, &hit.rules}}) {
    auto t = rows.opt_text_view(col);
    if (!t) return fail(std::move(t).error());
    if (*t) {
      field->assign(**t);
    } else {
      field->clear();
    }
  }
  auto score = rows.int64(7);
  if (!score) return fail(std::move(score).error());
  hit.score = *score;
  hit.glossary = db::decode_glossary(rows, 8, hit.dict);
  return true;
}

}  // namespace

std::optional<Hit> next_term_hit(common::sql::Statement& rows, std::optional<common::Error>& failure,
                                 std::unordered_set<int64_t>* seen) {
  Hit hit;
  auto pass_over = [seen](int64_t id) { return seen != nullptr && !seen->insert(id).second; };
  if (!read_term_hit(rows, failure, pass_over, hit)) return std::nullopt;
  return hit;
}

std::optional<MetaRow> next_meta_row(common::sql::Statement& rows, std::optional<common::Error>& failure) {
  auto stepped = rows.step();
  if (!stepped) {
    failure = std::move(stepped).error();
    return std::nullopt;
  }
  if (!*stepped) return std::nullopt;
  std::string texts[4];
  for (int col = 0; col < 4; ++col) {
    auto t = rows.text(col);
    if (!t) {
      failure = std::move(t).error();
      return std::nullopt;
    }
    texts[col] = std::move(*t);
  }
  auto data = common::parse_json_value(texts[3]);
  return MetaRow{std::move(texts[0]), std::move(texts[1]), std::move(texts[2]),
                 data ? std::move(*data) : common::Json(nullptr)};
}

std::string placeholder_list(size_t start, size_t count) {
  std::string out;
  for (size_t i = 1; i <= count; ++i) {
    if (i > 1) out.push_back(',');
    out.push_back('?');
    out.append(std::to_string(start + i));
  }
  return out;
}

std::string dictionary_id_list(std::span<const DictInfo> enabled) {
  std::string out;
  for (const DictInfo& d : enabled) {
    if (!out.empty()) out.push_back(',');
    out.append(std::to_string(d.id));
  }
  return out;
}

RuleMatch match_rules(std::span<const std::string> candidate_rules, std::string_view term_rules) {
  if (candidate_rules.empty()) return RuleMatch::Yes;
  bool any = false;
  const bool matched = any_white_space_piece(term_rules, [&](std::string_view word) {
    any = true;
    for (const std::string& rule : candidate_rules) {
      if (word.starts_with(rule)) return true;
    }
    return false;
  });
  if (matched) return RuleMatch::Yes;
  return any ? RuleMatch::No : RuleMatch::OnlyByEmptyRules;
}

bool rules_match(std::span<const std::string> candidate_rules, std::string_view term_rules) {
  return match_rules(candidate_rules, term_rules) != RuleMatch::No;
}

void order_definitions(std::vector<Definition>& definitions, std::span<const DictInfo> enabled) {
  if (definitions.size() < 2) return;
  std::stable_sort(definitions.begin(), definitions.end(),
                   [&](const Definition& a, const Definition& b) { return definition_before(a, b, enabled); });
}

bool is_common_tag(std::string_view name) { return tags::tag_of(name).has(Tag::Common); }

bool has_sense_usually_in_kana(const TermEntry& entry) {
  for (const Definition& d : entry.definitions) {
    if (!d.glossary.is_array()) continue;
    for (const common::Json& g : d.glossary) {
      if (!g.is_string()) continue;
      const std::string& text = g.get_ref<const std::string&>();
      const size_t close = text.find(')');
      if (!text.starts_with("(") || close == std::string::npos) continue;
      // The markers are separated by "、" (or by commas where codes are kept).
      std::string_view rest = std::string_view(text).substr(1, close - 1);
      while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const size_t ideographic = rest.find("、");
        const size_t end = std::min(comma, ideographic);
        const std::string_view marker = common::trim_whitespace(rest.substr(0, end));
        if (tags::tag_of(marker).has(Tag::UsuallyKana)) return true;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + (end == comma ? 1 : std::string_view("、").size()));
      }
    }
  }
  return false;
}

bool is_common_entry(const TermEntry& entry) {
  return std::any_of(entry.definitions.begin(), entry.definitions.end(), [](const Definition& d) {
    return std::any_of(d.tags.begin(), d.tags.end(), [](const TagInfo& t) { return is_common_tag(t.name); });
  });
}

bool is_name_entry(const TermEntry& entry) {
  if (entry.definitions.empty()) return false;
  return std::all_of(entry.definitions.begin(), entry.definitions.end(), [](const Definition& d) {
    return std::any_of(d.tags.begin(), d.tags.end(),
                       [](const TagInfo& t) { return t.category == tags::kNameCategory; });
  });
}

namespace {

// How readers meet a word that a text in kana reaches through its reading: its level in the JLPT
// lists (1 for N5 … 5 for N1) and its best frequency rank, each the largest value when it has none.
struct Met {
  int64_t level = kLast;
  int64_t rank = kLast;
  // Whether the word's match ends the text, or what follows it is no letter (いぬ。, やく、): the
  // text is that word alone, which nothing after it reads as a verb's form.
  bool alone = false;
  // Whether the word is a verb or an adjective.
  bool inflects = false;
  // Whether the word is a suffix or a prefix alone (博 read はく, "Dr.; exposition", which newspapers
  // count in 万博 and 博士): kana alone is no such word, however often it is met.
  bool affix = false;
  // Whether one of the word's senses is usually written in kana (頂戴's "please", ちょうだい).
  bool kana_sense = false;
  // Whether the text reaches the word only as an intention or an imperative form (向く's むこう, 向かう's
  // むかえ) that nothing such a form takes follows: the text ends there, or a content word or a
  // particle of case follows, which no such form takes (むこう本, まえに).
  bool bare_volition = false;
  // Whether a particle of case follows such a form, which rules the form out (まえに: 前, not 舞え),
  // or を follows a verb or an adjective (ひろうを: no form of 拾う).
  bool volition_ruled_out = false;
};

// The positions of `entries` in the order of `order_entries`, names not yet placed.
std::vector<size_t> ranked_order(std::span<const TermEntry> entries, std::span<const MatchRank> ranks,
                                 std::span<const DictInfo> enabled, std::span<const Met> met = {}) {
  struct Keys {
    size_t length;
    KanaFit kana;
    bool only_by_empty_rules;
    int64_t priority;  // smallest minus-priority among the definitions' enabled dictionaries
    Met met;           // of a word kana reaches through its reading; none for the others
    int origin;
    int64_t score;  // largest score of the definitions of the dictionary that gives the priority
  };
  auto keys_of = [&](const TermEntry& e, const MatchRank& rank, const Met& m) {
    Keys k{e.source_length, rank.kana, rank.only_by_empty_rules, kLast,
           m, rank.origin, std::numeric_limits<int64_t>::min()};
    for (const Definition& d : e.definitions) {
      if (const int64_t p = priority_key(d.dictionary_id, enabled); p != kLast) k.priority = std::min(k.priority, p);
    }
    // Scores are compared within a dictionary: the names a word's entry takes in (戌 read いぬ, a
    // place name scored by how often the analysers meet it) do not lift it above a word whose
    // dictionary scores it alike (犬).
    for (const Definition& d : e.definitions) {
      if (priority_key(d.dictionary_id, enabled) == k.priority) k.score = std::max(k.score, d.score);
    }
    return k;
  };
  // The entries' positions are sorted by their keys; the entries themselves move once, afterwards.
  std::vector<Keys> keys;
  keys.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    keys.push_back(keys_of(entries[i], i < ranks.size() ? ranks[i] : MatchRank{}, i < met.size() ? met[i] : Met{}));
  }
  std::vector<size_t> order(entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto at = [&](size_t k) -> const Keys& { return keys[order[k]]; };  // the keys of the k-th in order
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
  auto tie = [](const Keys& a, const Keys& b) {
    return a.kana == KanaFit::ThroughReading && b.kana == KanaFit::ThroughReading && a.length == b.length &&
           a.only_by_empty_rules == b.only_by_empty_rules && a.priority == b.priority &&
           candidates::origin_class(a.origin) == candidates::origin_class(b.origin);
  };
  auto clearly_more_frequent = [](const Met& a, const Met& b) {
    constexpr int64_t kClearly = 3;
    return a.rank != kLast && (b.rank == kLast || a.rank <= b.rank / kClearly);
  };
  // A word with a sense usually written in kana is likelier in kana than one without that is not
  // clearly met more often nor of an easier level (頂戴 before 長大 for ちょうだい, ranked 5,315 and
  // 10,450; not 生き before 息, of N3).
  auto moves_ahead = [&](const Met& a, const Met& b) {
    if (a.level != kLast && a.level == b.level) return false;
    return clearly_more_frequent(a, b) || (!clearly_more_frequent(b, a) && a.level < b.level) ||
           (a.kana_sense && !b.kana_sense && !clearly_more_frequent(b, a) && b.level >= a.level);
  };
  for (size_t i = 1; i < order.size(); ++i) {
    for (size_t k = i; k > 0 && tie(at(k), at(k - 1)) && moves_ahead(at(k).met, at(k - 1).met);
         --k) {
      std::swap(order[k], order[k - 1]);
    }
  }
  // Kana alone (やく。, はる。) is as often a noun as a common verb spelt so or one of its forms,
  // the verb usually written in kana included (ひく's intention ひこう): a noun that readers
  // clearly meet more often than the verb comes before it (役 before 焼く, 春 before 貼る, 都合
  // before 継ぐ's intention, 飛行 before 引く's), and a verb met about as often, or more, stays
  // first (行く's いこう before 意向). Where other words follow, they read the kana as the analyser
  // does.
  auto verb_then_noun = [](const Keys& verb, const Keys& noun) {
    return (verb.kana == KanaFit::Inflected || (verb.kana == KanaFit::Written && verb.met.inflects)) &&
           noun.kana == KanaFit::ThroughReading &&
           noun.met.alone &&
           verb.length == noun.length && verb.only_by_empty_rules == noun.only_by_empty_rules &&
           verb.priority == noun.priority;
  };
  // The verb goes behind the first such noun after it, past other verbs of the kana that the noun
  // is not clearly met more often than (いこう: 憩う, ranked 23,000, behind 以降, past 行く's intention,
  // ranked 108, which stays first); a verb of none of the JLPT lists, no word of a beginner's text,
  // past the nouns too (かこう: 囲う, ranked 20,000, behind 加工, ranked 2,475, past 下降, 7,000),
  // where one of the lists' verbs stays before a noun not clearly met more often than it (ひろう:
  // 拾う, of N4, before 疲労, whatever 披露 after it). A suffix or a prefix is no word of kana alone
  // (博 for はく).
  auto is_verb = [](const Keys& k) {
    return k.kana == KanaFit::Inflected || (k.kana == KanaFit::Written && k.met.inflects);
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
      if (!next.met.affix && clearly_more_frequent(next.met, verb.met)) {
        behind = k;
      } else if (verb.met.level != kLast) {
        break;
      }
    }
    if (!behind) continue;
    std::rotate(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                order.begin() + static_cast<std::ptrdiff_t>(*behind) + 1);
  }
  // An intention or an imperative form that nothing such a form takes follows (むこう。, むこう本,
  // まえに) is seldom what a text in kana means where a noun spells the kana: a noun met more often
  // than the verb comes before it (向こう before 向く's intention, 迎え before 向かう's imperative, 過労
  // before 刈る's intention), and any ranked noun where a particle of case rules the form out (前
  // before 舞う's 舞え in まえに), as を does any verb's (疲労 and 披露 before 拾う in ひろうを). A verb
  // met more often stays first (いこう。: 行く, let's go).
  auto volition_then_noun = [](const Keys& verb, const Keys& noun) {
    return verb.met.bare_volition && noun.kana == KanaFit::ThroughReading && !noun.met.inflects &&
           !noun.met.affix && noun.met.rank != kLast && verb.length == noun.length &&
           verb.only_by_empty_rules == noun.only_by_empty_rules && verb.priority == noun.priority &&
           (verb.met.volition_ruled_out || noun.met.rank < verb.met.rank);
  };
  for (size_t i = 1; i < order.size(); ++i) {
    for (size_t k = i; k > 0 && volition_then_noun(at(k - 1), at(k)); --k) {
      std::swap(order[k], order[k - 1]);
    }
  }
  return order;
}

}  // namespace

void order_entries(std::vector<TermEntry>& entries, std::span<const MatchRank> ranks, std::span<const DictInfo> enabled) {
  std::vector<TermEntry> ordered;
  ordered.reserve(entries.size());
  for (size_t i : ranked_order(entries, ranks, enabled)) ordered.push_back(std::move(entries[i]));
  entries = std::move(ordered);
  place_names(entries);
}

common::Result<std::pair<std::vector<TermEntry>, size_t>> lookup_terms(common::sql::Database& db,
                                                                       const Analyzer* analyzer,
                                                                       std::span<const DictInfo> enabled,
                                                                       std::string_view text,
                                                                       LookupCache* cache,
                                                                       const JlptLevels* levels) {
  using Out = std::pair<std::vector<TermEntry>, size_t>;
  const size_t japanese = normalize::japanese_prefix_len(text);
  if (japanese == 0 || enabled.empty()) return Out{};

  // The lead, its NFKC form and the map from normalised lengths back to lengths of the lead.
  const std::string_view lead = common::substr_chars(text, 0, std::min(japanese, kMaxLead));
  const std::string normalised = common::nfkc(lead);
  const std::u32string chars = common::to_u32(normalised);
  const std::vector<size_t> char_map = normalize::nfkc_char_map(lead);

  std::vector<Token> tokens;
  if (analyzer != nullptr) {
    auto segmented = segment(*analyzer, normalised);
    if (segmented) {
      tokens = std::move(*segmented);
    } else {
      common::log::warn(kLog, "tokenize failed: {}", common::error_text(segmented.error()));
    }
  }

  const std::vector<candidates::Candidate> cands = candidates::generate(std::u32string_view(chars), tokens);
  std::vector<std::string> kana;
  kana.reserve(cands.size());
  for (const auto& c : cands) kana.push_back(normalize::katakana_to_hiragana(c.text));
  // Candidates that run from hiragana into a katakana word and stop inside it (the か of
  // かインターネット with イン): such a text reaches a word only as its headword or reading as written,
  // never through its hiragana form (下院 かいん). One that ends where the katakana does may (さッき,
  // a slip for さっき).
  std::vector<bool> mixed;
  mixed.reserve(cands.size());
  for (const auto& c : cands) {
    mixed.push_back(c.span > 0 && c.span < chars.size() && is_katakana_letter(chars[c.span - 1]) &&
                    is_katakana_letter(chars[c.span]) && mixes_hiragana_and_katakana(c.text));
  }

  // How many leading characters of the text are kana: the kana fit counts, and words usually
  // written in kana are shown in kana, only where an entry's part of the text is kana alone. A
  // candidate that runs past them is read for its kana fit no further.
  const size_t kana_lead = static_cast<size_t>(
      std::find_if(chars.begin(), chars.end(), [](char32_t c) { return !normalize::is_kana(c); }) - chars.begin());
  std::vector<bool> weak, object_follows;
  weak.reserve(cands.size());
  object_follows.reserve(cands.size());
  for (const auto& c : cands) {
    const bool kana = c.span <= kana_lead;
    weak.push_back(kana && weak_form(c, normalised, chars, tokens));
    object_follows.push_back(kana && before_object(c.span, tokens));
  }

  // Each form and each reading once, in byte order (the order the terms query searches them in).
  // A candidate in katakana is searched as a reading both folded and as written: EDICT keeps the
  // readings of loanwords in katakana (頁 ページ, ＦＡＸ ファックス), which only the text as written
  // reaches. Hiragana is never turned into katakana, so a text in hiragana does not reach them.
  std::vector<std::string_view> forms, readings;
  std::vector<bool> as_written;
  forms.reserve(cands.size());
  readings.reserve(2 * cands.size());
  as_written.reserve(cands.size());
  for (size_t i = 0; i < cands.size(); ++i) {
    forms.push_back(cands[i].text);
    readings.push_back(kana[i]);
    as_written.push_back(reading_as_written(cands[i].text, kana[i]));
    if (as_written.back()) readings.push_back(cands[i].text);
  }
  const std::vector<MixedSpelling> mixed_spelt = mixed_spellings(db, enabled, chars, tokens);
  for (const MixedSpelling& m : mixed_spelt) readings.push_back(m.reading);
  for (auto* values : {&forms, &readings}) {
    std::sort(values->begin(), values->end());
    values->erase(std::unique(values->begin(), values->end()), values->end());
  }

  const std::string ids = dictionary_id_list(enabled);
  std::vector<Hit> hits;
  hits.reserve(32);  // most texts reach a few dozen rows; growing from one moves every row again
  {
    // The terms whose headword is a form, then those whose reading is a reading: each half searches
    // one of the indexes that lead with the dictionary. A row of the second half whose headword is
    // a form came in the first already and is passed over by its id.
    //
    // Each half runs one equality search per dictionary and value rather than one statement with
    // IN lists: SQLite answers an IN list of several values by building a temporary b-tree of them
    // (a page allocated and cleared, a transaction begun on it) for every run, which cost more than
    // all the searches. The rows come in the order the IN lists gave them: dictionaries by id, then
    // values in byte order (each once), then the index's own order.
    std::vector<int64_t> dict_ids;
    dict_ids.reserve(enabled.size());
    for (const DictInfo& d : enabled) dict_ids.push_back(d.id);
    std::sort(dict_ids.begin(), dict_ids.end());
    dict_ids.erase(std::unique(dict_ids.begin(), dict_ids.end()), dict_ids.end());
    std::optional<common::Error> failure;
    constexpr const char* kByExpression =
        "SELECT t.id, t.dict, d.title, t.expression, t.reading, t.def_tags, t.rules, t.score, t.glossary\n"
        "         FROM terms t JOIN dictionaries d ON d.id = t.dict\n"
        "         WHERE t.dict = ?1 AND t.expression = ?2";
    constexpr const char* kByReading =
        "SELECT t.id, t.dict, d.title, t.expression, t.reading, t.def_tags, t.rules, t.score, t.glossary\n"
        "         FROM terms t JOIN dictionaries d ON d.id = t.dict\n"
        "         WHERE t.dict = ?1 AND t.reading = ?2";
    // A row comes at most once in each half (its headword and its reading are one value each, and
    // the values of a half are distinct): only the rows of the first half are looked for in the
    // second.
    std::vector<int64_t> first_half;
    for (auto [sql, values] : {std::pair{kByExpression, &forms}, std::pair{kByReading, &readings}}) {
      const bool second_half = values == &readings;
      if (second_half) {
        first_half.reserve(hits.size());
        for (const Hit& hit : hits) first_half.push_back(hit.id);
        std::sort(first_half.begin(), first_half.end());
      }
      auto pass_over = [&](int64_t id) {
        return second_half && std::binary_search(first_half.begin(), first_half.end(), id);
      };
      auto stmt = KV_TRY(db.prepare(sql));
      for (int64_t dict : dict_ids) {
        for (std::string_view value : *values) {
          stmt.rewind();
          KV_TRYV(stmt.bind(1, dict));
          KV_TRYV(stmt.bind(2, common::sql::BorrowedText{value}));
          while (read_term_hit(stmt, failure, pass_over, hits.emplace_back())) {
          }
          hits.pop_back();  // the one the rows ran out on
          if (failure) return std::unexpected(std::move(*failure));
        }
      }
    }
  }

  // What the order reads of each hit, read when it is first asked (most rows read match a candidate).
  std::vector<std::optional<HitFacts>> facts(hits.size());
  auto facts_at = [&](size_t h) -> const HitFacts& {
    if (!facts[h]) facts[h] = facts_of(hits[h]);
    return *facts[h];
  };

  // The dictionaries that give their verbs and adjectives a rule class, as far as the rows read
  // show: in them a term without one neither conjugates nor is reached through inflection steps
  // (奥 おく is no form of おかまい), unless it is an auxiliary, which conjugates without a class of
  // its own (ました → ます). A dictionary without rule classes is matched as the rules say.
  std::vector<int64_t> with_rules;
  for (const Hit& hit : hits) {
    if (!common::trim_whitespace(hit.rules).empty() &&
        std::find(with_rules.begin(), with_rules.end(), hit.dict) == with_rules.end()) {
      with_rules.push_back(hit.dict);
    }
  }

  // The words (headword and reading) that a row of some dictionary marks as words of respect: the
  // nouns a frame of respect may be (お越し), whichever of their rows carries the marker.
  std::vector<std::pair<std::string_view, std::string_view>> respect_words;
  if (std::any_of(cands.begin(), cands.end(), [](const candidates::Candidate& c) { return c.respect_noun; })) {
    for (size_t h = 0; h < hits.size(); ++h) {
      if (facts_at(h).tags.respect()) respect_words.emplace_back(hits[h].expression, hits[h].reading);
    }
  }

  // Each hit's longest matching candidate, with the distinct chains of every candidate that
  // matches it over that span. Spans only decrease along the list.
  std::vector<std::optional<Match>> matches(hits.size());
  for (size_t h = 0; h < hits.size(); ++h) {
    const Hit& hit = hits[h];
    std::optional<Match>& m = matches[h];
    for (size_t i = 0; i < cands.size(); ++i) {
      const auto& c = cands[i];
      if (m && c.span < m->span) break;
      const bool katakana = as_written[i];
      const bool as_expression = same_text(c.text, hit.expression);
      if (!as_expression && !same_text(kana[i], hit.reading) && !(katakana && same_text(c.text, hit.reading))) continue;
      if (mixed[i] && !as_expression && !same_text(c.text, hit.reading)) continue;
      if (c.respect_noun && std::find(respect_words.begin(), respect_words.end(),
                                      std::pair<std::string_view, std::string_view>(hit.expression, hit.reading)) ==
                                respect_words.end()) {
        continue;
      }
      const RuleMatch rules = match_rules(c.rules, hit.rules);
      if (rules == RuleMatch::No) continue;
      const HitFacts& fact = facts_at(h);
      if (rules == RuleMatch::OnlyByEmptyRules && !c.chain.empty() && !fact.tags.has(Tag::Auxiliary) &&
          std::find(with_rules.begin(), with_rules.end(), hit.dict) != with_rules.end()) {
        continue;
      }
      if (!m) m = Match{c.span, {}};
      add_distinct(m->chains, c.chain);
      m->by_expression = m->by_expression || as_expression;
      // (Beyond the kana lead every entry fits as written: see the groups below.)
      const KanaFit fit =
          c.span <= kana_lead ? kana_fit(c, hit, fact, rules, katakana, weak[i], object_follows[i]) : KanaFit::Written;
      if (fit < m->rank.kana || (fit == m->rank.kana && !spelt_phrase(c, fact.tags, fit, katakana))) {
        m->spelt_phrase = spelt_phrase(c, fact.tags, fit, katakana);
      }
      improve(m->rank, MatchRank{rules == RuleMatch::OnlyByEmptyRules, candidates::origin_rank(c.origin), fit});
    }
    for (const MixedSpelling& spelt : mixed_spelt) {
      if ((m && spelt.span <= m->span) || hit.reading != spelt.reading || !spells_mixed(hit.expression, spelt)) continue;
      m = Match{spelt.span, {InflectionChain{}}};
      m->rank = MatchRank{false, candidates::origin_rank(candidates::Origin::Written), KanaFit::ThroughReading};
    }
  }

  // Groups by (headword as shown, reading, span), in the order of the hits' rows.
  std::vector<Group> groups;
  std::unordered_map<GroupKey, size_t, GroupKeyHash> group_index;
  group_index.reserve(hits.size());
  for (size_t h = 0; h < hits.size(); ++h) {
    if (!matches[h]) continue;
    Hit& hit = hits[h];
    Match& match = *matches[h];
    const bool kana_text = match.span <= kana_lead;
    if (!kana_text) match.rank.kana = KanaFit::Written;
    const std::string& shown =
        kana_text && !match.by_expression && facts_at(h).tags.usually_kana() ? hit.reading : hit.expression;
    auto [it, inserted] =
        group_index.try_emplace(GroupKey{shown, hit.expression, hit.reading, match.span}, groups.size());
    if (inserted) groups.push_back(Group{shown, hit.reading, match.span, {}, {}});
    Group& g = groups[it->second];
    g.hits.push_back(&hit);
    improve(g.rank, match.rank);
    g.spelt_phrase = g.spelt_phrase && kana_text && match.spelt_phrase;
    g.tags |= facts_at(h).tags;
    g.inflects = g.inflects || facts_at(h).inflects;
    for (const InflectionChain& chain : match.chains) add_distinct(g.chains, chain);
  }
  if (groups.empty()) return Out{};

  // A set phrase that only spells the kana of a common verb's form as the analyser reads the text
  // (なりません, "must not", for なる + ません in いたくなりません) is no likelier than a word reached
  // through its reading: the verb comes first. A phrase the analyser reads no word into stays first
  // (おかまいなく).
  for (Group& phrase : groups) {
    if (!phrase.spelt_phrase) continue;
    const bool verb = std::any_of(groups.begin(), groups.end(), [&](const Group& g) {
      return g.span == phrase.span && !g.spelt_phrase && g.rank.kana <= KanaFit::Inflected && !g.chains.empty() &&
             !g.chains.front().empty() &&
             candidates::origin_class(g.rank.origin) ==
                 candidates::origin_class(candidates::origin_rank(candidates::Origin::Analysed));
    });
    if (verb) phrase.rank.kana = KanaFit::ThroughReading;
  }

  // A text in kana that spells a common verb or adjective as it stands (つかれる, 疲れる) is that
  // word before the forms the analyser reads into it of a verb usually written in kana (付く's
  // passive つかれる), which are written so only as forms of it.
  for (Group& inflected : groups) {
    if (inflected.rank.kana != KanaFit::Written || inflected.chains.empty() ||
        std::any_of(inflected.chains.begin(), inflected.chains.end(), [](const InflectionChain& c) { return c.empty(); })) {
      continue;
    }
    const bool as_written = std::any_of(groups.begin(), groups.end(), [&](const Group& g) {
      return g.span == inflected.span && g.rank.kana == KanaFit::Inflected &&
             std::any_of(g.chains.begin(), g.chains.end(), [](const InflectionChain& c) { return c.empty(); });
    });
    if (as_written) inflected.rank.kana = KanaFit::Inflected;
  }

  // The tag table and whether any metadata exists, as of what the terms query just read.
  LookupCache fresh;
  LookupCache& kept = cache != nullptr ? *cache : fresh;
  KV_TRYV(kept.refresh(db));

  // The headwords whose metadata an entry reads, in the order it prefers them: the headword as
  // shown, then the spellings of its rows. A word shown in kana reads its kana spelling's figures
  // (できる ranks as できる, not as 出来る), and those of its first spelling that has them where its
  // kana spelling has none.
  auto meta_spellings = [](const Group& g) {
    std::vector<std::string_view> spellings{g.expression};
    for (const Hit* hit : g.hits) add_spelling(spellings, hit->expression);
    return spellings;
  };
  std::vector<MetaRow> meta;
  if (kept.has_term_meta()) {
    std::vector<std::string_view> expressions;
    std::unordered_set<std::string_view> seen;
    for (const Group& g : groups) {
      for (std::string_view e : meta_spellings(g)) {
        if (seen.insert(e).second) expressions.push_back(e);
      }
    }
    const std::string sql = fmt::format(
        "SELECT d.title, m.expression, m.mode, m.data\n"
        "         FROM term_meta m JOIN dictionaries d ON d.id = m.dict\n"
        "         WHERE m.dict IN ({}) AND m.expression IN ({})",
        ids, placeholder_list(0, expressions.size()));
    auto stmt = KV_TRY(db.prepare(sql));
    int index = 0;
    for (std::string_view e : expressions) KV_TRYV(stmt.bind(++index, e));
    std::optional<common::Error> failure;
    while (auto row = next_meta_row(stmt, failure)) meta.push_back(std::move(*row));
    if (failure) return std::unexpected(std::move(*failure));
  }

  std::vector<TermEntry> entries;
  entries.reserve(groups.size());
  std::vector<std::vector<Spelled>> spelled;  // parallel to `entries` and their definitions
  spelled.reserve(groups.size());
  std::vector<MatchRank> ranks;
  ranks.reserve(groups.size());
  size_t longest = 0;
  for (Group& g : groups) {
    TermEntry entry;
    entry.expression = std::string(g.expression);
    entry.reading = std::string(g.reading);
    entry.inflection_chains = std::move(g.chains);
    if (entry.inflection_chains.size() > 1) {
      std::erase_if(entry.inflection_chains, [](const InflectionChain& c) { return c.empty(); });
    }
    // One definition per row, but one for the rows of one word (the same glossary of one
    // dictionary), which keeps the score and tags of its best row.
    std::vector<Definition> definitions;
    std::vector<Spelled> spellings;
    for (Hit* hit : g.hits) {
      if (auto same = same_definition(definitions, spellings, hit->dict, hit->glossary)) {
        add_spelling(spellings[*same].spellings, hit->expression);
        if (hit->score > definitions[*same].score) {
          definitions[*same].score = hit->score;
          definitions[*same].tags = kept.resolved(hit->dict, hit->def_tags);
        }
        continue;
      }
      Definition d;
      d.dictionary = std::move(hit->title);
      d.dictionary_id = hit->dict;
      d.tags = kept.resolved(hit->dict, hit->def_tags);
      // The decoded glossary is valid UTF-8 already (see db::decode_glossary).
      auto glossary = common::parse_json_value(hit->glossary, common::Utf8Text::Valid);
      d.glossary = glossary ? std::move(*glossary) : common::Json(nullptr);
      d.score = hit->score;
      definitions.push_back(std::move(d));
      spellings.push_back(Spelled{hit->glossary, {hit->expression}});
    }
    // Ordered as `order_definitions` orders them, with their spellings.
    std::vector<size_t> order(definitions.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return definition_before(definitions[a], definitions[b], enabled);
    });
    std::vector<Spelled> ordered_spellings;
    ordered_spellings.reserve(order.size());
    for (size_t i : order) {
      entry.definitions.push_back(std::move(definitions[i]));
      ordered_spellings.push_back(std::move(spellings[i]));
    }
    entry.source_text = std::string(common::substr_chars(normalised, 0, g.span));
    entry.source_length = normalize::source_length_for(char_map, g.span);
    longest = std::max(longest, g.span);
    entries.push_back(std::move(entry));
    spelled.push_back(std::move(ordered_spellings));
    ranks.push_back(g.rank);
  }

  // A kana spelling shows one word: the first word entry, in the entries' order, that is written
  // so or usually written so (此れ shown これ before the interjection これ; the auxiliary ます before
  // the trout 鱒). A later word usually written in that kana keeps its headword (鱒【ます】, 要る
  // after 居る for いる), so that each reads its own figures, level and node; a later word whose
  // own headword it is leaves the figures of that spelling to the first. Each entry then reads the
  // figures of the first of its spellings that has them.
  // Words of one kana that the text reaches through their readings alone (犬 and 戌 for いぬ, 好き
  // and 鋤 for すき, 蓋 and 二 for ふた) come in the order a reader meets them: one met clearly more
  // often, by the frequency ranks of its spellings, or one of an easier level of the JLPT lists,
  // before the others (`ranked_order`). Verb forms kana reads only
  // through a stem or a literary step (`weak_form`) stay behind the nouns of the text as written,
  // whatever their rank: the origin of the match decides before these.
  // A kana spelling ranks the word that shows in it in the dictionary's own order (これ, the
  // pronoun 此れ, not the interjection これ; ます, the auxiliary, not 鱒 shown ます): the claims below,
  // made once before the ranks order the words and again after.
  std::vector<bool> in_kana(groups.size());
  for (size_t i = 0; i < groups.size(); ++i) in_kana[i] = shown_in_kana(groups[i], entries[i]);
  const bool any_in_kana = std::find(in_kana.begin(), in_kana.end(), true) != in_kana.end();
  const std::vector<bool> first_claims =
      any_in_kana ? kana_claims(ranked_order(entries, ranks, enabled), groups, in_kana) : in_kana;
  std::vector<Met> met(groups.size());
  for (size_t i = 0; i < groups.size(); ++i) {
    met[i].inflects = groups[i].inflects;
    // (The rows of a name of its spelling, which join a word's entry, are neither.)
    met[i].affix = groups[i].tags.has(Tag::Affix) && !groups[i].tags.has(Tag::Noun);
    // (Read only where `ranked_order` asks it: among words kana reaches through their readings.)
    met[i].kana_sense = ranks[i].kana == KanaFit::ThroughReading && has_sense_usually_in_kana(entries[i]);
    if (ranks[i].kana == KanaFit::Written && !met[i].inflects) continue;
    met[i].alone = groups[i].span < chars.size() ? !common::is_alphabetic(chars[groups[i].span]) : japanese <= kMaxLead;
    const Volition volition = volition_after(entries[i].inflection_chains, groups[i].span, tokens);
    const bool object = met[i].inflects && before_object(groups[i].span, tokens);
    met[i].bare_volition = object || (volition != Volition::None && (met[i].alone || volition != Volition::Continued));
    met[i].volition_ruled_out = object || volition == Volition::RuledOut;
    for (std::string_view spelling : meta_spellings(groups[i])) {
      if (spelling == groups[i].expression && in_kana[i] && !first_claims[i]) continue;
      met[i].rank = std::min(met[i].rank, best_rank(collect_meta(spelling, groups[i].reading, meta, enabled).first));
      if (levels == nullptr) continue;
      if (auto level = levels->listed_level(spelling, groups[i].reading); level && level->size() == 2 && (*level)[0] == 'N') {
        met[i].level = std::min<int64_t>(met[i].level, 6 - ((*level)[1] - '0'));
      }
    }
  }
  const std::vector<size_t> order = ranked_order(entries, ranks, enabled, met);
  {
    const std::vector<bool> claims = kana_claims(order, groups, in_kana);
    for (size_t i : order) {
      Group& g = groups[i];
      TermEntry& entry = entries[i];
      std::vector<std::string_view> spellings = meta_spellings(g);
      if (in_kana[i] && !claims[i]) {
        spellings.erase(spellings.begin());
        if (g.hits.front()->expression != g.expression) {
          g.expression = g.hits.front()->expression;
          entry.expression = std::string(g.expression);
        }
      }
      for (std::string_view spelling : spellings) {
        auto [frequencies, pitches] = collect_meta(spelling, entry.reading, meta, enabled);
        if (entry.frequencies.empty()) entry.frequencies = std::move(frequencies);
        if (entry.pitches.empty()) entry.pitches = std::move(pitches);
        if (!entry.frequencies.empty() && !entry.pitches.empty()) break;
      }
    }
  }

  // In the order of `order_entries`, an entry whose definitions are all another's of the same
  // reading and length (終る after 終わる for the text おわる) joins that entry: its spellings are
  // named with the definitions they share, its frequencies replace the entry's where they rank the
  // word higher, and its pitches serve where the entry has none. An entry of names stays apart (see
  // `same_word`).
  std::vector<TermEntry> shown;
  shown.reserve(entries.size());
  std::vector<std::vector<Spelled>> shown_spelled;
  shown_spelled.reserve(entries.size());
  for (size_t i : order) {
    TermEntry& entry = entries[i];
    size_t into = is_name_entry(entry) ? shown.size() : 0;
    while (into < shown.size() && !same_word(shown[into], shown_spelled[into], entry, spelled[i])) ++into;
    if (into == shown.size()) {
      shown.push_back(std::move(entry));
      shown_spelled.push_back(std::move(spelled[i]));
      continue;
    }
    TermEntry& word = shown[into];
    for (size_t d = 0; d < entry.definitions.size(); ++d) {
      const size_t same = *same_definition(word.definitions, shown_spelled[into], entry.definitions[d].dictionary_id,
                                           spelled[i][d].glossary);
      for (std::string_view spelling : spelled[i][d].spellings) add_spelling(shown_spelled[into][same].spellings, spelling);
    }
    for (const InflectionChain& chain : entry.inflection_chains) add_distinct(word.inflection_chains, chain);
    if (word.inflection_chains.size() > 1) {
      std::erase_if(word.inflection_chains, [](const InflectionChain& c) { return c.empty(); });
    }
    // The word ranks as the spelling readers meet most, and shows in it (ご飯 before 御飯 for ごはん:
    // web text counts them as one word, 2,001, the encyclopedia ご飯 15,869, the newspapers 御飯
    // beyond 23,000): the spelling with the better ranks, best first, then the next.
    if (met_more(entry.frequencies, word.frequencies) && word.expression != word.reading) {
      word.expression = entry.expression;
    }
    if (best_rank(entry.frequencies) < best_rank(word.frequencies)) word.frequencies = std::move(entry.frequencies);
    if (word.pitches.empty()) word.pitches = std::move(entry.pitches);
  }
  for (size_t i = 0; i < shown.size(); ++i) name_spellings(shown[i], shown_spelled[i]);
  place_names(shown);
  humble_frame_verbs_last(shown);
  prefer_frequent_frame_word(shown);
  yield_frame_to_noun(shown, tokens);
  prefer_counted_reading(shown, tokens, false);
  return Out{std::move(shown), normalize::source_length_for(char_map, longest)};
}

std::optional<std::pair<std::string, std::string>> next_text_pair_row(common::sql::Statement& rows,
                                                                      std::optional<common::Error>& failure) {
  auto stepped = rows.step();
  if (!stepped) {
    failure = std::move(stepped).error();
    return std::nullopt;
  }
  if (!*stepped) return std::nullopt;
  auto first = rows.text(0);
  if (!first) {
    failure = std::move(first).error();
    return std::nullopt;
  }
  auto second = rows.text(1);
  if (!second) {
    failure = std::move(second).error();
    return std::nullopt;
  }
  return std::pair{std::move(*first), std::move(*second)};
}

}  // namespace engine::ja::lookup
