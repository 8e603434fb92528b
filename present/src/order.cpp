// The order of the entries found at a point of a sentence, by the sentence around the point: the
// rules the popup's lookup and the sentence view's reading of a kana word share.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "counted.h"
#include "engine/engine.h"
#include "engine/ja/entries.h"
#include "engine/ja/furigana.h"
#include "engine/ja/evidence.h"
#include "engine/ja/lookup.h"
#include "engine/ja/normalize.h"
#include "engine/ja/order.h"
#include "engine/ja/segment.h"
#include "engine/ja/tag_names.h"
#include "engine/ja/sentence.h"
#include "present/sentence.h"
#include "respect.h"

namespace present::sentence {

using engine::ja::SentenceWord;
using engine::ja::TermEntry;

namespace {

// The analyser's tokens of the query as it reads them within its sentence: after the words before
// the cursor (up to a few characters back, from the sentence's start), so that あと十分 is あと + 十 +
// 分, ten minutes, where 十分 alone is じゅうぶん, enough; at the sentence's start, only where a word
// follows the query's first two (五分で駅に: 五 + 分 + で), since a word read alone tells too little.
// Their offsets count from the cursor in the normalised query. None without an analyser, or where
// the analyser puts no boundary at the cursor. `at` is the cursor's offset in the sentence's text.
std::vector<engine::ja::Token> tokens_in_context(const engine::Engine& engine, const AnalysedSentence& sentence,
                                                 size_t at, std::string_view query) {
  constexpr size_t kContextChars = 8;
  if (!engine.segmenter) return {};
  const size_t from = at > kContextChars ? at - kContextChars : 0;
  const std::string lead = common::nfkc(common::substr_chars(sentence.text(), from, at - from));
  const size_t offset = common::char_count(lead);
  auto tokens = engine::ja::segment(*engine.segmenter, lead + common::nfkc(common::substr_chars(query, 0, 30)));
  if (!tokens) return {};
  std::vector<engine::ja::Token> out;
  for (engine::ja::Token& t : *tokens) {
    if (t.start < offset) continue;
    if (out.empty() && t.start != offset) return {};
    t.start -= offset;
    t.end -= offset;
    out.push_back(std::move(t));
  }
  if (offset == 0 && (out.size() < 3 || out[2].pos == "記号")) return {};
  return out;
}

// Whether the character before `at` binds the word there to what comes before: a digit (5日, 10時)
// or a kanji (担当者, 山田様, 先週末), with which it makes one word. Before a sentence's first
// character stands its terminator, or nothing.
bool follows_digit_or_kanji(std::u32string_view text, size_t at) {
  if (at == 0 || at > text.size()) return false;
  const char32_t c = text[at - 1];
  return (c >= U'0' && c <= U'9') || (c >= U'０' && c <= U'９') || engine::ja::furigana::is_kanji(c);
}

// A word of one kanji whose spelling is also a suffix or a counter, right after a digit or a kanji,
// is that suffix: 5日 is いつか, not 日 ひ "sun"; 10時 じ "o'clock", not 時 とき "time"; 山田様 さま, 担当者
// しゃ. Among the entries of the first entry's spelling and length, the likeliest suffix comes
// first (one that is nothing else before one that is a noun too); the rest keep their order.
void put_suffix_first(std::vector<TermEntry>& entries) {
  // A longer word at the pointer is a word of its own (以上止まり: 止まる, not 〜止まり).
  if (entries.empty() || entries.front().source_length != 1) return;
  const TermEntry& lead = entries.front();
  size_t best = 0;
  int best_degree = suffix_degree(lead);
  for (size_t i = 1; i < entries.size() && best_degree < 2; ++i) {
    const TermEntry& e = entries[i];
    if (e.expression != lead.expression || e.source_length != lead.source_length) continue;
    if (const int degree = suffix_degree(e); degree > best_degree) {
      best = i;
      best_degree = degree;
    }
  }
  if (best > 0) std::rotate(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(best),
                            entries.begin() + static_cast<std::ptrdiff_t>(best) + 1);
}

// The word of `words` that starts at `at`, if one does.
const SentenceWord* word_at(const std::vector<SentenceWord>& words, size_t at) {
  const auto word = std::find_if(words.begin(), words.end(), [&](const SentenceWord& w) { return w.start == at; });
  return word == words.end() ? nullptr : &*word;
}

// Whether, in `words`, the text at `at` is a particle or an auxiliary and a match of `length` from
// it ends in the middle of a word.
bool particle_before_cut(const std::vector<SentenceWord>& words, size_t at, size_t length) {
  const SentenceWord* word = word_at(words, at);
  if (word == nullptr || word->kind != "function" || (word->pos != "助詞" && word->pos != "助動詞")) return false;
  // No particle or auxiliary follows an adnominal or a prefix, which a noun follows (この + はこ: 箱,
  // not は; その + じこ: 事故, not じ).
  const auto before = std::find_if(words.begin(), words.end(), [&](const SentenceWord& w) { return w.end == at; });
  if (before != words.end() && (before->pos == "連體詞" || before->pos == "接頭詞")) return false;
  const size_t match_end = at + length;
  return std::any_of(words.begin(), words.end(),
                     [&](const SentenceWord& w) { return w.start < match_end && match_end < w.end; });
}

// Where the sentence reads the text at the cursor as a particle or an auxiliary (と, か, だ), a
// longer match that runs from it into the middle of the word after it is no word of this text:
// りんごとみかん is りんご + と + みかん, not 富 (とみ) + かん, so the particle's own entry leads. A
// longer match that ends where one of the sentence's words ends (だから, ですか) keeps its place. The
// analyser's words are read first; the view's words then confirm it, since the analyser cuts some
// kana words into pieces that begin with a particle (と + し + ょかん is 図書館).
void put_particle_first(std::vector<TermEntry>& entries, AnalysedSentence& sentence, size_t at) {
  if (entries.size() < 2 || entries.front().source_length < 2) return;
  const std::vector<SentenceWord>* words = sentence.words();
  const size_t length = entries.front().source_length;
  if (!words || !particle_before_cut(*words, at, length) || !particle_before_cut(sentence.view_words(), at, length)) {
    return;
  }
  const SentenceWord* word = word_at(sentence.view_words(), at);
  const size_t own_length = word->end - word->start;
  const auto own = std::find_if(entries.begin(), entries.end(), [&](const TermEntry& e) {
    return e.source_length == own_length && e.expression == word->surface;
  });
  if (own != entries.end()) std::rotate(entries.begin(), own, own + 1);
}

// Whether `words` read the `length` characters from `at` as no one word, as a name there must be
// read: a function word of the sentence (a particle, the copula or another auxiliary) begins inside
// them (あめ + が, すき + だ, くるま + で, ひとつ + だけ), or begins them and is followed by more
// where a word before it takes it (さかな | は + かわ; a sentence's first word is none: た + なか
// is the analyser's guess at たなか); a word the analyser knows runs across either of their ends
// (いう + こ of こと; ゆうふく after いま; the き of できた, the かり of おかり); or they begin with a
// verb or an adjective in one of its forms and go on past it (いく + の, くる + か).
bool reads_apart(const std::vector<SentenceWord>& words, size_t at, size_t length) {
  const size_t end = at + length;
  const bool after_a_word = std::any_of(words.begin(), words.end(), [&](const SentenceWord& w) {
    return w.kind != "symbol" && w.end == at;
  });
  return std::any_of(words.begin(), words.end(), [&](const SentenceWord& w) {
    if (w.kind == "symbol") return false;
    if (w.kind == "function") {
      return w.start > at ? w.start < end : w.start == at && w.end < end && after_a_word;
    }
    if (w.reading.empty()) return false;
    const bool cut = (w.start < at && at < w.end) || (w.start > at && w.start < end && w.end > end);
    const bool inflected_first = (w.pos == "動詞" || w.pos == "い形容詞") && w.start == at && w.end < end;
    return cut || inflected_first;
  });
}

// Where a name of the names dictionary is no word of this text as the sentence reads it: it takes
// in a particle or the copula (あめがふる: 雨賀 over あめ + が; はかわへ: 波川 over は + かわ; すきだ:
// 好田 over すき + だ), cuts a word (いう子 over いう + こ of こと; 北野 from the き of できた) or
// takes in a verb's form and more (生野 over いく + の), the name goes behind the word entries of
// the text it covers, which keep their order; it still shows. A name the sentence reads as one
// word, and any longer match that is a word, keep their place. The analyser's words are read
// first and the view's words confirm them; where the analyser could not read the name's kana (か
// + じ + ょはいまゆうふく…, かいし + ゃのちかく…: words it does not know), the view's words alone
// decide (いま + ゆうふく: 今優 behind 今; ちかく + に: 近国 behind 近く).
void put_particle_swallowing_names_behind(std::vector<TermEntry>& entries, AnalysedSentence& sentence, size_t at) {
  const auto name = std::find_if(entries.begin(), entries.end(), engine::ja::lookup::is_name_entry);
  if (name == entries.end() ||
      std::all_of(name + 1, entries.end(), [](const TermEntry& e) { return engine::ja::lookup::is_name_entry(e); })) {
    return;
  }
  const std::vector<SentenceWord>* words = sentence.words();
  if (!words) return;
  // A word the analyser does not know: one it gives no reading.
  auto unread = [&](size_t length) {
    return std::any_of(words->begin(), words->end(), [&](const SentenceWord& w) {
      return w.kind == "content" && w.reading.empty() && w.start < at + length && at < w.end;
    });
  };
  auto swallows = [&](const TermEntry& e) {
    return engine::ja::lookup::is_name_entry(e) &&
           (reads_apart(*words, at, e.source_length) || unread(e.source_length)) &&
           reads_apart(sentence.view_words(), at, e.source_length);
  };
  // Each behind the last word entry of no greater length after it (the words of the text it
  // covers), the later ones first so that the names keep their order among themselves.
  for (size_t i = entries.size(); i-- > 0;) {
    if (!swallows(entries[i])) continue;
    size_t behind = i + 1;
    for (size_t j = i + 1; j < entries.size(); ++j) {
      if (!engine::ja::lookup::is_name_entry(entries[j]) && entries[j].source_length <= entries[i].source_length) {
        behind = j + 1;
      }
    }
    std::rotate(entries.begin() + static_cast<std::ptrdiff_t>(i), entries.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                entries.begin() + static_cast<std::ptrdiff_t>(behind));
  }
}

// Whether, in `words`, a match of the `length` characters from `at` runs past the verb that starts
// at `at` and ends at `form_end` into what the sentence reads as other words: a particle or an
// auxiliary begins within it after the verb (いく + よ, かく + と), or it ends in the middle of a word
// (すう + ため, いく + つもり, いって + つり).
bool runs_past_form(const std::vector<SentenceWord>& words, size_t at, size_t form_end, size_t length) {
  const size_t end = at + length;
  return std::any_of(words.begin(), words.end(), [&](const SentenceWord& w) {
    if (w.kind == "symbol") return false;
    if (w.kind == "function" && w.start >= form_end && w.start < end) return true;
    return w.start < end && end < w.end && w.start >= form_end;
  });
}

constexpr int64_t kUnranked = std::numeric_limits<int64_t>::max();

// Whether one of an entry's tags is of the kind `wanted` names.
template <class Wanted>
bool any_tag(const TermEntry& entry, Wanted&& wanted) {
  return std::any_of(entry.definitions.begin(), entry.definitions.end(), [&](const engine::ja::Definition& d) {
    return std::any_of(d.tags.begin(), d.tags.end(), [&](const engine::ja::TagInfo& t) { return wanted(t); });
  });
}

bool verb_entry(const TermEntry& entry) {
  return any_tag(entry, [](const engine::ja::TagInfo& t) { return engine::ja::tags::verb_tag(t.category, t.name); });
}

// A set phrase: an expression of several words.
bool set_phrase(const TermEntry& entry) {
  return any_tag(entry, [](const engine::ja::TagInfo& t) {
    return engine::ja::tags::tag_of(t.name).has(engine::ja::tags::Tag::Phrase);
  });
}

// Where the sentence reads a noun, or a verb in one of its forms, at the cursor and the lookup
// finds that word over its text, a longer match that runs from it past the word into a particle or
// into the middle of the word after it, which readers meet clearly less often than the verb, or
// which no real text meets where everyday text meets the noun, is no word of this text: 犬派 over
// いぬ + は, 一葉 over ひと + は; 幾夜 over いく + よ (いくよ, "I'm going"), すうた over すう + ため,
// 一徹 over いって + つり; the entries of the word's length lead, and those longer go behind them,
// in their order. A longer match that ends where one of the sentence's words ends with no particle
// within (読み終える over よみ + おえる) keeps its place. The analyser's words are read first and the
// view's words confirm them.
void put_word_before_longer_cut(std::vector<TermEntry>& entries, AnalysedSentence& sentence, size_t at,
                                const engine::ja::evidence::Counts* usage) {
  if (entries.size() < 2) return;
  const std::vector<SentenceWord>* words = sentence.words();
  const SentenceWord* word = words ? word_at(*words, at) : nullptr;
  if (word == nullptr || word->kind != "content" || (word->pos != "動詞" && word->pos != "名詞")) return;
  const bool verb = word->pos == "動詞";
  const size_t length = word->end - word->start;
  // Only a word of two kana or more (the analyser reads a kana alone as many a word: め + が of
  // 雌鹿), and a verb only read after other words of its sentence, in a form that ends a word (the
  // plain form, the past, the て form): a text read alone tells the analyser too little, and it reads
  // many a word in kana as a stem or a contraction of する, 来る or 見る (しょう + か, こ + ん + か,
  // the し of しょくぎょう).
  if (length < 2) return;
  if (verb) {
    const bool after_words = std::any_of(words->begin(), words->end(), [&](const SentenceWord& w) {
      return w.kind != "symbol" && w.end == at;
    });
    const std::u32string form_text = common::to_u32(word->surface);
    const bool plain = word->inflection.empty() && !form_text.empty() &&
                       std::u32string_view(U"うくぐすつぬぶむる").find(form_text.back()) != std::u32string_view::npos;
    const bool ends_a_word =
        plain || (!word->inflection.empty() &&
                  (word->inflection.back().name == "て形" || word->inflection.back().name == "過去"));
    if (!after_words || !ends_a_word) return;
  }
  // The word as the sentence reads it: its dictionary form, or that form's reading.
  const std::string reading = engine::ja::evidence::piece_of(*word);
  const auto form = [&](const TermEntry& e) {
    return e.source_length == length && !engine::ja::lookup::is_name_entry(e) && (!verb || verb_entry(e)) &&
           (e.expression == word->base ||
            (!reading.empty() && engine::ja::normalize::katakana_to_hiragana(e.reading) == reading));
  };
  if (entries.front().source_length <= length || std::none_of(entries.begin(), entries.end(), form)) return;
  // The word as readers meet it: its best frequency rank among the entries of its text, and whether
  // the everyday sentences of the counts meet it.
  int64_t word_rank = kUnranked;
  bool word_used = false;
  for (const TermEntry& e : entries) {
    if (!form(e)) continue;
    word_rank = std::min(word_rank, engine::ja::order::best_rank(e.frequencies));
    word_used = word_used || (usage && engine::ja::order::evidence_of(e, usage, nullptr).uses > 0);
  }
  // Only a word readers meet clearly less often than the sentence's verb gives way. Where the word
  // is a noun, which the analyser reads into kana where a longer word was meant (せい + と for 生徒,
  // きゅう + か for 休暇: words real text meets, however much less than the noun), only a word that
  // neither the counts of everyday text nor the frequency lists meet, where the counts meet the
  // noun (犬派 over いぬ + は, 天の over あめ + の). No set phrase
  // gives way, which runs over several words of a sentence by its nature (できるだけ, 知るよしもない,
  // 役に立たない): the analyser reads many a noun in kana as a verb's form (いもうと as いも + う + と;
  // もんだい).
  if (verb ? word_rank == kUnranked : !word_used) return;
  const auto met_less = [&](const TermEntry& e) {
    const int64_t rank = engine::ja::order::best_rank(e.frequencies);
    if (verb) return engine::ja::order::met_clearly_more_often(word_rank, rank);
    // Only kana spells a noun and its particle as another word (いぬは: 犬派); a match written with
    // the noun's kanji and the particle is a word that takes it (前に, 一緒に, 事ごとに). A noun with
    // nothing of its sentence after the match (a word looked up alone: ようか, ゆのみ) tells the
    // analyser too little to cut it.
    const bool followed = std::any_of(words->begin(), words->end(), [&](const SentenceWord& w) {
      return w.kind != "symbol" && w.start >= at + e.source_length;
    });
    return followed && engine::ja::normalize::written_in_kana(e.source_text) && rank == kUnranked &&
           engine::ja::order::evidence_of(e, usage, nullptr).uses == 0;
  };
  const auto cut = [&](const TermEntry& e) {
    return e.source_length > length && met_less(e) && !set_phrase(e) &&
           runs_past_form(*words, at, word->end, e.source_length) &&
           runs_past_form(sentence.view_words(), at, word->end, e.source_length);
  };
  // Each cut entry goes right behind the last entry of the form's length, the later ones first so
  // that they keep their order among themselves.
  size_t behind = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].source_length >= length) behind = i + 1;
  }
  for (size_t i = behind; i-- > 0;) {
    if (!cut(entries[i])) continue;
    std::rotate(entries.begin() + static_cast<std::ptrdiff_t>(i), entries.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                entries.begin() + static_cast<std::ptrdiff_t>(behind));
    --behind;
  }
}

// The particles of degree a count takes before the verb it counts (二回もジャンプした, 三つだけ買う).
constexpr std::string_view kDegreeParticles[] = {"も", "だけ", "ずつ", "しか", "ほど", "くらい", "ぐらい"};

// Whether the counted word that ends at `end` of `words` counts how often or how many: the verb
// it counts follows it, right after it or after a particle of degree. A counted word that takes a
// case particle (二階に, 二階の) is a thing or a place.
bool counts_a_verb(const std::vector<SentenceWord>& words, size_t end) {
  const SentenceWord* next = word_at(words, end);
  if (next != nullptr && next->kind == "function" &&
      std::find(std::begin(kDegreeParticles), std::end(kDegreeParticles), next->surface) != std::end(kDegreeParticles)) {
    next = word_at(words, next->end);
  }
  return next != nullptr && next->kind == "content" && (next->pos == "動詞" || next->detail == "サ変接続");
}

// Whether the dictionary's first part of speech of a word is a counter's (回 "counter for
// occurrences", where 階 is first a noun, "storey").
bool first_a_counter(const TermEntry& entry) {
  for (const engine::ja::Definition& d : entry.definitions) {
    for (const engine::ja::TagInfo& t : d.tags) {
      if (t.category == "partOfSpeech") return t.name == "量詞" || t.name == "ctr";
    }
  }
  return false;
}

// A number with its counter written in kana is as many words as there are kanji of that reading
// (二かい: 二回 "twice", 二階 "second floor"). Where the verb it counts follows it, the word whose
// counter is first of all a counter leads the words of that spelling and reading; the others keep
// their order.
void put_count_of_a_verb_first(const engine::Engine& engine, std::vector<TermEntry>& entries,
                               AnalysedSentence& sentence, size_t at) {
  if (entries.size() < 2) return;
  const std::vector<SentenceWord>* words = sentence.words();
  const SentenceWord* number = words ? word_at(*words, at) : nullptr;
  if (number == nullptr || number->detail != "数") return;
  const TermEntry& lead = entries.front();
  const size_t span = lead.source_length;
  const size_t counter_length = span - std::min(span, number->end - number->start);
  if (counter_length == 0 || !counts_a_verb(*words, at + span)) return;
  const std::string kana(common::substr_chars(sentence.text(), number->end, counter_length));
  for (auto e = entries.begin(); e != entries.end() && e->source_length == span; ++e) {
    if (e->reading != lead.reading || !e->expression.starts_with(number->surface)) continue;
    const std::string counter = e->expression.substr(number->surface.size());
    if (common::char_count(counter) != 1) continue;
    if (auto word = entry_for(engine, counter, kana); word && first_a_counter(*word)) {
      std::rotate(entries.begin(), e, e + 1);
      return;
    }
  }
}

}  // namespace

void order_in_sentence(const engine::Engine& engine, std::vector<TermEntry>& entries, AnalysedSentence& sentence,
                       size_t cursor, std::string_view query) {
  if (entries.empty()) return;
  const size_t at = cursor - std::min(cursor, sentence.start());
  if (engine::ja::lookup::counted_reading_may_move(entries)) {
    engine::ja::lookup::prefer_counted_reading(entries, tokens_in_context(engine, sentence, at, query), true);
  }
  if (follows_digit_or_kanji(sentence.chars(), at)) put_suffix_first(entries);
  if (cursor < sentence.start() || at >= sentence.chars().size()) return;
  put_particle_first(entries, sentence, at);
  put_particle_swallowing_names_behind(entries, sentence, at);
  put_count_of_a_verb_first(engine, entries, sentence, at);
  put_counted_word_in_kana_first(engine, entries, sentence, at);
  const engine::ja::evidence::Counts* usage = engine.usage ? engine.usage->get() : nullptr;
  put_word_before_longer_cut(entries, sentence, at, usage);
  if (sentence.is_japanese()) prefer_sentence_sense(engine, entries, sentence);
  if (const std::vector<SentenceWord>* words = sentence.words(); usage && words) {
    engine::ja::order::order_by_evidence(entries, *usage, *words, sentence.word_pieces(), at);
  }
  put_respect_frame_verb_first(engine, entries, sentence, at);
}

}  // namespace present::sentence
