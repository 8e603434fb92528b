// The words the JLPT lists write in kana, looked up as a reader meets them: every row of the
// vendored lists (resources/data/jlpt/vocabulary.tsv) whose written form is kana alone, the text
// looked up as it stands. What the entry shown first holds is measured here, for the real-data test
// (which checks the figures) and the real-data benchmark (which prints them): whether it shows one
// meaning twice (a dictionary's definition, the Chinese line of EDICT's word included, more than
// once: the spellings of one word are one definition), and, for the words of N5 and N4, whether it
// carries a frequency and a pitch accent, and how many of them rank beyond the 15,000 most frequent
// words (an entry shows such a word as uncommon). The frequencies come from newspaper ranks (by
// written form), from the 30,000 most frequent surface forms of Japanese Wikipedia, an encyclopedia,
// and, for the words neither ranks or both rank far lower, from wordfreq's list of web text and
// subtitles, which counts the spoken words (どうぞ, もしもし, うるさい; ああ, だめ); the share of the
// words the Wikipedia list counts tells whether its ranks reach the entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/error.h"
#include "common/system.h"
#include "common/text.h"
#include "engine/engine.h"
#include "engine/ja/entries.h"

namespace listed_kana {

struct Word {
  std::string level;  // "N5" … "N1"
  std::string text;
};

inline bool is_kana(std::string_view text) {
  if (text.empty()) return false;
  for (char32_t c : common::Chars(text)) {
    if (c < 0x3041 || c > 0x30FF || c == 0x30FB) return false;  // hiragana and katakana, not the middle dot
  }
  return true;
}

// The rows of the list file whose written form (its second column) is kana alone, in file order.
inline common::Result<std::vector<Word>> read(const std::filesystem::path& vocabulary) {
  auto text = common::read_file(vocabulary);
  if (!text) return std::unexpected(std::move(text).error());
  std::vector<Word> words;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    const size_t a = line.find('\t');
    const size_t b = a == std::string_view::npos ? a : line.find('\t', a + 1);
    if (b == std::string_view::npos) continue;
    const std::string_view form = line.substr(a + 1, b - a - 1);
    if (is_kana(form)) words.push_back(Word{std::string(line.substr(0, a)), std::string(form)});
  }
  return words;
}

// The last rank an entry shows as a common word.
inline constexpr int64_t kCommonRank = 15000;

struct Figures {
  // Words whose first entry stands for the whole text.
  size_t found = 0;
  // Of those, the words whose first entry shows a definition twice.
  std::vector<std::string> repeated;
  // The words of N5 and N4 found, and those of them whose first entry has no frequency, no pitch.
  size_t elementary = 0;
  std::vector<std::string> without_frequency, without_pitch;
  // The words of N5 and N4 found whose best rank is beyond kCommonRank.
  std::vector<std::string> ranked_beyond_common;
  // Of the words of N5 and N4 found, those the Wikipedia list counts, and those of them without a
  // frequency.
  size_t counted = 0;
  std::vector<std::string> counted_without_frequency;
};

// Whether two definitions of an entry are the same meaning list of one dictionary.
inline bool repeats_a_definition(const engine::ja::TermEntry& entry) {
  for (size_t i = 0; i < entry.definitions.size(); ++i) {
    for (size_t j = i + 1; j < entry.definitions.size(); ++j) {
      const auto& a = entry.definitions[i];
      const auto& b = entry.definitions[j];
      if (a.dictionary_id == b.dictionary_id && a.glossary == b.glossary) return true;
    }
  }
  return false;
}

// The surface forms of the Wikipedia list file (its first column).
inline common::Result<std::unordered_set<std::string>> read_counted(const std::filesystem::path& list) {
  auto text = common::read_file(list);
  if (!text) return std::unexpected(std::move(text).error());
  std::unordered_set<std::string> forms;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (!line.empty() && line.front() != '#') forms.emplace(line.substr(0, line.find('\t')));
  }
  return forms;
}

// Looks every word up; a failing lookup counts as not found. `counted`: read_counted.
inline Figures measure(const engine::Engine& engine, const std::vector<Word>& words,
                       const std::unordered_set<std::string>& counted) {
  Figures f;
  for (const Word& w : words) {
    auto result = engine.lookup_terms(w.text);
    if (!result || result->entries.empty()) continue;
    const engine::ja::TermEntry& first = result->entries.front();
    if (first.source_length != common::char_count(w.text)) continue;
    ++f.found;
    if (repeats_a_definition(first)) f.repeated.push_back(w.text);
    if (w.level != "N5" && w.level != "N4") continue;
    ++f.elementary;
    if (first.frequencies.empty()) f.without_frequency.push_back(w.text);
    if (first.pitches.empty()) f.without_pitch.push_back(w.text);
    int64_t best = 0;
    for (const engine::ja::FrequencyInfo& r : first.frequencies) {
      if (r.value && *r.value > 0 && (best == 0 || *r.value < best)) best = *r.value;
    }
    if (best > kCommonRank) f.ranked_beyond_common.push_back(w.text);
    if (counted.contains(w.text)) {
      ++f.counted;
      if (first.frequencies.empty()) f.counted_without_frequency.push_back(w.text);
    }
  }
  return f;
}

inline double percent(size_t part, size_t whole) { return whole ? 100.0 * static_cast<double>(part) / whole : 0.0; }

}  // namespace listed_kana
