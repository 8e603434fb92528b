// The dictionary's order of the entries one text reaches (see order.h): what the order reads of a
// term and of the candidate that reaches it, the order of the entries of one length by those facts,
// and the rules that place names, frames of respect and counted words among them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.h"
#include "common/text.h"
#include "engine/ja/candidates.h"
#include "engine/ja/lookup.h"
#include "engine/ja/normalize.h"
#include "engine/ja/order.h"
#include "engine/ja/tag_names.h"

namespace engine::ja::order {

using lookup::Hit;
using lookup::is_common_entry;
using lookup::is_name_entry;
using lookup::KanaFit;
using lookup::kLast;
using lookup::kMaxNamesAfterWords;
using lookup::MatchRank;
using lookup::negated;
using lookup::RuleMatch;
using tags::Tag;
using tags::TagSet;

// Minus the priority of the enabled dictionary with this id; the largest value when none has it.
int64_t priority_key(int64_t dictionary_id, std::span<const DictInfo> enabled) {
  for (const DictInfo& d : enabled) {
    if (d.id == dictionary_id) return negated(d.priority);
  }
  return kLast;
}

namespace {

// Whether the term's rules make it a verb or an adjective (not a noun that takes する).
bool inflects(std::string_view rules) {
  return tags::any_name(rules, [](std::string_view w) {
    return tags::starts_with(w, "v1") || tags::starts_with(w, "v5") || tags::starts_with(w, "vk") ||
           tags::starts_with(w, "adj-i");
  });
}

}  // namespace

HitFacts facts_of(const Hit& hit) { return HitFacts{tags::tags_of(hit.def_tags), inflects(hit.rules)}; }

namespace {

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

}  // namespace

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

void settle_kana_fits(std::span<KanaFitFacts> entries) {
  // A set phrase that only spells the kana of a common verb's form as the analyser reads the text
  // (なりません, "must not", for なる + ません in いたくなりません) is no likelier than a word reached
  // through its reading: the verb comes first. A phrase the analyser reads no word into stays first
  // (おかまいなく).
  for (KanaFitFacts& phrase : entries) {
    if (!phrase.spelt_phrase) continue;
    const bool verb = std::any_of(entries.begin(), entries.end(), [&](const KanaFitFacts& g) {
      return g.span == phrase.span && !g.spelt_phrase && g.rank.kana <= KanaFit::Inflected && g.form &&
             candidates::origin_class(g.rank.origin) ==
                 candidates::origin_class(candidates::origin_rank(candidates::Origin::Analysed));
    });
    if (verb) phrase.rank.kana = KanaFit::ThroughReading;
  }

  // A text in kana that spells a common verb or adjective as it stands (つかれる, 疲れる) is that
  // word before the forms the analyser reads into it of a verb usually written in kana (付く's
  // passive つかれる), which are written so only as forms of it.
  for (KanaFitFacts& inflected : entries) {
    if (inflected.rank.kana != KanaFit::Written || !inflected.has_chains || inflected.as_written) continue;
    const bool as_written = std::any_of(entries.begin(), entries.end(), [&](const KanaFitFacts& g) {
      return g.span == inflected.span && g.rank.kana == KanaFit::Inflected && g.as_written;
    });
    if (as_written) inflected.rank.kana = KanaFit::Inflected;
  }
}

bool shown_in_kana(const TermEntry& entry) {
  return !lookup::is_name_entry(entry) && normalize::written_in_kana(entry.expression);
}

std::vector<bool> kana_claims(std::span<const size_t> order, std::span<const TermEntry> entries,
                              const std::vector<bool>& in_kana) {
  std::vector<bool> claims(entries.size(), false);
  std::vector<std::pair<std::string_view, std::string_view>> claimed;  // spelling and reading
  for (size_t i : order) {
    if (!in_kana[i]) continue;
    const std::pair<std::string_view, std::string_view> key{entries[i].expression, entries[i].reading};
    if (std::find(claimed.begin(), claimed.end(), key) != claimed.end()) continue;
    claimed.push_back(key);
    claims[i] = true;
  }
  return claims;
}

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

namespace {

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
  const int64_t noun_rank = order::best_rank(first.frequencies);
  for (size_t k = 1; k < entries.size() && entries[k].source_length == first.source_length; ++k) {
    if (framed(entries[k]) && order::best_rank(entries[k].frequencies) < noun_rank) {
      std::rotate(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(k),
                  entries.begin() + static_cast<std::ptrdiff_t>(k) + 1);
      return;
    }
  }
}

}  // namespace

bool humble_entry(const TermEntry& entry) {
  return std::any_of(entry.definitions.begin(), entry.definitions.end(), [](const Definition& d) {
    return std::any_of(d.tags.begin(), d.tags.end(),
                       [](const TagInfo& t) { return tags::tag_of(t.name).has(Tag::Humble); });
  });
}

namespace {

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
  const int64_t noun_rank = order::best_rank(word->frequencies);
  const int64_t verb_rank = order::best_rank(entries.front().frequencies);
  constexpr int64_t kNone = std::numeric_limits<int64_t>::max();
  const bool noun_leads = noun_rank != kNone ? met_clearly_more_often(noun_rank, verb_rank)
                                             : verb_rank == kNone || verb_rank > kMetMost;
  if (!noun_leads) return;
  std::erase_if(entries, [&](const TermEntry& e) {
    return !e.inflection_chains.empty() &&
           std::all_of(e.inflection_chains.begin(), e.inflection_chains.end(), honorific_frame);
  });
}

}  // namespace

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

void finish_order(std::vector<TermEntry>& entries, std::span<const Token> tokens) {
  place_names(entries);
  humble_frame_verbs_last(entries);
  prefer_frequent_frame_word(entries);
  yield_frame_to_noun(entries, tokens);
  lookup::prefer_counted_reading(entries, tokens, false);
}

std::vector<DictionaryEvidence> dictionary_evidence(std::span<const TermEntry> entries,
                                                    std::span<const MatchRank> ranks,
                                                    std::span<const DictInfo> enabled) {
  std::vector<DictionaryEvidence> out;
  out.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const TermEntry& e = entries[i];
    const MatchRank rank = i < ranks.size() ? ranks[i] : MatchRank{};
    DictionaryEvidence k;
    k.length = e.source_length;
    k.kana = rank.kana;
    k.only_by_empty_rules = rank.only_by_empty_rules;
    k.origin = rank.origin;
    for (const Definition& d : e.definitions) {
      if (const int64_t p = priority_key(d.dictionary_id, enabled); p != kLast) k.priority = std::min(k.priority, p);
    }
    // Scores are compared within a dictionary: the names a word's entry takes in (戌 read いぬ, a
    // place name scored by how often the analysers meet it) do not lift it above a word whose
    // dictionary scores it alike (犬).
    for (const Definition& d : e.definitions) {
      if (priority_key(d.dictionary_id, enabled) == k.priority) k.score = std::max(k.score, d.score);
    }
    out.push_back(k);
  }
  return out;
}

}  // namespace engine::ja::order

namespace engine::ja::lookup {

std::vector<std::string> readings_of_count(std::span<const Token> tokens, size_t span) {
  return order::counted_readings(tokens, span);
}

// Among the entries of one headword and length, the one read as the analyser reads a number and
// its counter comes first: 何時 in 何時に起きますか is a clock time, なんじ, not いつ, the reading
// the dictionary ranks first. Read alone, the analyser's reading is weak (十分 alone is 十 + 分 to
// it, and mostly じゅうぶん, enough, to a reader): only a common word is brought forward. Read after
// the words before it in its sentence it is the reading (五分 in 歩いて五分 is ごふん, five minutes,
// not ごぶ, half), unless the dictionary marks it rare or old, or a common reading first has the
// same meaning (一人 is ひとり, "one person", where the analyser reads いち + にん).
void prefer_counted_reading(std::vector<TermEntry>& entries, std::span<const Token> tokens, bool in_sentence) {
  order::counted_words_of_other_kinds_last(entries, tokens, in_sentence);
  for (size_t i = 0; i < entries.size(); ++i) {
    const TermEntry& first = entries[i];
    const std::vector<std::string> readings = order::counted_readings(tokens, common::char_count(first.source_text));
    if (readings.empty()) continue;
    // The readings in the order of their likelihood: as the analyser gives them, then with the
    // sounds where they meet (三 + 分: さんぷん before さんぶん, "to divide into three").
    std::optional<size_t> chosen;
    for (const std::string& reading : readings) {
      for (size_t k = i; k < entries.size() && !chosen; ++k) {
        const TermEntry& e = entries[k];
        if (e.source_length != first.source_length) break;
        if (e.expression == first.expression && e.reading == reading && !order::rare_reading(e)) chosen = k;
      }
      if (chosen) break;
    }
    if (!chosen || *chosen == i) continue;
    const TermEntry& e = entries[*chosen];
    if (!is_common_entry(e) && (!in_sentence || (is_common_entry(first) && order::share_a_sense(first, e)))) continue;
    std::rotate(entries.begin() + static_cast<std::ptrdiff_t>(i), entries.begin() + static_cast<std::ptrdiff_t>(*chosen),
                entries.begin() + static_cast<std::ptrdiff_t>(*chosen) + 1);
  }
}

bool counted_reading_may_move(std::span<const TermEntry> entries) {
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& headword = entries[i].expression;
    // The words that count something else, which go behind the number, end in its counter.
    if (headword.ends_with("分") || headword.ends_with("時")) return true;
    for (size_t k = i + 1; k < entries.size(); ++k) {
      if (entries[k].source_length == entries[i].source_length && entries[k].expression == headword) return true;
    }
  }
  return false;
}

void order_entries(std::vector<TermEntry>& entries, std::span<const MatchRank> ranks, std::span<const DictInfo> enabled) {
  std::vector<TermEntry> ordered;
  ordered.reserve(entries.size());
  for (size_t i : order::ranked(order::dictionary_evidence(entries, ranks, enabled), {})) {
    ordered.push_back(std::move(entries[i]));
  }
  entries = std::move(ordered);
  order::place_names(entries);
}

}  // namespace engine::ja::lookup
