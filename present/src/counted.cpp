// A number followed by its counter written in kana (十五ふん, 三びき), read as the counted word.
#include "counted.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text.h"
#include "engine/ja/furigana.h"
#include "engine/ja/evidence.h"
#include "engine/ja/lookup.h"
#include "engine/ja/normalize.h"
#include "engine/ja/order.h"
#include "engine/ja/segment.h"
#include "engine/ja/sentence.h"

namespace present::sentence {

using engine::ja::SentenceWord;
using engine::ja::TermEntry;

namespace {

// The most kana a counter of the dictionary takes (週間 しゅうかん).
constexpr size_t kCounterKana = 5;

// The kana with its first sound unvoiced (びき → ひき, ぷん → ふん, がい → かい); as it is where the
// first sound is not voiced.
std::u32string unvoiced(std::u32string kana) {
  constexpr std::u32string_view kVoiced = U"がぎぐげござじずぜぞだぢづでどばびぶべぼぱぴぷぺぽ";
  constexpr std::u32string_view kPlain = U"かきくけこさしすせそたちつてとはひふへほはひふへほ";
  if (kana.empty()) return kana;
  if (const size_t i = kVoiced.find(kana.front()); i != std::u32string_view::npos) kana.front() = kPlain[i];
  return kana;
}

bool all_kanji(std::string_view text) {
  const std::u32string chars = common::to_u32(text);
  return !chars.empty() && std::all_of(chars.begin(), chars.end(), engine::ja::furigana::is_kanji);
}

bool is_digit(char32_t c) { return (c >= U'0' && c <= U'9') || (c >= U'０' && c <= U'９'); }

bool all_digits(std::string_view text) {
  const std::u32string chars = common::to_u32(text);
  return !chars.empty() && std::all_of(chars.begin(), chars.end(), is_digit);
}

}  // namespace

bool is_number(const SentenceWord& w) {
  return w.detail == "数" && ((!w.reading.empty() && all_kanji(w.surface)) || all_digits(w.surface));
}

namespace {

// A number in digits written in kanji, as it is read (15: 十五, 2024: 二千二十四); none for zero or
// past 9,999.
std::optional<std::string> kanji_numeral(std::string_view digits) {
  constexpr std::u32string_view kDigits = U"〇一二三四五六七八九";
  constexpr std::u32string_view kPlaces = U"千百十";
  unsigned value = 0;
  for (char32_t c : common::Chars(digits)) {
    value = value * 10 + static_cast<unsigned>(c >= U'０' ? c - U'０' : c - U'0');
    if (value > 9999) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  std::u32string out;
  for (unsigned place = 1000, k = 0; place > 1; place /= 10, ++k) {
    const unsigned d = value / place % 10;
    if (d > 1) out.push_back(kDigits[d]);
    if (d > 0) out.push_back(kPlaces[k]);
  }
  if (value % 10 > 0) out.push_back(kDigits[value % 10]);
  return common::to_utf8(out);
}

// The words of a number as the analyser reads it in kanji: the word itself, or the kanji numeral
// of its digits (3: 三); none where it cannot read them so.
std::vector<SentenceWord> read_in_kanji(const engine::Engine& engine, const SentenceWord& number) {
  if (!all_digits(number.surface)) return {number};
  const std::optional<std::string> kanji = kanji_numeral(number.surface);
  if (!kanji) return {};
  auto words = engine.analyze_sentence(*kanji);
  if (!words || words->empty() || !std::all_of(words->begin(), words->end(), [](const SentenceWord& w) {
        return w.detail == "数" && !w.reading.empty() && all_kanji(w.surface);
      })) {
    return {};
  }
  return std::move(*words);
}

// The kana from `from` of `text`, in hiragana, as many as a counter can take, up to the first
// character that is no kana.
std::u32string kana_after(std::string_view text, size_t from) {
  std::u32string run;
  for (char32_t c : common::Chars(common::substr_chars(text, from, kCounterKana))) {
    if (!engine::ja::normalize::is_kana(c)) break;
    run.push_back(engine::ja::normalize::katakana_to_hiragana(c));
  }
  return run;
}

// A counter the kana of a text spell after a number.
struct Counter {
  std::string spelling;        // 匹
  std::string reading;         // its own reading, ひき
  std::string written;         // the kana as written, in hiragana: びき
  std::string number_reading;  // the sound the number's last word takes before it (いっ of 一ぽん)
  size_t length = 0;           // characters of the written kana
  // The readings of the number's last word and the counter together, with the sounds the two take
  // where they meet (じゅっぽん beside じゅうほん).
  std::vector<std::string> counted_readings;
};

// The counters the kana from `from` of `text` spell after the number word `last`, the likeliest
// first (the longest, then as the spellings are ordered below); none where they spell none.
std::vector<Counter> counters_after(const engine::Engine& engine, std::string_view text, size_t from,
                                    const SentenceWord& last) {
  std::vector<Counter> out;
  if (!engine.segmenter) return out;
  const std::u32string run = kana_after(text, from);
  if (run.empty()) return out;
  // The kanji spellings the dictionary reads as the kana, or as the kana unvoiced, longest first.
  struct Spelled {
    size_t length;
    bool as_written;  // read as the kana as written, not unvoiced
    TermEntry entry;
  };
  std::vector<Spelled> spelled;
  std::vector<std::u32string> forms{run};
  if (std::u32string plain = unvoiced(run); plain != run) forms.push_back(std::move(plain));
  for (const std::u32string& form : forms) {
    auto found = engine.lookup_terms(common::to_utf8(form));
    if (!found) continue;
    for (TermEntry& e : found->entries) {
      const size_t length = common::char_count(e.source_text);
      if (engine::ja::lookup::is_name_entry(e) || !all_kanji(e.expression) ||
          e.reading != common::to_utf8(form.substr(0, length))) {
        continue;
      }
      spelled.push_back({length, form == run, std::move(e)});
    }
  }
  // Longest first; of one length, read as written before read unvoiced (じ: 時 before 氏 し); then the
  // one real text uses more (はい: 杯 before 敗 "defeat"; 時 じ "o'clock" before 字 "character"); then a
  // common word that is only a counter or a suffix, the others as readers meet them (円 "yen" before
  // 園 "garden" and the rare suffix 炎 "-itis").
  const engine::ja::evidence::Counts* usage = engine.usage ? engine.usage->get() : nullptr;
  const auto uses = [&](const TermEntry& e) {
    return usage ? usage->word({e.expression, engine::ja::normalize::katakana_to_hiragana(e.reading), ""}) : 0;
  };
  auto counter_only = [](const TermEntry& e) { return suffix_degree(e) == 2 && engine::ja::lookup::is_common_entry(e); };
  std::stable_sort(spelled.begin(), spelled.end(), [&](const Spelled& a, const Spelled& b) {
    if (a.length != b.length) return a.length > b.length;
    if (a.as_written != b.as_written) return a.as_written;
    if (const int64_t ua = uses(a.entry), ub = uses(b.entry); ua != ub) return ua > ub;
    return counter_only(a.entry) && !counter_only(b.entry);
  });
  const std::string number_reading = engine::ja::normalize::katakana_to_hiragana(last.reading);
  for (const auto& [length, as_written, e] : spelled) {
    // The analyser reads the number and the spelling as a number and its counter, with the reading
    // the dictionary gives.
    const std::string counted = last.surface + e.expression;
    auto raw = engine.segmenter->tokenize(counted);
    if (!raw) continue;
    auto tokens = engine::ja::tokens_from_analyzer(counted, *raw);
    if (!tokens) continue;
    std::vector<std::string> readings;
    // A counter to the analyser (匹, 時, 階), not any suffix after a number (外 がい, 師 し).
    const auto counts = [&](size_t i) { return (*raw)[i].features.size() > 2 && (*raw)[i].features[2] == "助数詞"; };
    if (tokens->size() == 2 && (*tokens)[0].surface == last.surface && (*tokens)[0].pos_detail == "数" &&
        (*tokens)[1].surface == e.expression && (*tokens)[1].pos == "名詞" && counts(1) &&
        engine::ja::normalize::katakana_to_hiragana((*tokens)[1].reading) == e.reading) {
      readings = engine::ja::lookup::readings_of_count(*tokens, common::char_count(counted));
    } else if (const std::string whole = engine::ja::normalize::katakana_to_hiragana(
                   tokens->size() == 1 && (*tokens)[0].pos == "名詞" ? (*tokens)[0].reading : "");
               whole == number_reading + e.reading) {
      // A counted word the analyser knows whole (三時 さんじ).
      readings.push_back(whole);
    } else {
      continue;
    }
    Counter counter{e.expression, e.reading, common::to_utf8(run.substr(0, length)), number_reading, length,
                    std::move(readings)};
    // The number's sound before the counter as written: its last sound doubled before a counter in
    // k, s, t or p (一ぽん: いっぽん, 六こ: ろっこ), as it is before any other (一じ: いちじ).
    constexpr std::u32string_view kVoiceless = U"かきくけこさしすせそたちつてとぱぴぷぺぽ";
    const bool doubles = kVoiceless.find(run.front()) != std::u32string_view::npos;
    bool sounded = false;
    for (const std::string& r : counter.counted_readings) {
      if (!r.ends_with(counter.written) || r.size() <= counter.written.size()) continue;
      sounded = true;
      const std::string number_sound = r.substr(0, r.size() - counter.written.size());
      if (number_sound.ends_with("っ") == doubles) {
        counter.number_reading = number_sound;
        break;
      }
    }
    // A counter the kana spell voiced takes that sound where the number and it are read so (三びき:
    // さんびき), or after a number that ends in ん, after which a counter's first sound is voiced
    // (三がい, 三げん); not after another (二がい is no 二回).
    constexpr std::u32string_view kVoicedNotP = U"がぎぐげござじずぜぞだぢづでどばびぶべぼ";
    if (!as_written && !sounded &&
        (!number_reading.ends_with("ん") || kVoicedNotP.find(run.front()) == std::u32string_view::npos)) {
      continue;
    }
    out.push_back(std::move(counter));
  }
  return out;
}

// Which of the counters the kana spell the sentence speaks for (ビールを三ばいのみました: 杯, "cups",
// by ビール and のむ; not 倍, "times", the first of the kana as written; くるまが三だい: 台, by くるま):
// among those of the first one's length, the one the counts of real text meet beside the sentence's
// other words more often than chance would and more than the others; none where none is.
std::optional<size_t> chosen_by_sentence(const engine::Engine& engine, std::span<const Counter> counters,
                                         const std::vector<SentenceWord>& words, size_t at) {
  const engine::ja::evidence::Counts* usage = engine.usage ? engine.usage->get() : nullptr;
  if (usage == nullptr) return std::nullopt;
  // The sentence's other content words only: a number speaks for whichever counter the corpus
  // counts most often, not for what this sentence counts.
  engine::ja::evidence::Around around;
  for (const SentenceWord& w : words) {
    if (w.kind != "content" || is_number(w) || (w.start < at + counters.front().length && at < w.end)) continue;
    for (std::string& piece : engine::ja::evidence::pieces_of(w)) around.neighbours.push_back(std::move(piece));
  }
  std::optional<size_t> best;
  double best_sentence = 0;
  for (size_t i = 0; i < counters.size() && counters[i].length == counters.front().length; ++i) {
    TermEntry word;
    word.expression = counters[i].spelling;
    word.reading = counters[i].reading;
    word.source_length = counters[i].length;
    const double sentence = engine::ja::order::evidence_of(word, usage, &around).sentence;
    if (sentence > best_sentence) {
      best = i;
      best_sentence = sentence;
    }
  }
  return best;
}

// Whether the sentence reads the `length` characters from `at`, right after a number, as one
// particle (三と四: と); not as a particle that ends a sentence where the sentence goes on (五ねんまえに:
// the analyser's ねん, a final particle of speech, before まえ), nor as one that joins clauses, which
// follows a verb or an adjective, never a number (二ど行った: the analyser's ど of 行けど).
bool read_as_particle(const std::vector<SentenceWord>& words, size_t at, size_t length) {
  return std::any_of(words.begin(), words.end(), [&](const SentenceWord& w) {
    if (w.start != at || w.end != at + length || w.kind != "function" || w.pos != "助詞" || w.detail == "接続助詞") {
      return false;
    }
    return w.detail != "終助詞" || std::all_of(words.begin(), words.end(), [&](const SentenceWord& x) {
             return x.start < w.end || x.kind == "symbol";
           });
  });
}

// Whether a content word of the sentence runs on past `at` from before it (三がいちばん: いちばん, begun
// in the kana of 三階 さんがい); not an auxiliary or a particle the analyser makes of kana it cannot
// read otherwise (一どしかない: どし; 一じかんで: んで).
bool crosses(const std::vector<SentenceWord>& words, size_t at) {
  return std::any_of(words.begin(), words.end(),
                     [&](const SentenceWord& w) { return w.start < at && w.end > at && w.kind == "content"; });
}

// Whether the sentence reads the kana from `from` (right after a number) to `to` as a particle and a
// noun begun after it that runs on past `to` (三がいちばん: が + いちばん, not 三階 がい), where the kana
// of a counter would cut that word.
bool read_apart(const std::vector<SentenceWord>& words, size_t from, size_t to) {
  const bool particle = std::any_of(words.begin(), words.end(), [&](const SentenceWord& w) {
    return w.start == from && w.end < to && w.kind == "function" && w.pos == "助詞";
  });
  // A noun: a verb's form begun in the counter's kana (は + いください of 二はいください) is what the
  // analyser makes of a counter it cannot read.
  return particle && std::any_of(words.begin(), words.end(), [&](const SentenceWord& w) {
           return w.start > from && w.start < to && w.end > to && w.kind == "content" && w.pos == "名詞";
         });
}

// The entry of `spelling` among the words (not names) a lookup of the spelling finds: the first
// read as one of `readings`, in their order; else, with `tail`, the first whose reading ends in it
// (四じ: 四時 よじ).
std::optional<TermEntry> word_entry(const engine::Engine& engine, const std::string& spelling,
                                    std::span<const std::string> readings, std::string_view tail = {}) {
  auto found = engine.lookup_terms(spelling);
  if (!found) return std::nullopt;
  auto word = [&](const TermEntry& e) { return e.expression == spelling && !engine::ja::lookup::is_name_entry(e); };
  for (const std::string& reading : readings) {
    for (TermEntry& e : found->entries) {
      if (word(e) && e.reading == reading) return std::move(e);
    }
  }
  for (TermEntry& e : found->entries) {
    if (!tail.empty() && word(e) && e.reading.ends_with(tail)) return std::move(e);
  }
  return std::nullopt;
}

// The words of an English gloss in lower case, of three letters or more.
std::vector<std::string> gloss_words(std::string_view gloss) {
  std::vector<std::string> out;
  std::string word;
  for (const char c : std::string(gloss) + " ") {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      word.push_back(static_cast<char>(c | 0x20));
    } else {
      if (word.size() >= 3) out.push_back(word);
      word.clear();
    }
  }
  return out;
}

// The words a counter's entry says it counts ("counter for machines, incl. vehicles": machines,
// incl, vehicles), from its first sense marked a counter; none where no sense is marked so, and
// `marked` false.
std::vector<std::string> counted_things(const engine::ja::Definition& d, bool& marked) {
  for (size_t i = 1; i < d.glossary.size(); ++i) {
    if (!d.glossary[i].is_string()) continue;
    const std::string& sense = d.glossary[i].get_ref<const std::string&>();
    const size_t close = sense.find(')');
    if (!sense.starts_with("(") || close == std::string::npos || sense.substr(0, close).find("量詞") == std::string::npos) {
      continue;
    }
    marked = true;
    const size_t what = sense.find("counter for ", close);
    if (what == std::string::npos) return {};
    const std::string_view counted = std::string_view(sense).substr(what + 12);
    return gloss_words(counted.substr(0, counted.find_first_of("(;")));
  }
  return {};
}

// Whether the first sense of a counter's entry is what a number before it counts: its part of speech
// is a counter's or a suffix's (匹, 時半), no sense of it is marked a counter (分 ふん, "minute"), or
// the counter counts what the first sense names (年 ねん, "year", later "counter for years"; 階
// "storey", "counter for storeys") or what the noun the sentence counts names (`counted_noun`, the
// words of its first sense: 台 "stand", later "counter for machines, incl. vehicles", after くるま,
// "car; vehicle"); not a noun whose counter counts another thing (本 ほん, "book", later "counter
// for long cylindrical things", after ペン).
bool counts_first(const TermEntry& entry, std::span<const std::string> counted_noun) {
  if (suffix_degree(entry) > 0) return true;
  for (const engine::ja::Definition& d : entry.definitions) {
    if (!d.glossary.is_array() || d.glossary.empty() || !d.glossary[0].is_string()) continue;
    bool marked = false;
    const std::vector<std::string> counts = counted_things(d, marked);
    if (!marked) continue;
    const std::vector<std::string> first = gloss_words(d.glossary[0].get_ref<const std::string&>());
    const auto names = [&](std::span<const std::string> words) {
      return std::any_of(counts.begin(), counts.end(), [&](const std::string& c) {
        return std::any_of(words.begin(), words.end(), [&](const std::string& w) { return c.starts_with(w); });
      });
    };
    return names(first) || names(counted_noun);
  }
  return true;
}

// The words of the first sense of the noun a number counts: the content word right before it, or
// before the particle right before it (くるまが三だい: 車, "car; automobile; vehicle"); none where
// there is none.
std::vector<std::string> counted_noun(const engine::Engine& engine, std::string_view text,
                                      const std::vector<SentenceWord>& words, size_t at) {
  auto before = std::find_if(words.rbegin(), words.rend(), [&](const SentenceWord& w) { return w.end == at; });
  if (before != words.rend() && before->kind == "function" && before->pos == "助詞") {
    const size_t start = before->start;
    before = std::find_if(words.rbegin(), words.rend(), [&](const SentenceWord& w) { return w.end == start; });
  }
  if (before == words.rend() || before->kind != "content" || is_number(*before)) return {};
  const size_t length = before->end - before->start;
  auto found = engine.lookup_terms(common::substr_chars(text, before->start, length));
  if (!found) return {};
  for (const TermEntry& e : found->entries) {
    if (e.source_length != length || engine::ja::lookup::is_name_entry(e)) continue;
    for (const engine::ja::Definition& d : e.definitions) {
      if (!d.glossary.is_array() || d.glossary.empty() || !d.glossary[0].is_string()) continue;
      std::vector<std::string> out = gloss_words(d.glossary[0].get_ref<const std::string&>());
      if (!out.empty()) return out;
    }
    return {};
  }
  return {};
}

// Puts the counted word first, as the one entry of its headword and reading in the list (三匹 さんびき
// of the names dictionary goes: the list shows a word once).
void put_first(std::vector<TermEntry>& entries, TermEntry entry, std::string_view text, size_t at, size_t length) {
  entry.source_text = std::string(common::substr_chars(text, at, length));
  entry.source_length = length;
  std::erase_if(entries, [&](const TermEntry& e) { return e.expression == entry.expression && e.reading == entry.reading; });
  entries.insert(entries.begin(), std::move(entry));
}

// Whether the analyser reads `spelt` (the sentence with a word of the dictionary written in at `at`)
// with that word as one counted word of that reading, a word of time or quantity (四月 in 四月うまれです,
// where it reads the kana 四がつうまれ as つう + まれ); not 三界 "the three realms" in 三界ちばんすきです.
bool read_whole(const engine::Engine& engine, const std::string& spelt, size_t at, const TermEntry& word) {
  auto words = engine.analyze_sentence(spelt);
  return words && std::any_of(words->begin(), words->end(), [&](const SentenceWord& w) {
           return w.start == at && w.surface == word.expression && w.reading == word.reading &&
                  w.detail == "副詞可能";
         });
}

// Where the kana after a number spell no counter the sentence reads so: a word of the dictionary
// spelt as the number and kanji after it and read as the number's reading and those kana (三がつ:
// 三月 さんがつ; the dictionary has no 月 read がつ alone), the longest, comes first, unless the
// sentence reads its kana as a particle or runs a word on past its end (三がいちばん: no 三階, for
// いちばん begins inside it) where the sentence written with the word would not read it whole, or a
// longer word of the dictionary stands at the point.
void put_number_word_first(const engine::Engine& engine, std::vector<TermEntry>& entries, std::string_view text,
                           const std::vector<SentenceWord>& words, size_t at, size_t end, const std::string& number,
                           const std::string& reading_before, const SentenceWord& last) {
  const std::u32string run = kana_after(text, end);
  if (run.empty() || last.reading.empty()) return;
  // The readings of the number's last word: the analyser's, then the others of the dictionary's
  // entries of it (九: く of 九月 くがつ; 四: し of 四月 しがつ), where the analyser reads the word
  // found with them whole so.
  const std::string analysers = engine::ja::normalize::katakana_to_hiragana(last.reading);
  std::vector<std::string> readings{analysers};
  if (auto own = engine.lookup_terms(last.surface)) {
    for (const TermEntry& e : own->entries) {
      if (e.expression == last.surface && !engine::ja::lookup::is_name_entry(e) && !e.reading.empty() &&
          engine::ja::normalize::katakana_to_hiragana(e.reading) == e.reading &&
          std::find(readings.begin(), readings.end(), e.reading) == readings.end()) {
        readings.push_back(e.reading);
      }
    }
  }
  for (const std::string& last_reading : readings) {
    const std::string number_reading = reading_before + last_reading;
    auto found = engine.lookup_terms(number_reading + common::to_utf8(run));
    if (!found) continue;
    const size_t reading_length = common::char_count(number_reading);
    for (TermEntry& e : found->entries) {
      const size_t matched = common::char_count(e.source_text);
      if (matched <= reading_length || engine::ja::lookup::is_name_entry(e) || !e.expression.starts_with(number) ||
          e.expression.size() == number.size() || !all_kanji(std::string_view(e.expression).substr(number.size()))) {
        continue;
      }
      const size_t kana = matched - reading_length;
      if (kana > run.size() ||
          engine::ja::normalize::katakana_to_hiragana(e.reading) != number_reading + common::to_utf8(run.substr(0, kana))) {
        continue;
      }
      const size_t word_end = end + kana;
      const std::string spelt = std::string(common::substr_chars(text, 0, at)) + e.expression +
                                std::string(common::substr_chars(text, word_end, std::string::npos));
      if (last_reading != analysers && !read_whole(engine, spelt, at, e)) continue;
      if (read_as_particle(words, end, kana) || (crosses(words, word_end) && !read_whole(engine, spelt, at, e))) continue;
      if (std::any_of(entries.begin(), entries.end(), [&](const TermEntry& x) {
            return x.source_length > word_end - at && !engine::ja::lookup::is_name_entry(x);
          })) {
        return;
      }
      put_first(entries, std::move(e), text, at, word_end - at);
      return;
    }
  }
}

}  // namespace

int suffix_degree(const TermEntry& entry) {
  bool any = false, all = true;
  for (const engine::ja::Definition& d : entry.definitions) {
    for (const engine::ja::TagInfo& t : d.tags) {
      if (t.category != "partOfSpeech") continue;
      const bool suffix = is_suffix_part(t.name);
      any = any || suffix;
      all = all && suffix;
    }
  }
  return !any ? 0 : all ? 2 : 1;
}

void put_counted_word_in_kana_first(const engine::Engine& engine, std::vector<TermEntry>& entries,
                                    AnalysedSentence& sentence, size_t at) {
  const std::string_view text = sentence.text();
  const std::u32string& chars = sentence.chars();
  // A number is in kanji or digits: at the cursor, or just before it.
  auto numeral_at = [&](size_t i) {
    return i < chars.size() && (engine::ja::furigana::is_kanji(chars[i]) || is_digit(chars[i]));
  };
  if (entries.empty() || (!numeral_at(at) && (at == 0 || !numeral_at(at - 1)))) return;
  const std::vector<SentenceWord>* words = sentence.words();
  if (words == nullptr) return;

  // The cursor on the kana right after a number: the counter itself.
  const auto before = std::find_if(words->begin(), words->end(), [&](const SentenceWord& w) { return w.end == at; });
  if (before != words->end() && is_number(*before)) {
    const std::vector<SentenceWord> number = read_in_kanji(engine, *before);
    if (number.empty()) return;
    const std::vector<Counter> counters = counters_after(engine, text, at, number.back());
    if (counters.empty() || read_as_particle(*words, at, counters.front().length)) return;
    const Counter& counter = counters.front();
    const auto own = std::find_if(entries.begin(), entries.end(), [&](const TermEntry& e) {
      return e.expression == counter.spelling && e.reading == counter.reading;
    });
    if (own != entries.end()) {
      std::rotate(entries.begin(), own, own + 1);
    } else if (auto entry = word_entry(engine, counter.spelling, std::array{counter.reading})) {
      put_first(entries, std::move(*entry), text, at, counter.length);
    }
    return;
  }

  // The cursor on the number (in kanji: the popup reads no word from a digit): its words up to the
  // kana.
  const auto first = std::find_if(words->begin(), words->end(), [&](const SentenceWord& w) { return w.start == at; });
  auto word = first;
  size_t end = at;
  for (; word != words->end() && is_number(*word) && !all_digits(word->surface) && word->start == end; ++word) {
    end = word->end;
  }
  if (word == first) return;
  const std::vector<SentenceWord> number_words(first, word);
  std::string number, number_reading;
  for (size_t i = 0; i < number_words.size(); ++i) {
    number += number_words[i].surface;
    if (i + 1 < number_words.size()) {
      number_reading += engine::ja::normalize::katakana_to_hiragana(number_words[i].reading);
    }
  }
  const std::vector<Counter> counters = counters_after(engine, text, end, number_words.back());
  if (counters.empty() || read_as_particle(*words, end, counters.front().length) ||
      read_apart(*words, end, end + counters.front().length)) {
    put_number_word_first(engine, entries, text, *words, at, end, number, number_reading, number_words.back());
    return;
  }
  const std::optional<size_t> choice = chosen_by_sentence(engine, counters, *words, end);
  const Counter& counter = counters[choice.value_or(0)];
  // The sentence speaks for another counter than the likeliest.
  const bool chosen_other = choice.value_or(0) != 0;
  const size_t length = end - at + counter.length;
  // The entries keep their order where a word of the dictionary covers the number and its counter
  // as a longer word, the text as written (一ぱい) or the number with the likeliest counter of the
  // kana, or the one the sentence speaks for (二かい: 二回, beside 二階 where the dictionary puts it
  // first; 三ばい: 三倍); not for a word whose second part counts nothing (二だい: 二大 "the two
  // great", where 二台 is meant; 三げん: 三弦; 四かい: 四海), nor for the number with another counter
  // of the kana (五かいもある: 五戒 "the five precepts", where 五回 is meant).
  const std::string covered(common::substr_chars(text, at, length));
  const auto covering = [&](const TermEntry& e) {
    return e.source_length >= length && !engine::ja::lookup::is_name_entry(e);
  };
  // The word of the counter the sentence chose, where the dictionary has it, comes first (三杯 before
  // 三倍 beside ビール).
  if (const auto word_of_chosen = std::find_if(entries.begin(), entries.end(), [&](const TermEntry& e) {
        return covering(e) && e.expression == number + counter.spelling;
      });
      chosen_other && word_of_chosen != entries.end()) {
    std::rotate(entries.begin(), word_of_chosen, word_of_chosen + 1);
    return;
  }
  if (std::any_of(entries.begin(), entries.end(), [&](const TermEntry& e) {
        if (!covering(e)) return false;
        return e.source_length > length || e.expression == covered || e.expression == number + counter.spelling;
      })) {
    return;
  }
  // The dictionary's word, read as written or as the two are read together (十ほん: 十本 じゅっぽん),
  // else in a reading that ends in the counter as written (四じ: 四時 よじ).
  const std::string spelling = number + counter.spelling;
  const std::string reading = number_reading + counter.number_reading + counter.written;
  std::vector<std::string> readings{reading};
  for (const std::string& r : counter.counted_readings) readings.push_back(number_reading + r);
  if (auto whole = word_entry(engine, spelling, readings, counter.written)) {
    put_first(entries, std::move(*whole), text, at, length);
    return;
  }
  // A counter whose first sense is another thing counts here where the sentence chose it (杯 はい,
  // "sake cup", later "counter for cupfuls", beside ビール).
  auto entry = word_entry(engine, counter.spelling, std::array{counter.reading});
  if (!entry || (!chosen_other && !counts_first(*entry, counted_noun(engine, text, *words, at)))) return;
  entry->expression = spelling;
  entry->reading = reading;
  entry->furigana = {{number, number_reading + counter.number_reading}, {counter.spelling, counter.written}};
  entry->inflection_chains = {{}};
  entry->frequencies.clear();
  entry->pitches.clear();
  entry->jlpt.reset();
  entry->idea.reset();
  put_first(entries, std::move(*entry), text, at, length);
}

}  // namespace present::sentence
