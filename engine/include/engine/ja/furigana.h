// Furigana alignment: which part of a word's reading belongs to which kanji.
//
// Kana in the expression must reappear in the reading; the stretches of reading between them
// belong to the kanji runs; a stretch that belongs to several kanji in a row is divided among them
// with the per-kanji readings of the enabled kanji dictionaries, allowing for the sound changes of
// compounds (っ at the end of a non-final kanji, voicing at the start of a non-initial one). When
// no alignment can be made the result is empty.
//
// Threads: the functions are pure apart from the cache, which belongs to one connection and is
// used only under that connection's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/error.h"
#include "common/sqlite.h"
#include "engine/ja/types.h"

namespace engine::ja::furigana {

// U+3400..U+9FFF, U+F900..U+FAFF, 々, 〆 and ヶ; not 〇, nothing above U+FFFF, no kana.
bool is_kanji(char32_t c);

// The statement that reads one character's readings from the kanji rows of the given
// dictionaries (in list order): "SELECT onyomi, kunyomi FROM kanji WHERE dict IN (…) AND
// character = ?1".
std::string kanji_readings_sql(std::span<const int64_t> dictionary_ids);

// The raw readings of each kanji met, read at most once per character and kept between lookups
// while the database and the enabled dictionaries stay as they were.
//
// A lookup first calls `begin` with the connection's data version and the enabled dictionaries:
// the readings kept from another version (any commit moves it, through this connection or
// another, by the time the connection next reads) or another list are dropped, as are those of a
// lookup in which a query failed. Before aligning an entry, the lookup hands the cache the prepared
// statement of `kanji_readings_sql` (`set_statement`) and clears the failure slot; after it, a
// filled slot means that a readings query failed during this entry.
class KanjiReadingCache {
 public:
  // At most this many characters are kept; the cache starts again empty when it is full.
  static constexpr size_t kMaxCharacters = 4096;

  // Keeps what the cache holds only if it was read at data version `version` of the dictionaries
  // `ids` (in list order) and no query failed since. Call it inside the lookup's read transaction,
  // after the lookup's own queries, so that the version is that of the rows it will read.
  void begin(uint32_t version, std::span<const int64_t> ids);

  // The statement to run for characters not yet cached; not owned, may be null (then every new
  // character counts as a failed query). It must stay valid while `readings` may be called.
  void set_statement(common::sql::Statement* statement) { statement_ = statement; }

  // The raw reading texts of `c` (on readings then kun readings of each row, split at white
  // space), possibly none. Never fails: a failing query fills the slot and gives an empty list,
  // which stays cached until the next `begin`.
  std::vector<std::string> readings(char32_t c);

  const std::optional<common::Error>& failure() const { return failure_; }
  void clear_failure() { failure_.reset(); }

 private:
  common::Result<std::vector<std::string>> query(char32_t c);

  common::sql::Statement* statement_ = nullptr;
  std::unordered_map<char32_t, std::vector<std::string>> map_;
  std::optional<common::Error> failure_;
  std::optional<uint32_t> version_;  // what `map_` was read at; none: nothing read yet
  std::vector<int64_t> ids_;
  bool failed_ = false;  // a query failed since the last `begin`
};

// A cache for one call that runs `statement` (see `KanjiReadingCache::set_statement`).
inline KanjiReadingCache kanji_reading_cache(common::sql::Statement* statement = nullptr) {
  KanjiReadingCache cache;
  cache.set_statement(statement);
  return cache;
}

// The segments of `expression` read as `reading`, or an empty list when the reading is empty,
// equals the expression, the expression has no kanji, or no alignment fits.
std::vector<FuriganaSegment> align_furigana(std::string_view expression, std::string_view reading,
                                            KanjiReadingCache& cache);

// The distinct hiragana forms one kanji may be read as, from its raw reading texts, in order of
// first appearance: "-" marks dropped, katakana folded, and for a kun reading with okurigana
// ("た.べる") the conjugation stems as well: た.べる → たべ, たべり, た, たべる.
std::vector<std::u32string> reading_forms(const std::vector<std::string>& raw);

// One reading length per kanji of the run `run` (two or more kanji) dividing the folded reading
// part `reading`, or none when the kanji's readings do not divide it.
std::optional<std::vector<size_t>> split_run(std::u32string_view run, std::u32string_view reading,
                                             KanjiReadingCache& cache);

// Depth-first search behind `split_run`: options[i] are the reading options of kanji i (longest
// first). Tries kanji `index` at `offset` of `reading`; on success `lengths` holds one length per
// kanji. `failed` holds the (index, offset) states already known to fail.
struct SplitState {
  size_t index;
  size_t offset;
  bool operator==(const SplitState&) const = default;
};
struct SplitStateHash {
  size_t operator()(const SplitState& s) const { return s.index * 1000003u ^ s.offset; }
};
bool split_search(const std::vector<std::vector<std::u32string>>& options, std::u32string_view reading,
                  size_t index, size_t offset, std::vector<size_t>& lengths,
                  std::unordered_set<SplitState, SplitStateHash>& failed);

}  // namespace engine::ja::furigana
