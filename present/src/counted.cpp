// A number followed by its counter written in kana (十五ふん, 三びき), read as the counted word.
#include "counted.h"

#include <algorithm>
#include <optional>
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

// The most kana a counter of the dictionary takes (番線 ばんせん).
constexpr size_t kCounterKana = 4;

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
  std::vector<std::pair<size_t, TermEntry>> spelled;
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
      spelled.emplace_back(length, std::move(e));
    }
  }
  std::stable_sort(spelled.begin(), spelled.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  const std::string number_reading = engine::ja::normalize::katakana_to_hiragana(last.reading);
  for (const auto& [length, e] : spelled) {
    // The analyser reads the number and the spelling as a number and its counter, with the reading
    // the dictionary gives.
    const std::string counted = last.surface + e.expression;
    auto tokens = engine::ja::segment(*engine.segmenter, counted);
    if (!tokens || tokens->size() != 2 || (*tokens)[0].surface != last.surface || (*tokens)[0].pos_detail != "数" ||
        (*tokens)[1].surface != e.expression || (*tokens)[1].pos != "名詞" || (*tokens)[1].pos_detail != "接尾" ||
        engine::ja::normalize::katakana_to_hiragana((*tokens)[1].reading) != e.reading) {
      continue;
    }
    Counter counter{e.expression, e.reading, common::to_utf8(run.substr(0, length)), number_reading, length};
    // The number's sound before the counter as written (一ぽん: いっぽん).
    for (const std::string& r : engine::ja::lookup::readings_of_count(*tokens, common::char_count(counted))) {
      if (r.ends_with(counter.written) && r.size() > counter.written.size()) {
        counter.number_reading = r.substr(0, r.size() - counter.written.size());
        break;
      }
    }
    return counter;
  }
  return std::nullopt;
}

// Whether the sentence reads the `length` characters from `at` as one particle or auxiliary (三と四:
// と).
bool read_as_function_word(const std::vector<SentenceWord>& words, size_t at, size_t length) {
  return std::any_of(words.begin(), words.end(), [&](const SentenceWord& w) {
    return w.start == at && w.end == at + length && w.kind == "function";
  });
}

// The entry of `spelling` read `reading` among the words (not names) a lookup of the spelling finds.
std::optional<TermEntry> word_entry(const engine::Engine& engine, const std::string& spelling,
                                    const std::string& reading) {
  auto found = engine.lookup_terms(spelling);
  if (!found) return std::nullopt;
  for (TermEntry& e : found->entries) {
    if (e.expression == spelling && e.reading == reading && !engine::ja::lookup::is_name_entry(e)) return std::move(e);
  }
  return std::nullopt;
}

void put_first(std::vector<TermEntry>& entries, TermEntry entry, std::string_view text, size_t at, size_t length) {
  entry.source_text = std::string(common::substr_chars(text, at, length));
  entry.source_length = length;
  entries.insert(entries.begin(), std::move(entry));
}

}  // namespace

void put_counted_word_in_kana_first(const engine::Engine& engine, std::vector<TermEntry>& entries,
                                    AnalysedSentence& sentence, size_t at) {
  const std::vector<SentenceWord>* words = sentence.words();
  if (entries.empty() || words == nullptr) return;
  const std::string_view text = sentence.text();

  // The cursor on the kana right after a number: the counter itself.
  const auto before = std::find_if(words->begin(), words->end(), [&](const SentenceWord& w) { return w.end == at; });
  if (before != words->end() && is_number(*before)) {
    if (auto counter = counter_after(engine, text, at, *before);
        counter && !read_as_function_word(*words, at, counter->length)) {
      const auto own = std::find_if(entries.begin(), entries.end(), [&](const TermEntry& e) {
        return e.expression == counter->spelling && e.reading == counter->reading;
      });
      if (own != entries.end()) {
        std::rotate(entries.begin(), own, own + 1);
      } else if (auto entry = word_entry(engine, counter->spelling, counter->reading)) {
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
  if (!counter || read_as_function_word(*words, last->end, counter->length)) return;
  const size_t length = last->end - at + counter->length;
  // A word of the dictionary that covers the number and its counter keeps its place (二かい: 二回, 二階).
  if (std::any_of(entries.begin(), entries.end(), [&](const TermEntry& e) {
        return e.source_length >= length && !engine::ja::lookup::is_name_entry(e);
      })) {
    return;
  }
  const std::string spelling = number + counter->spelling;
  const std::string reading = number_reading + counter->number_reading + counter->written;
  if (auto whole = word_entry(engine, spelling, reading)) {
    put_first(entries, std::move(*whole), text, at, length);
    return;
  }
  auto entry = word_entry(engine, counter->spelling, counter->reading);
  if (!entry) return;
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
