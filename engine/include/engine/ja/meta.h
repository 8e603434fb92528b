// Tags, frequencies and pitch accents of dictionary entries.
//
// `load_tags` reads the whole tags table into a `TagTable`, which `LookupCache` keeps between the
// term and kanji lookups of a connection until the database changes;
// `resolve_tags` turns a stored tag field into `TagInfo`s, falling back from the entry's own
// dictionary to the first definition of the name by any dictionary. `collect_meta` turns the
// "freq" and "pitch" metadata rows of an entry's headword into its frequency and pitch lists,
// highest dictionary priority first. Metadata never fails: data of an unexpected shape adds nothing.
//
// Pure functions apart from `load_tags` and `LookupCache`, which run on the caller's connection
// (under the engine's `db` lock); any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "common/sqlite.h"
#include "common/text.h"
#include "engine/engine.h"
#include "engine/ja/entries.h"

namespace engine::ja::lookup {

// The largest sort key: rows of a dictionary that is not enabled sort after every other.
inline constexpr int64_t kLast = std::numeric_limits<int64_t>::max();

// A value negated for ascending sorts (the largest first); the most negative value cannot be
// negated and is kept just ahead of `kLast`.
constexpr int64_t negated(int64_t v) { return v == std::numeric_limits<int64_t>::min() ? kLast - 1 : -v; }

// The pieces of `text` between runs of Unicode white space; never an empty piece.
std::vector<std::string> split_white_space(std::string_view text);

// Whether `test` holds for one of those pieces (tested in order, without copying them).
template <class Test>
bool any_white_space_piece(std::string_view text, Test test) {
  size_t start = std::string_view::npos;
  for (auto it = common::Chars(text).begin(), end = common::Chars(text).end(); it != end; ++it) {
    if (common::is_white_space(*it)) {
      if (start != std::string_view::npos && test(text.substr(start, it.offset() - start))) return true;
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = it.offset();
    }
  }
  return start != std::string_view::npos && test(text.substr(start));
}

// Whether a JSON number was written as an integer (no fraction or exponent) within signed 64 bits.
bool counts_as_integer(const common::Json& value);

struct TagKey {
  int64_t dictionary;
  std::string name;
  bool operator==(const TagKey&) const = default;
};
struct TagKeyHash {
  size_t operator()(const TagKey& k) const {
    return std::hash<std::string>{}(k.name) ^ (std::hash<int64_t>{}(k.dictionary) * 0x9E3779B97F4A7C15ull);
  }
};

// Every tag row of every dictionary, enabled or not.
struct TagTable {
  // (dictionary, name) → tag; a later row of the same dictionary and name replaces an earlier one.
  std::unordered_map<TagKey, TagInfo, TagKeyHash> by_dictionary;
  // name → the first row read with that name, whichever dictionary it belongs to.
  std::unordered_map<std::string, TagInfo> by_name;
};

// Reads "SELECT dict, name, category, notes FROM tags" (NULL category and notes read as empty).
// The first database or column error fails the whole load.
common::Result<TagTable> load_tags(common::sql::Database& db);

// What the lookups read of the dictionary database that changes only with it: the tag table, and
// whether the term_meta table holds any row at all (without one, the metadata query of a lookup
// can only come back empty). Kept for one connection between lookups and read again once the
// connection's data version has moved (any commit, through this connection or another, moves it
// by the time the connection next reads), so an import or a deleted dictionary shows at the next
// lookup after it. Not locked: the engine keeps it under the lock of its connection.
class LookupCache {
 public:
  // Brings the cache up to date with `db`: reads it again unless nothing was committed since the
  // last read. Call it after the lookup's own query has read, so that the connection has noticed
  // every commit that query saw. An error leaves the cache to be read again next time.
  common::Result<void> refresh(common::sql::Database& db);

  const TagTable& tags() const { return tags_; }
  bool has_term_meta() const { return has_term_meta_; }
  // `resolve_tags` of the table, kept for each dictionary and stored field (a dictionary repeats a
  // few fields over thousands of rows); at most `kResolvedFields` are kept at a time.
  const std::vector<TagInfo>& resolved(int64_t dictionary, std::string_view field);
  static constexpr size_t kResolvedFields = 4096;

 private:
  std::optional<uint32_t> version_;  // the data version the contents were read at; none: unread
  TagTable tags_;
  bool has_term_meta_ = true;
  std::unordered_map<std::string, std::vector<TagInfo>> resolved_;  // key: dictionary, NUL, field
};

// The tag by dictionary and name, else by name alone, else none.
std::optional<TagInfo> resolve_tag(const TagTable& table, int64_t dictionary, std::string_view name);
// The tags of a stored field (names separated by white space), in order; unknown names left out.
std::vector<TagInfo> resolve_tags(const TagTable& table, int64_t dictionary, std::string_view field);

// A metadata row of the term query: the dictionary's title, the headword, the mode ("freq",
// "pitch", …) and the data parsed as JSON (null when the stored text is not valid JSON).
struct MetaRow {
  std::string title;
  std::string expression;
  std::string mode;
  common::Json data;
};

// The metadata rows of headwords as a caller's lookups read them, kept by a caller that looks up
// many texts of one sentence (the sentence view, a word at each point), whose lookups reach the
// same headwords again: each headword's rows are read once for all of them. The rows of each
// headword are kept in the order the database holds them (none where it holds none), for the
// dictionaries and modes they were read for; a lookup for others forgets them first. They are as
// the database was when first read: a caller keeps them for a short while (one sentence). One
// caller, one thread.
class MetaRowsKept {
 public:
  // Forgets the rows kept unless they were read for the same dictionaries (`dictionary_id_list`)
  // and with the pitch rows or without them alike.
  void begin(std::string_view dictionaries, bool pitches);
  // The rows of a headword, or none where no lookup has read them.
  const std::vector<MetaRow>* rows(std::string_view expression) const;
  void keep(std::string_view expression, std::vector<MetaRow> rows);

 private:
  std::string dictionaries_;
  bool pitches_ = true;
  std::map<std::string, std::vector<MetaRow>, std::less<>> rows_;
};

// A parsed frequency figure: the number when there is one, and the text to show.
struct ParsedFrequency {
  std::optional<int64_t> value;
  std::string display;
  bool operator==(const ParsedFrequency&) const = default;
};

// The frequency of a "freq" data value for an entry read `reading`: a number, a numeric or other
// string, an object {"value", "displayValue"}, or an object {"reading", "frequency"} that applies
// only to its own reading. None for null, booleans, arrays and objects of another reading.
std::optional<ParsedFrequency> parse_frequency(const common::Json& data, std::string_view reading);

// One element of a "pitches" array: needs an integer "position"; "nasal" and "devoice" read
// through `mora_positions`, "tags" keeps its string elements.
std::optional<PitchAccent> parse_pitch_accent(const common::Json& element);

// Mora positions: missing (null pointer) → none; an integer → one; an array → its integers;
// anything else → none.
std::vector<int64_t> mora_positions(const common::Json* value);

// The frequency and pitch lists of the entry (expression, reading) from the metadata rows, each
// ordered by descending priority of the enabled dictionary with the row's title (rows of
// dictionaries not enabled last; equal keys keep row order).
std::pair<std::vector<FrequencyInfo>, std::vector<PitchInfo>> collect_meta(std::string_view expression,
                                                                          std::string_view reading,
                                                                          std::span<const MetaRow> rows,
                                                                          std::span<const DictInfo> enabled);

}  // namespace engine::ja::lookup
