// The local half of the cloud sync: reading pending changes, the stored cursor, and applying a
// round's answer (acknowledgement, merge, reviews, folders) in one transaction.
#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

#include <fmt/format.h>

#include "engine/history/history.h"
#include "history/word_merge.h"

namespace engine::history {

using common::Result;
using common::sql::Begin;
using common::sql::Database;
using common::sql::Statement;

namespace {

using WordKey = std::tuple<std::string, std::string, std::string>;

// Steps the query once and reports whether that gave a row. The queries passed here end in LIMIT
// 1, so a large backlog costs no more than its first match.
Result<bool> any_row(Database& db, std::string_view sql) {
  auto stmt = KV_TRY(db.prepare(sql));
  return stmt.step();
}

// The conditions under which a pending row goes out: every key of its record one that the
// receivers take (kv_keys_taken, the rule for keys). A row whose key breaks the rule stays on this
// device: the cleaning of stored keys left it as it was, since the rule refuses it even cleaned.
constexpr std::string_view kItemKeysTaken = "kv_keys_taken('lang', lang, 'word', word, 'reading', reading)";
// A review entry carries its own id and device beside the word's key, and a fault in one of the
// five holds the entry back.
constexpr std::string_view kReviewKeysTaken =
    "kv_keys_taken('id', id, 'lang', lang, 'word', word, 'reading', reading, 'device', device)";
// The column is uid, but the field is named 'id', as in the record that goes out: the local
// integer id stays on this device.
constexpr std::string_view kFolderKeysTaken = "kv_keys_taken('id', uid)";
// Of a membership `w` of the folder `f` (none for a membership whose folder row is missing).
constexpr std::string_view kFolderWordKeysTaken =
    "kv_keys_taken('folder', COALESCE(f.uid, ''), 'lang', w.lang, 'word', w.word, 'reading', w.reading)";

// Folders and their memberships carry separate dirty marks, so a word added to an unchanged folder
// is found only by the second query.
Result<bool> folders_pending(Database& db) {
  static const std::string folders =
      fmt::format("SELECT 1 FROM folders WHERE dirty = 1 AND {} LIMIT 1", kFolderKeysTaken);
  static const std::string words = fmt::format(
      "SELECT 1 FROM folder_words w LEFT JOIN folders f ON f.id = w.folder WHERE w.dirty = 1 AND {} LIMIT 1",
      kFolderWordKeysTaken);
  if (KV_TRY(any_row(db, folders))) return true;
  return any_row(db, words);
}

// Reads columns by position, in the order of the items SELECT in `sync_outgoing`; the two must
// change together. Column 7 is pending_count, so the item carries the lookups not yet acknowledged
// as `count_delta`, and `count`, the total, is not set here.
Result<SyncItem> read_sync_item(const Statement& s) {
  SyncItem item;
  item.lang = KV_TRY(s.text(0));
  item.word = KV_TRY(s.text(1));
  item.reading = KV_TRY(s.text(2));
  item.gloss = KV_TRY(s.text(3));
  item.context = KV_TRY(s.text(4));
  item.level = KV_TRY(s.opt_text(5));
  item.examples = parse_examples(KV_TRY(s.text(6)));
  item.count_delta = KV_TRY(s.int64(7));
  item.first_at = KV_TRY(s.int64(8));
  item.last_at = KV_TRY(s.int64(9));
  item.pinned_at = KV_TRY(s.opt_int64(10));
  item.known_at = KV_TRY(s.opt_int64(11));
  item.deleted_at = KV_TRY(s.opt_int64(12));
  item.updated_at = KV_TRY(s.int64(13));
  return item;
}

// Column order follows the reviews SELECT in `sync_outgoing`.
Result<ReviewEntry> read_review_entry(const Statement& s) {
  ReviewEntry e;
  e.id = KV_TRY(s.text(0));
  e.lang = KV_TRY(s.text(1));
  e.word = KV_TRY(s.text(2));
  e.reading = KV_TRY(s.text(3));
  e.rating = KV_TRY(s.int64(4));
  e.source = KV_TRY(s.text(5));
  e.reviewed_at = KV_TRY(s.int64(6));
  e.elapsed_ms = KV_TRY(s.int64(7));
  e.device = KV_TRY(s.text(8));
  return e;
}

// Column order follows the folders SELECT in `sync_outgoing`, where deleted_at comes before
// updated_at; a null deleted_at means the folder is live.
Result<SyncFolder> read_sync_folder(const Statement& s) {
  SyncFolder f;
  f.id = KV_TRY(s.text(0));
  f.name = KV_TRY(s.text(1));
  f.created_at = KV_TRY(s.int64(2));
  f.deleted_at = KV_TRY(s.opt_int64(3));
  f.updated_at = KV_TRY(s.int64(4));
  return f;
}

// Column 0 is the folder's uid, taken from the joined folders row, since the integer in
// folder_words.folder means nothing on another device.
Result<SyncFolderWord> read_sync_folder_word(const Statement& s) {
  SyncFolderWord w;
  w.folder = KV_TRY(s.text(0));
  w.lang = KV_TRY(s.text(1));
  w.word = KV_TRY(s.text(2));
  w.reading = KV_TRY(s.text(3));
  w.added_at = KV_TRY(s.int64(4));
  w.removed_at = KV_TRY(s.opt_int64(5));
  w.updated_at = KV_TRY(s.int64(6));
  return w;
}

// Runs a query whose one parameter, ?1, is the row limit, and turns each row into a T with `read`.
// One unreadable row fails the whole call, so a partial list is never returned.
template <class T, class Read>
Result<std::vector<T>> collect(Database& db, std::string_view sql, int64_t limit, Read read) {
  auto stmt = KV_TRY(db.prepare(sql));
  KV_TRYV(stmt.bind_all(limit));
  std::vector<T> out;
  while (KV_TRY(stmt.step())) out.push_back(KV_TRY(read(stmt)));
  return out;
}

// The local id of the folder with this uid; a placeholder folder (deleted, all times 0, clean) is
// made for a uid not seen before, and becomes the real folder when that arrives.
Result<int64_t> folder_id_for_uid(Database& db, std::string_view uid) {
  {
    auto stmt = KV_TRY(db.prepare("SELECT id FROM folders WHERE uid = ?1"));
    KV_TRYV(stmt.bind_all(uid));
    if (KV_TRY(stmt.step())) return stmt.int64(0);
  }
  // The zeros matter: updated_at 0 lets a real folder with a later stamp replace the row in
  // `apply_folders`, deleted_at 0 is not NULL, so the row is never taken for a live folder of the
  // same name, and `reset_sync` leaves rows with updated_at 0 unqueued.
  auto stmt = KV_TRY(db.prepare(
      "INSERT INTO folders (uid, name, created_at, updated_at, deleted_at, dirty) VALUES (?1, '', 0, 0, 0, 0)"));
  KV_TRYV(stmt.bind_all(uid));
  KV_TRYV(stmt.run());
  return db.last_insert_rowid();
}

// Deletes the folder that lost a name clash and queues the deletion for the cloud. The stamp
// always moves past the stored one, even when this clock is behind: stored 500 and now 400 give
// 501. `merged_into` keeps the winner's uid so that `apply_folder_words` can redirect memberships
// arriving later.
Result<void> tombstone_loser(Database& db, int64_t loser, int64_t now, std::string_view winner_uid) {
  auto stmt = KV_TRY(db.prepare(
      "UPDATE folders SET deleted_at = ?2, updated_at = MAX(?2, updated_at + 1), dirty = 1, merged_into = ?3 "
      "WHERE id = ?1"));
  KV_TRYV(stmt.bind_all(loser, now, winner_uid));
  return stmt.run();
}

// Every live membership of the losing folder becomes a dirty membership of the winner.
Result<void> copy_memberships(Database& db, int64_t loser, int64_t winner, int64_t now) {
  // A membership already live in the winner is left alone; one removed there is revived with a
  // stamp later than its removal, so 900 stored and 800 now give 901. The SELECT needs its WHERE
  // clause for parsing too: without one SQLite may read ON CONFLICT as a join's ON.
  auto stmt = KV_TRY(db.prepare(
      "INSERT INTO folder_words (folder, lang, word, reading, added_at, updated_at, dirty) "
      "SELECT ?2, lang, word, reading, added_at, ?3, 1 FROM folder_words WHERE folder = ?1 AND removed_at IS NULL "
      "ON CONFLICT (folder, lang, word, reading) DO UPDATE SET removed_at = NULL, "
      "updated_at = MAX(excluded.updated_at, folder_words.updated_at + 1), dirty = 1 "
      "WHERE folder_words.removed_at IS NOT NULL"));
  KV_TRYV(stmt.bind_all(loser, winner, now));
  return stmt.run();
}

// Writes a received folder that clashes with no live name. A new row starts clean, while an
// existing row keeps its dirty mark, as the update does not set it. The earlier created_at of the
// two is kept.
Result<void> plain_folder_upsert(Database& db, const SyncFolder& f) {
  auto stmt = KV_TRY(db.prepare(
      "INSERT INTO folders (uid, name, created_at, updated_at, deleted_at, dirty) VALUES (?1, ?2, ?3, ?4, ?5, 0) "
      "ON CONFLICT (uid) DO UPDATE SET name = excluded.name, deleted_at = excluded.deleted_at, "
      "updated_at = excluded.updated_at, created_at = MIN(created_at, excluded.created_at)"));
  KV_TRYV(stmt.bind_all(f.id, f.name, f.created_at, f.updated_at, f.deleted_at));
  return stmt.run();
}

// Each received folder is skipped when the local row is newer, written as it is when it is deleted
// or its name is free, or merged with the live folder that has its name. Runs before
// `apply_folder_words`, which relies on the `merged_into` values set here.
Result<void> apply_folders(Database& db, const std::vector<SyncFolder>& folders, int64_t now) {
  for (const SyncFolder& f : folders) {
    {
      auto stmt = KV_TRY(db.prepare("SELECT id, updated_at FROM folders WHERE uid = ?1"));
      KV_TRYV(stmt.bind_all(f.id));
      // Equal stamps go to the received folder: a local 100 against a received 100 is overwritten,
      // a local 101 is kept.
      if (KV_TRY(stmt.step()) && KV_TRY(stmt.int64(1)) > f.updated_at) continue;  // the local change is newer
    }
    // A deleted folder cannot clash over a name, so the search for a namesake is skipped.
    if (f.deleted_at) {
      KV_TRYV(plain_folder_upsert(db, f));
      continue;
    }
    // Id and uid are copied out so that the SELECT is finished before the branches below change
    // the table it reads.
    std::optional<std::pair<int64_t, std::string>> other;
    {
      auto stmt =
          KV_TRY(db.prepare("SELECT id, uid FROM folders WHERE name = ?1 AND deleted_at IS NULL AND uid != ?2"));
      KV_TRYV(stmt.bind_all(f.name, f.id));
      if (KV_TRY(stmt.step())) other.emplace(KV_TRY(stmt.int64(0)), KV_TRY(stmt.text(1)));
    }
    if (!other) {
      KV_TRYV(plain_folder_upsert(db, f));
      continue;
    }
    // Two live folders of one name made on different devices: the smaller uid wins on every device.
    const auto& [other_id, other_uid] = *other;
    // The uids are compared as plain bytes, so devices reach the same answer without talking to
    // each other: with "a1" received and "b2" stored, "a1" wins. In both branches the loser is
    // never live beside the winner: here it is deleted before the winner is written.
    if (f.id < other_uid) {
      KV_TRYV(tombstone_loser(db, other_id, now, f.id));
      {
        // Clearing `merged_into` matters when this folder lost an earlier merge: if the old value
        // stayed, memberships received for the now live folder would still be copied to its former
        // winner.
        auto stmt = KV_TRY(db.prepare(
            "INSERT INTO folders (uid, name, created_at, updated_at, deleted_at, dirty) VALUES (?1, ?2, ?3, ?4, ?5, 0) "
            "ON CONFLICT (uid) DO UPDATE SET name = excluded.name, deleted_at = excluded.deleted_at, "
            "updated_at = excluded.updated_at, created_at = MIN(created_at, excluded.created_at), merged_into = NULL"));
        KV_TRYV(stmt.bind_all(f.id, f.name, f.created_at, f.updated_at, nullptr));
        KV_TRYV(stmt.run());
      }
      const int64_t winner = KV_TRY(folder_id_for_uid(db, f.id));
      KV_TRYV(copy_memberships(db, other_id, winner, now));
    } else {
      {
        // The received folder loses, so it is stored already deleted, with its received stamp.
        // `tombstone_loser` then moves the stamp on, so that the deletion is newer than the
        // version just received: received 700 and now 650 give 701.
        auto stmt = KV_TRY(db.prepare(
            "INSERT INTO folders (uid, name, created_at, updated_at, deleted_at, dirty) VALUES (?1, ?2, ?3, ?4, ?5, 0) "
            "ON CONFLICT (uid) DO UPDATE SET name = excluded.name, updated_at = excluded.updated_at, "
            "created_at = MIN(created_at, excluded.created_at), deleted_at = excluded.deleted_at"));
        KV_TRYV(stmt.bind_all(f.id, f.name, f.created_at, f.updated_at, now));
        KV_TRYV(stmt.run());
      }
      // Both uids have a row by now, so these lookups find real folders and make no placeholder.
      const int64_t loser = KV_TRY(folder_id_for_uid(db, f.id));
      const int64_t winner = KV_TRY(folder_id_for_uid(db, other_uid));
      KV_TRYV(tombstone_loser(db, loser, now, other_uid));
      KV_TRYV(copy_memberships(db, loser, winner, now));
    }
  }
  return {};
}

// The later updated_at decides each membership, ties to the received one. A membership may arrive
// before its folder; it is then attached to a placeholder row, which keeps its id when the folder
// itself comes.
Result<void> apply_folder_words(Database& db, const std::vector<SyncFolderWord>& words) {
  for (const SyncFolderWord& w : words) {
    const int64_t folder = KV_TRY(folder_id_for_uid(db, w.folder));
    {
      auto stmt = KV_TRY(db.prepare(
          "INSERT INTO folder_words (folder, lang, word, reading, added_at, updated_at, removed_at, dirty) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 0) "
          "ON CONFLICT (folder, lang, word, reading) DO UPDATE SET added_at = excluded.added_at, "
          "removed_at = excluded.removed_at, updated_at = excluded.updated_at "
          "WHERE excluded.updated_at >= folder_words.updated_at"));
      KV_TRYV(stmt.bind_all(folder, w.lang, w.word, w.reading, w.added_at, w.updated_at, w.removed_at));
      KV_TRYV(stmt.run());
    }
    if (w.removed_at) continue;  // removals are not copied to a merge winner
    std::optional<std::string> merged_into;
    {
      auto stmt = KV_TRY(db.prepare("SELECT merged_into FROM folders WHERE id = ?1"));
      KV_TRYV(stmt.bind_all(folder));
      if (KV_TRY(stmt.step())) merged_into = KV_TRY(stmt.opt_text(0));
    }
    // Only a folder that lost a name merge goes further; its new memberships must also reach the
    // winner.
    if (!merged_into) continue;
    const int64_t winner = KV_TRY(folder_id_for_uid(db, *merged_into));
    // The copy is dirty because the cloud knows the membership only under the losing folder. A
    // live membership of the winner stays untouched, and a removed one is revived only by a later
    // addition: against a removal stamped 300, an addition stamped 250 changes nothing and one
    // stamped 350 revives it.
    auto stmt = KV_TRY(db.prepare(
        "INSERT INTO folder_words (folder, lang, word, reading, added_at, updated_at, dirty) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1) "
        "ON CONFLICT (folder, lang, word, reading) DO UPDATE SET removed_at = NULL, added_at = excluded.added_at, "
        "updated_at = excluded.updated_at, dirty = 1 "
        "WHERE folder_words.removed_at IS NOT NULL AND excluded.updated_at > folder_words.updated_at"));
    KV_TRYV(stmt.bind_all(winner, w.lang, w.word, w.reading, w.added_at, w.updated_at));
    KV_TRYV(stmt.run());
  }
  return {};
}

// Settles the marks of the rows that were sent, using the stamps and counts they had when read.
// Changes made while the round was under way must stay queued, so marks are not simply cleared.
Result<void> acknowledge(Database& db, const SyncBatch& sent) {
  for (const SyncItem& item : sent.items) {
    // Both expressions see the values from before the update. With 5 pending and 3 sent, 2 remain
    // and the row stays dirty; with 3 pending and 3 sent it becomes clean, unless updated_at has
    // moved past the sent stamp. MAX keeps the pending count from going below zero.
    auto stmt = KV_TRY(db.prepare(
        "UPDATE history SET pending_count = MAX(pending_count - ?4, 0), "
        "dirty = CASE WHEN pending_count - ?4 > 0 OR updated_at > ?5 THEN 1 ELSE 0 END "
        "WHERE lang = ?1 AND word = ?2 AND reading = ?3"));
    KV_TRYV(stmt.bind_all(item.lang, item.word, item.reading, item.count_delta.value_or(0), item.updated_at));
    KV_TRYV(stmt.run());
  }
  for (const ReviewEntry& entry : sent.reviews) {
    auto stmt = KV_TRY(db.prepare("UPDATE review_log SET synced = 1 WHERE id = ?1"));
    KV_TRYV(stmt.bind_all(entry.id));
    KV_TRYV(stmt.run());
  }
  for (const SyncFolder& folder : sent.folders) {
    // A folder changed after it was read has a later updated_at, does not match, and goes out
    // again in a later batch.
    auto stmt = KV_TRY(db.prepare("UPDATE folders SET dirty = 0 WHERE uid = ?1 AND updated_at <= ?2"));
    KV_TRYV(stmt.bind_all(folder.id, folder.updated_at));
    KV_TRYV(stmt.run());
  }
  for (const SyncFolderWord& w : sent.folder_words) {
    // If no folder has this uid, the subquery gives NULL, the comparison matches nothing, and no
    // membership is marked.
    auto stmt = KV_TRY(db.prepare(
        "UPDATE folder_words SET dirty = 0 WHERE folder = (SELECT id FROM folders WHERE uid = ?1) "
        "AND lang = ?2 AND word = ?3 AND reading = ?4 AND updated_at <= ?5"));
    KV_TRYV(stmt.bind_all(w.folder, w.lang, w.word, w.reading, w.updated_at));
    KV_TRYV(stmt.run());
  }
  return {};
}

// Merges received words into history and adds their keys to `keys` for the card rebuild. Neither
// `dirty` nor, on an existing row, `pending_count` is updated, so local lookups still unsent stay
// queued.
Result<void> merge_items(Database& db, const std::vector<SyncItem>& items, std::vector<WordKey>& keys) {
  // The count is the cloud's total plus the lookups here that it has not acknowledged yet. An item
  // that carries no total leaves the local count as it is rather than resetting it. The marks
  // (pinned, known, deleted) come together from the side changed last, ties to the item.
  static const std::string merge = fmt::format(
      "INSERT INTO history (lang, word, reading, gloss, context, level, examples, count, first_at, last_at, "
      "pinned_at, known_at, deleted_at, updated_at, pending_count, dirty) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, 0, 0) "
      "ON CONFLICT(lang, word, reading) DO UPDATE SET "
      "count = CASE WHEN ?15 THEN excluded.count + pending_count ELSE count END, "
      "{}, "
      "pinned_at = CASE WHEN excluded.updated_at >= updated_at THEN excluded.pinned_at ELSE pinned_at END, "
      "known_at = CASE WHEN excluded.updated_at >= updated_at THEN excluded.known_at ELSE known_at END, "
      "deleted_at = CASE WHEN excluded.updated_at >= updated_at THEN excluded.deleted_at ELSE deleted_at END, "
      "updated_at = MAX(updated_at, excluded.updated_at)",
      kMergeLookupsAndDetails);
  for (const SyncItem& item : items) {
    const std::string examples = examples_to_json(item.examples);
    {
      auto stmt = KV_TRY(db.prepare(merge));
      // ?15 tells a missing total from a total of 0. With a cloud total of 12 and 2 lookups
      // pending here the count becomes 14; without a total an existing row keeps its count and a
      // new one starts at 0.
      KV_TRYV(stmt.bind_all(item.lang, item.word, item.reading, item.gloss, item.context, item.level, examples,
                            item.count.value_or(0), item.first_at, item.last_at, item.pinned_at, item.known_at,
                            item.deleted_at, item.updated_at, item.count.has_value()));
      KV_TRYV(stmt.run());
    }
    {
      // Needs the merged row, since the two times can come from different sides: a deletion at 500
      // received for a word looked up here at 600 is undone.
      auto stmt = KV_TRY(db.prepare(kReviveLookedUpAfterDeletion));
      KV_TRYV(stmt.bind_all(item.lang, item.word, item.reading));
      KV_TRYV(stmt.run());
    }
    keys.emplace_back(item.lang, item.word, item.reading);
  }
  return {};
}

// Adds received review entries, already marked synced because they came from the cloud. An entry
// whose id is stored is ignored, so receiving it twice is harmless to the log, and the result
// counts new entries only.
Result<uint64_t> insert_reviews(Database& db, const std::vector<ReviewEntry>& reviews, std::vector<WordKey>& keys) {
  uint64_t inserted = 0;
  for (const ReviewEntry& e : reviews) {
    auto stmt = KV_TRY(db.prepare(
        "INSERT OR IGNORE INTO review_log (id, lang, word, reading, rating, source, reviewed_at, elapsed_ms, device, "
        "synced) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"));
    KV_TRYV(stmt.bind_all(e.id, e.lang, e.word, e.reading, e.rating, e.source, e.reviewed_at, e.elapsed_ms, e.device,
                          true));
    KV_TRYV(stmt.run());
    // An ignored insert changes no row, so its word causes no card rebuild on this account.
    if (db.changes() > 0) {
      ++inserted;
      keys.emplace_back(e.lang, e.word, e.reading);
    }
  }
  return inserted;
}

}  // namespace

// Applies the key conditions besides the marks: a row with a refused key would otherwise report
// pending work that no round could ever finish.
Result<bool> History::sync_pending() {
  static const std::string items = fmt::format("SELECT 1 FROM history WHERE dirty = 1 AND {} LIMIT 1", kItemKeysTaken);
  static const std::string reviews =
      fmt::format("SELECT 1 FROM review_log WHERE synced = 0 AND {} LIMIT 1", kReviewKeysTaken);
  std::lock_guard guard(mutex_);
  if (KV_TRY(any_row(*db_, items))) return true;
  if (KV_TRY(any_row(*db_, reviews))) return true;
  return folders_pending(*db_);
}

// Reads up to a fixed number of rows from each table and clears no marks. They are cleared when
// `sync_apply_all` gets this batch back as `sent`, so a round that fails in between sends the same
// rows again, and rows beyond a limit wait for a later batch.
Result<SyncBatch> History::sync_outgoing() {
  static const std::string items = fmt::format(
      "SELECT lang, word, reading, gloss, context, level, examples, pending_count, first_at, last_at, pinned_at, "
      "known_at, deleted_at, updated_at FROM history WHERE dirty = 1 AND {} LIMIT ?1",
      kItemKeysTaken);
  // Oldest reviews first, so a backlog larger than the limit goes out in the order it was made.
  static const std::string reviews = fmt::format(
      "SELECT id, lang, word, reading, rating, source, reviewed_at, elapsed_ms, device FROM review_log "
      "WHERE synced = 0 AND {} ORDER BY reviewed_at LIMIT ?1",
      kReviewKeysTaken);
  static const std::string folders = fmt::format(
      "SELECT uid, name, created_at, deleted_at, updated_at FROM folders WHERE dirty = 1 AND {} LIMIT ?1",
      kFolderKeysTaken);
  static const std::string folder_words = fmt::format(
      "SELECT f.uid, w.lang, w.word, w.reading, w.added_at, w.removed_at, w.updated_at FROM folder_words w "
      "JOIN folders f ON f.id = w.folder WHERE w.dirty = 1 AND {} LIMIT ?1",
      kFolderWordKeysTaken);
  std::lock_guard guard(mutex_);
  Database& db = *db_;
  SyncBatch batch;
  batch.items = KV_TRY(collect<SyncItem>(db, items, sync_store::kMaxItems, read_sync_item));
  batch.reviews = KV_TRY(collect<ReviewEntry>(db, reviews, sync_store::kMaxReviews, read_review_entry));
  batch.folders = KV_TRY(collect<SyncFolder>(db, folders, sync_store::kMaxFolders, read_sync_folder));
  batch.folder_words =
      KV_TRY(collect<SyncFolderWord>(db, folder_words, sync_store::kMaxFolderWords, read_sync_folder_word));
  return batch;
}

Result<Cursor> History::sync_cursor() {
  std::lock_guard guard(mutex_);
  auto stmt = KV_TRY(db_->prepare("SELECT value FROM sync_state WHERE key = 'cursor'"));
  // No stored cursor, as before the first round or after `reset_sync`, gives the default one.
  if (!KV_TRY(stmt.step()) || stmt.is_null(0)) return Cursor{};
  // A damaged cursor means downloading everything again, never a failed round.
  auto text = stmt.text(0);
  if (!text) return Cursor{};
  auto cursor = sync_store::parse_cursor(*text);
  return cursor ? *cursor : Cursor{};
}

// Forgets the cursor and queues the local data again, as if nothing had ever been sent.
Result<void> History::reset_sync() {
  std::lock_guard guard(mutex_);
  // One transaction: a reset that stopped half-way would forget the cursor without queueing every
  // row, and the next account would never receive them.
  auto tx = KV_TRY(db_->begin(Begin::Immediate));
  // The whole count becomes pending, not only the unsent part: a word with count 7 and 1 pending
  // goes out with 7.
  KV_TRYV(db_->exec(
      "DELETE FROM sync_state WHERE key = 'cursor';"
      "UPDATE history SET dirty = 1, pending_count = count;"
      "UPDATE review_log SET synced = 0;"));
  // Placeholder folders have updated_at 0 and stay unqueued: they have no name or times of their
  // own to send.
  KV_TRYV(db_->exec(
      "UPDATE folders SET dirty = 1 WHERE updated_at > 0;"
      "UPDATE folder_words SET dirty = 1;"));
  return tx.commit();
}

// Applies one round in a fixed order: acknowledgement, words, reviews, cards, folders,
// memberships, cursor. A failing step returns before the commit. `counts.items`, `folders` and
// `folder_words` are the numbers received, while `counts.reviews` is the number newly stored.
Result<ApplyCounts> History::sync_apply_all(const SyncBatch& sent, const SyncBatch& received, const Cursor& cursor) {
  std::lock_guard guard(mutex_);
  Database& db = *db_;
  // The write lock is taken at once: a read-only start that later writes would fail without
  // waiting when the other process committed in between.
  auto tx = KV_TRY(db.begin(Begin::Immediate));
  // Must come before the merge, which may raise a row's updated_at past the sent stamp and so
  // leave an acknowledged row dirty.
  KV_TRYV(acknowledge(db, sent));
  std::vector<WordKey> keys;
  KV_TRYV(merge_items(db, received.items, keys));
  ApplyCounts counts;
  counts.items = received.items.size();
  counts.reviews = KV_TRY(insert_reviews(db, received.reviews, keys));
  // `std::unique` drops only neighbouring duplicates, hence the sort. A word that arrived as an
  // item and with three new reviews is rebuilt once instead of four times.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  // Waits until both words and reviews are written, so that no card is rebuilt from half of the
  // round.
  for (const auto& [lang, word, reading] : keys) KV_TRYV(review::rebuild_card(db, lang, word, reading));
  KV_TRYV(apply_folders(db, received.folders, now()));
  counts.folders = received.folders.size();
  KV_TRYV(apply_folder_words(db, received.folder_words));
  counts.folder_words = received.folder_words.size();
  {
    // Saved in the same transaction as the data: a cursor stored ahead of it could skip records
    // that were never applied.
    auto stmt = KV_TRY(db.prepare("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('cursor', ?1)"));
    KV_TRYV(stmt.bind_all(sync_store::cursor_to_json(cursor)));
    KV_TRYV(stmt.run());
  }
  KV_TRYV(tx.commit());
  return counts;
}

}  // namespace engine::history
