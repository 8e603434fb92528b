// `Engine::lookup_terms`: the term query under the dictionary locks, then furigana, JLPT level
// and word-graph id for every entry (the JLPT level alone for `EntryDetail::ForOrder`).
#include <vector>

#include "engine/engine.h"
#include "engine/ja/furigana.h"
#include "engine/ja/jlpt.h"
#include "engine/ja/lookup.h"
#include "engine/ja/meta.h"

#if __has_include("engine/graph/idea_graph.h")
#include "engine/graph/idea_graph.h"
#endif

namespace engine {

common::Result<ja::LookupResult> Engine::lookup_terms(std::string_view text, EntryDetail detail,
                                                      ja::lookup::MetaRowsKept* kept) const {
  const bool full = detail == EntryDetail::Full;
  ja::LookupResult result;
  {
    // Lock order: the connection, then the enabled list; released in the reverse order, also
    // when the query fails.
    auto conn = db->lock();
    auto enabled = dicts.lock();
    // The term query, the metadata and the furigana readings read one snapshot in one read
    // transaction: each statement outside one would take and release the log's read lock and
    // check the file again, dozens of times for a text in kana that reaches many words. Without
    // the transaction (should it not start) the statements still run, each on its own.
    auto snapshot = conn->begin(common::sql::Begin::Deferred);
    auto found =
        ja::lookup::lookup_terms(*conn, segmenter.get(), *enabled, text, lookup_cache.get(), jlpt.get(), full, kept);
    if (!found) return std::unexpected(std::move(found).error());
    result.entries = std::move(found->first);
    result.original_text_length = found->second;

    if (full && !result.entries.empty() && !enabled->empty()) {
      std::vector<int64_t> ids;
      ids.reserve(enabled->size());
      for (const DictInfo& d : *enabled) ids.push_back(d.id);
      const std::string sql = ja::furigana::kanji_readings_sql(ids);
      ja::furigana::KanjiReadingCache& cache = *kanji_readings;
      cache.begin(conn->data_version(), ids);
      // One statement for every entry; a statement that cannot be prepared leaves the entries
      // without furigana, and a failing readings query only the entry it ran for.
      auto stmt = conn->prepare(sql);
      for (ja::TermEntry& entry : result.entries) {
        if (!stmt) {
          entry.furigana.clear();
          continue;
        }
        cache.set_statement(&*stmt);
        cache.clear_failure();
        auto segments = ja::furigana::align_furigana(entry.expression, entry.reading, cache);
        cache.set_statement(nullptr);
        if (cache.failure()) segments.clear();
        entry.furigana = std::move(segments);
      }
    }
    // Nothing was written: ending the transaction only releases the snapshot (and should that
    // fail, dropping it rolls back).
    if (snapshot) (void)snapshot->commit();
  }

  if (jlpt) {
    for (ja::TermEntry& entry : result.entries) entry.jlpt = jlpt->level(entry.expression, entry.reading);
  }

#if __has_include("engine/graph/idea_graph.h")
  if (idea && full) {
    for (ja::TermEntry& entry : result.entries) {
      if (auto id = idea->find(entry.expression, entry.reading)) entry.idea = std::string(*id);
    }
  }
#endif
  return result;
}

}  // namespace engine
