// The records of a Japanese term lookup: entries with their definitions, tags, frequencies and
// pitch accents, and the result of `Engine::lookup_terms`.
//
// The term query (engine/ja/lookup.h) builds them; `Engine::lookup_terms` completes each entry
// with its furigana, JLPT level and word-graph id; the presentation layer turns them into JSON.
// Plain values: copy and move them freely between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "engine/ja/types.h"

namespace engine::ja {

// One tag as shown with a definition or a kanji.
struct TagInfo {
  // The name by which definitions and kanji refer to the tag.
  std::string name;
  // Empty when the stored category is NULL.
  std::string category;
  // The explanatory note; empty when the stored notes are NULL.
  std::string notes;

  bool operator==(const TagInfo&) const = default;
};

// One frequency figure of a term entry.
struct FrequencyInfo {
  // Title of the dictionary whose metadata row gave it.
  std::string dictionary;
  // The numeric figure, when the data holds one.
  std::optional<int64_t> value;
  // The text to show; may be empty.
  std::string display;

  bool operator==(const FrequencyInfo&) const = default;
};

// One accent pattern.
struct PitchAccent {
  // The mora after which the pitch falls; 0 for a flat pattern.
  int64_t position = 0;
  // Mora positions pronounced nasal, and devoiced.
  std::vector<int64_t> nasal;
  std::vector<int64_t> devoice;
  // Tag names attached to the accent (not resolved).
  std::vector<std::string> tags;

  bool operator==(const PitchAccent&) const = default;
};

// The pitch accents one dictionary gives for an entry.
struct PitchInfo {
  std::string dictionary;
  // The entry's reading, which the accents belong to.
  std::string reading;
  // Never empty; in the order of the stored "pitches" array.
  std::vector<PitchAccent> accents;

  bool operator==(const PitchInfo&) const = default;
};

// One dictionary's definition within an entry.
struct Definition {
  // Title and id of the dictionary the row belongs to.
  std::string dictionary;
  int64_t dictionary_id = 0;
  // The row's definition tags, resolved; names no dictionary defines are left out.
  std::vector<TagInfo> tags;
  // The row's glossary as JSON; null when the stored text is not valid JSON.
  common::Json glossary;
  int64_t score = 0;

  bool operator==(const Definition&) const = default;
};

// One entry of a lookup: a headword and reading matched over a length of the text.
struct TermEntry {
  // Headword and reading as stored; the reading may be empty.
  std::string expression;
  std::string reading;
  // Filled by `Engine::lookup_terms`; empty when no alignment could be made.
  std::vector<FuriganaSegment> furigana;
  // The part of the normalised text the entry stands for.
  std::string source_text;
  // The number of characters of the given text (before normalisation) it comes from.
  size_t source_length = 0;
  // The distinct chains from the headword to the text; one empty chain for no inflection.
  std::vector<InflectionChain> inflection_chains;
  // Highest dictionary priority first.
  std::vector<FrequencyInfo> frequencies;
  std::vector<PitchInfo> pitches;
  // JLPT level ("N1" … "N5") and word-graph node id, filled by `Engine::lookup_terms`.
  std::optional<std::string> jlpt;
  std::optional<std::string> idea;
  // Never empty: one per matched dictionary row, higher priority then higher score first.
  std::vector<Definition> definitions;

  bool operator==(const TermEntry&) const = default;
};

// What `Engine::lookup_terms` returns.
struct LookupResult {
  // Longest match first (see engine/ja/lookup.h for the order).
  std::vector<TermEntry> entries;
  // The number of characters of the looked-up text that the longest match covers; 0 without one.
  size_t original_text_length = 0;

  bool operator==(const LookupResult&) const = default;
};

}  // namespace engine::ja
