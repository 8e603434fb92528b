// Keys stored before the key rule (`sync_store::recordable_key`), and the rule as the sync reads
// the tables through it.
//
// Words recorded before the rule may hold a U+200B, a control or a direction character in their
// language, word or reading, as may the rows that name them (memberships, review entries, cards,
// journal rows), a review's id or device, a folder's uid and the stored device id. Every other
// installation leaves such a record out of the sync for good, so it is cleaned here once, by the
// same rule the recorder applies, when history.db is opened (`clean_stored_keys`). A key the rule
// refuses even when cleaned (too long) stays as it is, on this device only: the sync never sends
// a row whose key breaks the rule (`register_key_rule`).
//
// Both run on the connection of a `History` being opened, by the thread opening it.
#pragma once

#include <cstdint>

#include "common/error.h"
#include "common/sqlite.h"

namespace engine::history {

// history.db's user_version once the keys stored before the key rule are cleaned (0 before).
inline constexpr int64_t kKeysCleanedVersion = 1;

// What `clean_stored_keys` changed.
struct CleanedKeys {
  uint64_t renamed = 0;   // words whose rows took their cleaned key
  uint64_t merged = 0;    // words merged into the row that held their cleaned key
  uint64_t kept = 0;      // words, review entries and folders left as they are: the rule refuses
                          // their key even when cleaned, or another row holds the cleaned one
  uint64_t reviews = 0;   // review entries whose id or device was cleaned
  uint64_t folders = 0;   // folders whose uid was cleaned
  uint64_t device = 0;    // 1 when the stored device id was cleaned or removed

  uint64_t changed() const { return renamed + merged + reviews + folders + device; }
};

// Cleans every stored key that breaks the key rule, inside the caller's write transaction, and logs
// each change (target "engine"). A word whose cleaned key is free takes it, keeping its row. A word
// whose cleaned key another row holds is merged into that row: the lookups added, the earlier first
// and later last lookup, the details of the row looked up last (the sync's merge), every mark either
// row holds, deleted only when both rows were; its folder memberships, review entries, card and
// journal rows follow it. Either way the word goes out to the cloud under its cleaned key, as new
// to every other installation: marked for the sync with its whole count to send, its memberships
// and review entries with it. The row under the old key goes without a tombstone: no installation
// takes a record under that key, so a tombstone could never reach one. A review id or folder uid
// whose cleaned form another row holds is kept as it is, as is a key too long when cleaned; the
// stored device id is cleaned, or removed when the rule refuses it (the application stores its own
// again when its cloud thread starts). `now` dates the changes of marks and memberships.
common::Result<CleanedKeys> clean_stored_keys(common::sql::Database& db, int64_t now);

// Makes the SQL function kv_keys_taken(field, value, field, value, ...) known on `db`: 1 when no
// key breaks the rule (`sync_store::key_fault`), 0 otherwise. The sync's reads of pending rows
// leave out, with it, every row whose key the receivers would leave out.
common::Result<void> register_key_rule(common::sql::Database& db);

}  // namespace engine::history
