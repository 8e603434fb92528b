// What the sync takes from the cloud service. The service lies outside: what it sends becomes rows
// of the history that the windows show, the CSV export writes and AI clients read. An answer
// beyond these bounds (too many records, a text or a count no installation makes) is refused as a
// whole, before anything of it is applied, with an error that names the record and the bound: the
// round's own local changes stay due and nothing is lost. The shown texts that are kept are kept as
// text from outside is: a word's gloss, context, level and examples and a review's source on one
// line by `common::one_line`, a folder name by the folder-name rule, so no direction or control
// character of the service's reaches the windows, the CSV file or an AI client. Ids and keys (a
// record's language, word and reading, a review's id and device, a folder's uid, a membership's
// folder) are never rewritten, since two records that differ only there would become one: a record
// whose id or key is not one line as it stands is left out of the answer and logged.
//
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/error.h"
#include "sync/records.h"

namespace cloudsync {

// The longest texts taken, in characters: a short one (lang, word, level, an id, a source) and a
// long one (reading, gloss, context, the texts of an example).
inline constexpr size_t kMaxSyncShortChars = 256;
inline constexpr size_t kMaxSyncLongChars = 2000;
// Examples of one word, and the largest lookup count of one word.
inline constexpr size_t kMaxSyncExamples = 16;
inline constexpr int64_t kMaxSyncCount = 1'000'000;

// Checks a sync answer against the bounds above, and its lists against the history store's own
// batch caps (engine::sync_store::kMaxItems and the others: the most a round sends), makes its
// shown texts one line in place and leaves out the records whose ids or keys are not. The first record out of bounds gives the error
// ("雲端的同步資料超出範圍：items 第 3 筆的 word 有 700001 個字（最多 256 個）").
common::Result<void> check_sync_answer(SyncAnswer& answer);

}  // namespace cloudsync
