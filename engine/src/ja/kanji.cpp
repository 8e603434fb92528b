// `Engine::lookup_kanji`: the kanji rows of the enabled dictionaries for one character.
#include "engine/ja/kanji.h"

#include <fmt/format.h>

#include "engine/engine.h"
#include "engine/ja/lookup.h"
#include "engine/ja/meta.h"

namespace engine {

namespace ja::kanji {

// All or nothing: one element that is not a string empties the whole list, as does text that is
// not a JSON array.
std::vector<std::string> parse_meanings(std::string_view text) {
  auto value = common::parse_json_value(text);
  if (!value || !value->is_array()) return {};
  std::vector<std::string> meanings;
  meanings.reserve(value->size());
  for (const common::Json& m : *value) {
    if (!m.is_string()) return {};
    meanings.push_back(m.get<std::string>());
  }
  return meanings;
}

// Text that does not parse becomes JSON null, so bad stats do not fail the lookup.
common::Json parse_stats(std::string_view text) {
  auto value = common::parse_json_value(text);
  return value ? std::move(*value) : common::Json(nullptr);
}

}  // namespace ja::kanji

common::Result<std::vector<KanjiEntry>> Engine::lookup_kanji(std::string_view character) const {
  // Both locks are held until the function returns, the database's taken first. Code that takes
  // both must keep this order, or two threads could each wait for the other.
  auto conn = db->lock();
  auto enabled = dicts.lock();
  if (character.empty() || enabled->empty()) return std::vector<KanjiEntry>{};

  // The query sets no order, so entries come as SQLite yields the rows. The join drops kanji rows
  // whose dictionary has no row in `dictionaries`.
  const std::string sql = fmt::format(
      "SELECT k.dict, d.title, k.character, k.onyomi, k.kunyomi, k.tags, k.meanings, k.stats\n"
      "         FROM kanji k JOIN dictionaries d ON d.id = k.dict\n"
      "         WHERE k.dict IN ({}) AND k.character = ?1",
      ja::lookup::dictionary_id_list(*enabled));
  auto stmt = KV_TRY(conn->prepare(sql));
  KV_TRYV(stmt.bind_all(character));

  std::vector<KanjiEntry> entries;
  std::vector<std::pair<int64_t, std::string>> tag_fields;  // per entry: its dictionary and tags
  while (KV_TRY(stmt.step())) {
    const int64_t dict = KV_TRY(stmt.int64(0));
    KanjiEntry entry;
    entry.dictionary = KV_TRY(stmt.text(1));
    entry.character = KV_TRY(stmt.text(2));
    // A NULL in an optional column reads as empty text, whereas an error in reading it ends the
    // lookup.
    const std::string onyomi = KV_TRY(stmt.opt_text(3)).value_or("");
    const std::string kunyomi = KV_TRY(stmt.opt_text(4)).value_or("");
    // The tags stay raw until the tag cache is refreshed after the loop. One pair is added per
    // entry, so the two lists share their indexes.
    tag_fields.emplace_back(dict, KV_TRY(stmt.opt_text(5)).value_or(""));
    const std::string meanings = KV_TRY(stmt.opt_text(6)).value_or("");
    const std::string stats = KV_TRY(stmt.opt_text(7)).value_or("");
    entry.onyomi = ja::lookup::split_white_space(onyomi);
    entry.kunyomi = ja::lookup::split_white_space(kunyomi);
    entry.meanings = ja::kanji::parse_meanings(meanings);
    entry.stats = ja::kanji::parse_stats(stats);
    entries.push_back(std::move(entry));
  }
  // The tags as of what the query read (see LookupCache).
  ja::lookup::LookupCache fresh;
  // Uses the engine's cache where there is one; otherwise `fresh` serves this call alone and is
  // filled by the refresh below.
  ja::lookup::LookupCache& kept = lookup_cache ? *lookup_cache : fresh;
  KV_TRYV(kept.refresh(*conn));
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i].tags = kept.resolved(tag_fields[i].first, tag_fields[i].second);
  }
  return entries;
}

}  // namespace engine
