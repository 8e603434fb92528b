// How two rows of one word become one row, the rules every merge of history rows shares: the
// sync's merge of a received item into the local row (sync_store.cpp) and the cleaning of stored
// keys, where a row whose cleaned key is already taken is merged into the row that holds it
// (stored_keys.cpp). Each use adds its own rule for the lookup count and the marks.
#pragma once

#include <string_view>

namespace engine::history {

// The assignments of an upsert into history ("ON CONFLICT(lang, word, reading) DO UPDATE SET ...")
// that merge the row being written (`excluded`) into the stored one: the earlier first lookup, the
// later last lookup, and the details (gloss, context, level, examples) of the row looked up last,
// where it has them; of two rows looked up at the same second, the one written wins.
inline constexpr std::string_view kMergeLookupsAndDetails =
    "first_at = MIN(first_at, excluded.first_at), "
    "last_at = MAX(last_at, excluded.last_at), "
    "gloss = CASE WHEN excluded.last_at >= last_at AND excluded.gloss != '' THEN excluded.gloss ELSE gloss END, "
    "context = CASE WHEN excluded.last_at >= last_at AND excluded.context != '' THEN excluded.context "
    "ELSE context END, "
    "level = CASE WHEN excluded.last_at >= last_at AND excluded.level IS NOT NULL THEN excluded.level "
    "ELSE level END, "
    "examples = CASE WHEN excluded.last_at >= last_at AND excluded.examples != '[]' THEN excluded.examples "
    "ELSE examples END";

// After a merge, a deletion older than the word's latest lookup is undone: the word was looked up
// again after it was deleted, here or on another device. ?1, ?2, ?3: the word's key.
inline constexpr std::string_view kReviveLookedUpAfterDeletion =
    "UPDATE history SET deleted_at = NULL WHERE lang = ?1 AND word = ?2 AND reading = ?3 "
    "AND deleted_at IS NOT NULL AND last_at > deleted_at";

}  // namespace engine::history
