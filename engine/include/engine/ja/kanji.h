// Kanji lookup: what the enabled kanji dictionaries say about one character.
//
// `Engine::lookup_kanji` returns one `KanjiEntry` per enabled dictionary that has the character,
// in the order the database returns the rows: on and kun readings, resolved tags, meanings and
// statistics. Malformed meanings or statistics leave those fields empty (null) rather than failing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "engine/ja/entries.h"

namespace engine {

// One kanji as one dictionary describes it. JSON keys: the field names.
struct KanjiEntry {
  std::string character;
  // Title of the dictionary.
  std::string dictionary;
  // The stored readings split at white space.
  std::vector<std::string> onyomi;
  std::vector<std::string> kunyomi;
  // The stored tag names, resolved; names no dictionary defines are left out.
  std::vector<ja::TagInfo> tags;
  // Empty unless the stored text is exactly a JSON array of strings.
  std::vector<std::string> meanings;
  // The stored statistics object; null when the stored text is not JSON.
  common::Json stats;

  bool operator==(const KanjiEntry&) const = default;
};

namespace ja::kanji {

// The texts of a JSON array of strings; empty for anything else (other JSON, a non-string
// element, the empty text, trailing characters other than white space).
std::vector<std::string> parse_meanings(std::string_view text);
// One JSON value; null when the text is not JSON (the empty text included).
common::Json parse_stats(std::string_view text);

}  // namespace ja::kanji

}  // namespace engine
