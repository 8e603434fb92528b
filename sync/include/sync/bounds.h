// What the sync takes from the cloud service. The service lies outside: what it sends becomes rows
// of the history that the windows show, the CSV export writes and AI clients read. An answer whose
// lists hold more records than a round carries is refused as a whole, before anything of it is
// applied: the round's own local changes stay due and nothing is lost. Within an answer of that
// shape, each record is checked on its own: a record beyond these bounds (a text or a count no
// installation makes) or whose id or key breaks the keys' rule (`engine::sync_store::key_fault`:
// too long, or not one line as it stands) is one bad record, left out of the answer and logged
// (target "sync"), while the rest is applied, the sent batch acknowledged and the cursor stored.
// Ids and keys (a record's language, word and reading, a review's id and device, a folder's uid, a
// membership's folder) are never rewritten, since two records that differ only there would become
// one. The shown texts that are kept are kept as text from outside is: a word's gloss, context,
// level and examples and a review's source on one line by `common::one_line`, a folder name by the
// folder-name rule, so no direction or control character of the service's reaches the windows, the
// CSV file or an AI client.
//
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/error.h"
#include "sync/records.h"

namespace cloudsync {

// Examples of one word, and the largest lookup count of one word.
inline constexpr size_t kMaxSyncExamples = 16;
inline constexpr int64_t kMaxSyncCount = 1'000'000;

// Checks a sync answer's lists against the history store's own batch caps
// (engine::sync_store::kMaxItems and the others: the most a round sends), refusing the answer
// beyond them ("雲端的同步資料超出範圍：items 有 501 筆（一次最多 500 筆）"); then checks each record
// against the bounds above and the texts' bounds (engine::sync_store::kMaxShortChars and
// kMaxLongChars), makes its shown texts one line in place and leaves out, each with a line in the
// log, the records beyond a bound or whose ids or keys are not taken.
common::Result<void> check_sync_answer(SyncAnswer& answer);

}  // namespace cloudsync
