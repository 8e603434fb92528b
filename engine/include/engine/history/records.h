// Records of the study history (history.db) as the rest of the system sees them.
//
// `LookupRecord` is what a shown lookup becomes before it is stored; `HistoryItem` is one stored
// word as the front end and the bridge see it; `SidebarWord` is an entry of the popup's side list;
// `FolderSummary` is one live folder with its word count. `HistoryExample` is one example sentence;
// a word's examples are kept in history.examples as a compact JSON array (see `examples_to_json`
// and `parse_examples`).
//
// All records are plain values; the functions here are pure and may run on any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::history {

// One example sentence of a word.
struct HistoryExample {
  std::string text;         // the sentence
  std::string translation;  // its translation, possibly empty
  std::string keyword;      // the word the sentence illustrates, possibly empty

  bool operator==(const HistoryExample&) const = default;
};

// What the history stores for one looked-up word. The presentation layer builds it from a shown
// payload; this store only needs these fields, so the record lives here where both can reach it.
struct LookupRecord {
  std::string lang;     // "ja", "en" or "kanji"
  std::string word;     // the headword
  std::string reading;  // reading, KK transcription or kanji readings; empty when none
  std::string gloss;    // short meaning, empty when none
  std::string context;  // the line the word was found in, empty when none
  std::vector<HistoryExample> examples;  // at most two in practice
  std::optional<std::string> level;      // JLPT or CEFR level

  bool operator==(const LookupRecord&) const = default;
};

// One live history row as the application sees it.
struct HistoryItem {
  int64_t id = 0;
  std::string lang;
  std::string word;
  std::string reading;
  std::string gloss;
  std::string context;
  std::optional<std::string> level;
  std::vector<HistoryExample> examples;
  int64_t count = 0;
  int64_t first_at = 0;  // Unix seconds
  int64_t last_at = 0;   // Unix seconds
  bool pinned = false;
  bool known = false;

  bool operator==(const HistoryItem&) const = default;
};

// One entry of the popup's side list.
struct SidebarWord {
  int64_t id = 0;
  bool pinned = false;
  std::string lang;
  std::string word;
  std::string reading;
  std::string gloss;

  bool operator==(const SidebarWord&) const = default;
};

// One live folder: its local id, its name and the number of its live memberships whose word is
// live in the history.
struct FolderSummary {
  int64_t id = 0;
  std::string name;
  int64_t count = 0;

  bool operator==(const FolderSummary&) const = default;
};

// Lookup totals of the live history.
struct Totals {
  int64_t words = 0;    // live rows
  int64_t lookups = 0;  // sum of their counts

  bool operator==(const Totals&) const = default;
};

// One page of the history list with what is shown beside it: the folders holding each of its
// words (history id -> folder ids, ascending; a word in no live folder has no entry), the totals
// of the live history and every live folder.
struct HistoryPage {
  std::vector<HistoryItem> items;
  std::map<int64_t, std::vector<int64_t>> memberships;
  Totals totals;
  std::vector<FolderSummary> folders;
};

// A live, non-kanji word whose examples are still empty (the backfill's work list).
struct MissingExamples {
  int64_t id = 0;
  std::string lang;
  std::string word;
  std::string reading;

  bool operator==(const MissingExamples&) const = default;
};

// The stored form of a list of examples: a compact JSON array of objects with the keys "text",
// "translation" and "keyword" in that order; "[]" for an empty list.
std::string examples_to_json(const std::vector<HistoryExample>& examples);

// Reads the stored form back. Anything that is not such an array (every element an object with the
// three keys as strings; other keys ignored) gives an empty list: a damaged column never fails a
// reader.
std::vector<HistoryExample> parse_examples(std::string_view text);

}  // namespace engine::history
