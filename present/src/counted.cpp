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
#include "engine/ja/lookup.h"
#include "engine/ja/normalize.h"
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

bool is_number(const SentenceWord& w) { return w.detail == "数" && !w.reading.empty() && all_kanji(w.surface); }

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

// The counter the kana from `from` of `text` spell after the number word `last`, the longest where
// several do; none where they spell none.
std::optional<Counter> counter_after(const engine::Engine& engine, std::string_view text, size_t from,
                                     const SentenceWord& last) {
  if (!engine.segmenter) return std::nullopt;
  std::u32string run;
  for (char32_t c : common::Chars(common::substr_chars(text, from, kCounterKana))) {
    if (!engine::ja::normalize::is_kana(c)) break;
    run.push_back(engine::ja::normalize::katakana_to_hiragana(c));
  }
  if (run.empty()) return std::nullopt;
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
  // Longest first; of one length, read as written before read unvoiced (じ: 時 before 氏 し); then a
  // common word that is only a counter or a suffix (時 じ "o'clock" before 字 "character"), the
  // others as readers meet them (円 "yen" before 園 "garden" and the rare suffix 炎 "-itis").
  auto counter_only = [](const TermEntry& e) { return suffix_degree(e) == 2 && engine::ja::lookup::is_common_entry(e); };
  std::stable_sort(spelled.begin(), spelled.end(), [&](const Spelled& a, const Spelled& b) {
    if (a.length != b.length) return a.length > b.length;
    if (a.as_written != b.as_written) return a.as_written;
    return counter_only(a.entry) && !counter_only(b.entry);
  });
  const std::string number_reading = engine::ja::normalize::katakana_to_hiragana(last.reading);
  for (const auto& [length, as_written, e] : spelled) {
    // The analyser reads the number and the spelling as a number and its counter, with the reading
    // the dictionary gives.
    const std::string counted = last.surface + e.expression;
    auto tokens = engine::ja::segment(*engine.segmenter, counted);
    if (!tokens) continue;
    std::vector<std::string> readings;
    if (tokens->size() == 2 && (*tokens)[0].surface == last.surface && (*tokens)[0].pos_detail == "数" &&
        (*tokens)[1].surface == e.expression && (*tokens)[1].pos == "名詞" && (*tokens)[1].pos_detail == "接尾" &&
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
    for (const std::string& r : counter.counted_readings) {
      if (!r.ends_with(counter.written) || r.size() <= counter.written.size()) continue;
      const std::string number_sound = r.substr(0, r.size() - counter.written.size());
      if (number_sound.ends_with("っ") == doubles) {
        counter.number_reading = number_sound;
        break;
      }
    }
    return counter;
  }
  return std::nullopt;
}

// Whether the sentence reads the `length` characters from `at` as one particle (三と四: と).
bool read_as_particle(const std::vector<SentenceWord>& words, size_t at, size_t length) {
  return std::any_of(words.begin(), words.end(), [&](const SentenceWord& w) {
    return w.start == at && w.end == at + length && w.kind == "function" && w.pos == "助詞";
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

// Whether the first sense of a counter's entry is what a number before it counts: its part of speech
// is a counter's or a suffix's (匹, 時半), or no sense of it is marked a counter (分 ふん, "minute"); not
// a noun whose counter is a later sense (本 ほん, "book", later "counter for long things").
bool counts_first(const TermEntry& entry) {
  if (suffix_degree(entry) > 0) return true;
  for (const engine::ja::Definition& d : entry.definitions) {
    if (!d.glossary.is_array()) continue;
    for (size_t i = 1; i < d.glossary.size(); ++i) {
      if (!d.glossary[i].is_string()) continue;
      const std::string sense = d.glossary[i].get<std::string>();
      const size_t close = sense.find(')');
      if (sense.starts_with("(") && close != std::string::npos && sense.substr(0, close).find("量詞") != std::string::npos) {
        return false;
      }
    }
  }
  return true;
}

void put_first(std::vector<TermEntry>& entries, TermEntry entry, std::string_view text, size_t at, size_t length) {
  entry.source_text = std::string(common::substr_chars(text, at, length));
  entry.source_length = length;
  entries.insert(entries.begin(), std::move(entry));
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
  // A number is in kanji: at the cursor, or just before it.
  auto kanji_at = [&](size_t i) {
    const std::u32string c = common::to_u32(common::substr_chars(text, i, 1));
    return !c.empty() && engine::ja::furigana::is_kanji(c.front());
  };
  if (entries.empty() || (!kanji_at(at) && (at == 0 || !kanji_at(at - 1)))) return;
  const std::vector<SentenceWord>* words = sentence.words();
  if (words == nullptr) return;

  // The cursor on the kana right after a number: the counter itself.
  const auto before = std::find_if(words->begin(), words->end(), [&](const SentenceWord& w) { return w.end == at; });
  if (before != words->end() && is_number(*before)) {
    if (auto counter = counter_after(engine, text, at, *before);
        counter && !read_as_particle(*words, at, counter->length)) {
      const auto own = std::find_if(entries.begin(), entries.end(), [&](const TermEntry& e) {
        return e.expression == counter->spelling && e.reading == counter->reading;
      });
      if (own != entries.end()) {
        std::rotate(entries.begin(), own, own + 1);
      } else if (auto entry = word_entry(engine, counter->spelling, std::array{counter->reading})) {
        put_first(entries, std::move(*entry), text, at, counter->length);
      }
    }
    return;
  }

  // The cursor on the number: its words up to the kana.
  auto word = std::find_if(words->begin(), words->end(), [&](const SentenceWord& w) { return w.start == at; });
  if (word == words->end() || !is_number(*word)) return;
  std::string number, number_reading;
  const SentenceWord* last = nullptr;
  for (; word != words->end() && is_number(*word) && (last == nullptr || word->start == last->end); ++word) {
    if (last != nullptr) number_reading += engine::ja::normalize::katakana_to_hiragana(last->reading);
    number += word->surface;
    last = &*word;
  }
  auto counter = counter_after(engine, text, last->end, *last);
  if (!counter || read_as_particle(*words, last->end, counter->length)) return;
  const size_t length = last->end - at + counter->length;
  // A word of the dictionary that covers the number and its counter keeps its place (二かい: 二回, 二階).
  if (std::any_of(entries.begin(), entries.end(), [&](const TermEntry& e) {
        return e.source_length >= length && !engine::ja::lookup::is_name_entry(e);
      })) {
    return;
  }
  // The dictionary's word, read as written or as the two are read together (十ほん: 十本 じゅっぽん),
  // else in a reading that ends in the counter as written (四じ: 四時 よじ).
  const std::string spelling = number + counter->spelling;
  const std::string reading = number_reading + counter->number_reading + counter->written;
  std::vector<std::string> readings{reading};
  for (const std::string& r : counter->counted_readings) readings.push_back(number_reading + r);
  if (auto whole = word_entry(engine, spelling, readings, counter->written)) {
    put_first(entries, std::move(*whole), text, at, length);
    return;
  }
  auto entry = word_entry(engine, counter->spelling, std::array{counter->reading});
  if (!entry || !counts_first(*entry)) return;
  entry->expression = spelling;
  entry->reading = reading;
  entry->furigana = {{number, number_reading + counter->number_reading}, {counter->spelling, counter->written}};
  entry->inflection_chains = {{}};
  entry->frequencies.clear();
  entry->pitches.clear();
  entry->jlpt.reset();
  entry->idea.reset();
  put_first(entries, std::move(*entry), text, at, length);
}

}  // namespace present::sentence
