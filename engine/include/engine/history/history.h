// `History`: the single owner of the connections to history.db, the user's study database: one that
// reads and writes, and short-lived read-only ones for the reads of a whole long history (`page`).
//
// It keeps the looked-up words (counts, pins, known marks, soft deletion), the folders and their
// memberships, the review log and cards, the local half of the cloud sync (dirty marks, pending
// lookup counts, the cursor) and the journal of changes made by AI clients (written for the MCP
// server, counted and undone for the application).
//
// It is the only writer of history.db in both programs: the application's recording, lists,
// folders and sync, and the MCP server's journalled changes (`agent_set_mark`, `agent_delete`,
// `agent_add_word`) all run here, and no connection leaves the object.
//
// Threading: one `History` is shared (std::shared_ptr) by every thread of a process. Every
// operation takes the object's mutex for its whole run, so operations never interleave within a
// process. Another process (the MCP server, or the application) may write the same file at the
// same time: the connection runs in WAL mode and waits up to 5,000 ms for a write lock the other
// holds, and read-then-write operations take the database write lock first (BEGIN IMMEDIATE).
// Opening takes the write lock only when the file needs a change (a new file, a migration, old
// deletions to purge), so a lock held elsewhere for a while does not keep the history closed; an
// open that finds another program migrating the file waits for that migration, however long.
//
// Time: operations that "read the clock" take Unix seconds from the injected `common::Clock`
// (0 before 1970); others take `now` from the caller.
//
// Rows are never deleted by user actions: tombstones (deleted_at, removed_at) are set and purged
// 90 days later at open, once the cloud has them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/error.h"
#include "common/sqlite.h"
#include "engine/history/records.h"
#include "engine/history/review.h"
#include "engine/history/sync_store.h"

namespace engine::history {

using engine::sync_store::ApplyCounts;
using engine::sync_store::Cursor;
using engine::sync_store::SyncBatch;
using engine::sync_store::SyncFolder;
using engine::sync_store::SyncFolderWord;
using engine::sync_store::SyncItem;
using engine::review::CardState;
using engine::review::ReviewEntry;

// Folder-name limits and the check behind create/rename: white-space runs become one space, the
// ends are trimmed, other characters are kept as `common::one_line_char` keeps them (a direction
// control would show the name reversed); empty names and names over 40 characters are refused with
// the user's message.
inline constexpr size_t kFolderNameMax = 40;
common::Result<std::string> normalize_folder_name(std::string_view name);

// Tombstones older than this are purged at open.
inline constexpr int64_t kTombstoneAge = 7'776'000;  // 90 days
// A word under review looked up again at least this long after its previous lookup logs a review.
inline constexpr int64_t kLookupReviewGap = 28'800;  // 8 hours

// AI-change journal rows older than this are forgotten by the next change an AI client makes.
inline constexpr int64_t kJournalAge = 2'592'000;  // 30 days

// The two marks of a word: known (known_at) and pinned (pinned_at).
enum class Mark { Known, Pinned };

// What one AI change did to the row it named: whether the row changed, and the row's reading.
struct AgentChange {
  bool changed = false;
  std::string reading;

  bool operator==(const AgentChange&) const = default;
};

// What the AI server shows of a word it looks up: the best live row's lookups, last lookup and
// known mark.
struct WordSummary {
  int64_t count = 0;
  int64_t last_at = 0;
  bool known = false;

  bool operator==(const WordSummary&) const = default;
};

// The summary of (lang, word), preferring the row of `reading`, then the most looked-up one; none
// when the word has no live row. It reads through a connection the caller owns (the AI server's
// read-only one) and writes nothing.
common::Result<std::optional<WordSummary>> word_summary(sqlite3* db, std::string_view lang, std::string_view word,
                                                        std::string_view reading);

// What an open of history.db tells of its migration, for tests, and how long it waits for
// another's: `in_step` runs inside each migration step that runs, with the database's write lock
// held (a test holds it there as a long step would); `waiting` runs on the opening thread when the
// open starts waiting for another program's migration of the file; `wait_limit` bounds that wait,
// on the open's clock.
struct MigrationObserver {
  std::function<void(std::string_view step)> in_step;
  std::function<void()> waiting;
  common::Duration wait_limit = common::kStartLimit;
};

class History {
 public:
  // Called on the waiting thread each time a statement of this History starts waiting for a lock
  // another connection holds (tests release the lock once the wait has begun).
  using BusyObserver = std::function<void()>;
  using MigrationObserver = engine::history::MigrationObserver;

  // Opens (creating folder and file when missing), migrates and purges history.db at `path`.
  // A file that is not a database, or a database of another program, is refused and left as it is.
  // A file that needs nothing takes no lock. A needed migration waits for the write lock as every
  // write does; an open that finds another program migrating the file waits for that migration
  // to end (logged once), and then finds the file migrated; when the migration has not ended within
  // the wait limit (the start limit, 30 s: another program stopped or hung mid-migration), the open
  // fails with an error that names the migration, and the program goes on without history. Old
  // deletions that cannot be purged because another program holds the lock stay until a later
  // open. The keys stored before the rule for keys (`sync_store::recordable_key`) are cleaned by it
  // once, each change logged: a word merged into the one already holding its cleaned key, one the
  // rule refuses even cleaned kept as it is, on this device only.
  static common::Result<std::shared_ptr<History>> open(const std::filesystem::path& path,
                                                        std::shared_ptr<common::Clock> clock = common::system_clock(),
                                                        BusyObserver on_busy = {},
                                                        const MigrationObserver& migration = {});

  History(const History&) = delete;
  History& operator=(const History&) = delete;

  // Unix seconds from the injected clock (0 before 1970).
  int64_t now() const;
  // The file this History keeps open.
  const std::filesystem::path& path() const { return path_; }

  // ---- lookup history ----
  // Upserts one looked-up word at `now` and feeds the review log (one transaction). The context is
  // stored as one line (`common::one_line`): it is text from the screen or an AI client. So are the
  // word's keys (language, word, reading), by the rule every installation applies to a synced key
  // (`sync_store::recordable_key`): a U+200B of an imported headword or a web page is left out, so
  // the word stored here is never one the other installations leave out; a key still too long then
  // fails the record.
  common::Result<void> record(const LookupRecord& record, int64_t now);
  // Live words matching `query` (in word, reading or gloss; LIKE, case-insensitive for ASCII),
  // optionally of one language; newest first, or by count then newest when `by_count` (of two
  // words looked up in the same second, the later row first).
  common::Result<std::vector<HistoryItem>> list(std::string_view query, const std::optional<std::string>& lang,
                                                bool by_count, int64_t limit);
  // The same, restricted to the live memberships of one folder.
  common::Result<std::vector<HistoryItem>> list_folder(int64_t folder, std::string_view query,
                                                       const std::optional<std::string>& lang, bool by_count,
                                                       int64_t limit);
  // One page of `list` (or of `list_folder` when `folder` is given) with the folders of its words,
  // the totals and the folders (`folder_memberships`, `totals`, `folders`). The totals and the
  // folders' counts go through every live word and membership, so on a long history each is read
  // on a read-only connection of its own while the page is read on this History's: the call takes
  // the longest of the three reads, not their sum. Where a second connection cannot be opened (the
  // file moved away), they are read on this History's connection after the page.
  common::Result<HistoryPage> page(std::optional<int64_t> folder, std::string_view query,
                                   const std::optional<std::string>& lang, bool by_count, int64_t limit);
  // The ids of every live word, or of every live word of one folder, newest first (of two words
  // looked up in the same second, the later row first): the order of `list` without a limit, for
  // reading a long history a page at a time with `items`.
  common::Result<std::vector<int64_t>> list_ids(std::optional<int64_t> folder);
  // The live words of `ids`, in the order of `ids`; an id whose word is no longer live (or never
  // was) is left out.
  common::Result<std::vector<HistoryItem>> items(const std::vector<int64_t>& ids);
  // Every pinned live word (newest pin first), then up to `limit` newest unpinned live words.
  common::Result<std::vector<SidebarWord>> sidebar_words(int64_t limit);
  common::Result<Totals> totals();
  // The number of live words alone (the first of `totals`), without reading every live row: all
  // rows less the deleted ones, so it takes as long as there are deletions.
  common::Result<int64_t> live_words();
  common::Result<void> set_pinned(int64_t id, bool pinned, int64_t now);
  // Soft delete (reads the clock).
  common::Result<void> delete_word(int64_t id);
  // Soft-deletes every live word that is not in a live folder (reads the clock).
  common::Result<void> clear();
  // Undoes a deletion (or re-inserts a purged row); returns the row id (reads the clock).
  common::Result<int64_t> restore(const HistoryItem& item);
  // Fills in gloss and examples; local only (no dirty mark).
  common::Result<void> update_details(int64_t id, std::string_view gloss, const std::vector<HistoryExample>& examples);
  common::Result<std::vector<MissingExamples>> missing_examples();

  // ---- folders ----
  common::Result<std::vector<FolderSummary>> folders();
  // History id -> ids of the live folders holding it (ascending), for the words of `ids` (a word
  // in no live folder has no entry).
  common::Result<std::map<int64_t, std::vector<int64_t>>> folder_memberships(const std::vector<int64_t>& ids);
  common::Result<int64_t> create_folder(std::string_view name, int64_t now);
  common::Result<void> rename_folder(int64_t id, std::string_view name);  // reads the clock
  common::Result<void> delete_folder(int64_t id);                         // reads the clock
  common::Result<void> set_folder_word(int64_t folder, int64_t id, bool member, int64_t now);

  // ---- review ----
  common::Result<void> set_device_id(std::string_view id);

  // ---- sync store ----
  // The rows waiting to go out, and the next batch of them. A row whose key breaks the rule for
  // keys (`sync_store::key_fault`) never goes out, nor counts as waiting: every receiver would
  // leave it out.
  common::Result<bool> sync_pending();
  common::Result<SyncBatch> sync_outgoing();
  common::Result<Cursor> sync_cursor();
  common::Result<void> reset_sync();
  // Acknowledges `sent`, merges `received`, stores `cursor`: all or nothing.
  common::Result<ApplyCounts> sync_apply_all(const SyncBatch& sent, const SyncBatch& received, const Cursor& cursor);

  // ---- AI-change journal ----
  // The changes of AI clients, each written with its journal row (table mcp_log) in one
  // transaction, so a kept change can always be undone. A word is named by (lang, word) and, when
  // several readings of it are live, its reading. Actions and what the row keeps of the value
  // before: "known" and "pinned" (the mark), "delete" (the pin), "add" (a word that had no live
  // row; its count right after, and the row it replaced: none, or a deleted row with its lookups,
  // last lookup, details and pin), "repeat" (one more lookup of a live word; its last_at before).
  // Every append first forgets rows older than kJournalAge.
  //
  // Sets or clears the known mark or the pin of the named row; a row already in the wanted state
  // is left alone and nothing is journalled (changed false). Errors: "not in the history",
  // "several readings in the history (…); pass `reading`", or the database's.
  common::Result<AgentChange> agent_set_mark(Mark mark, std::string_view lang, std::string_view word,
                                             const std::optional<std::string>& reading, bool wanted, int64_t now);
  // Soft-deletes the named row (its known mark stays) and journals its pin. Errors as above.
  common::Result<AgentChange> agent_delete(std::string_view lang, std::string_view word,
                                           const std::optional<std::string>& reading, int64_t now);
  // Records the word as looked up at `now`, as `record` does, and journals it; returns whether it
  // had no live row before. One more lookup of a live word changes only its lookups (count,
  // pending count, last lookup, a lookup review) and leaves the word's details as they are, so
  // that the undo gives the row back exactly.
  common::Result<bool> agent_add_word(const LookupRecord& record, int64_t now);

  common::Result<int64_t> agent_changes();
  // Reverts every journalled change, newest first, and empties the journal; returns the number of
  // journal rows reverted. Each revert puts back what its change replaced, so a word the AI changed
  // any number of times ends as it was before the first change, unless the user changed it since:
  // a word the user looked up again stays, one the user deleted stays deleted, either less the
  // AI's lookups. Every reverted row is marked for the sync with updated_at = now. The work grows
  // with the words the journal names: each word's row is read and written once, however many of
  // its changes the journal holds. A journal row holding a value of a type that the server never
  // writes there is left out (and logged) and goes with the journal; a database error rolls the
  // whole undo back and keeps the journal.
  common::Result<uint64_t> agent_undo(int64_t now);

 private:
  History(std::filesystem::path path, std::unique_ptr<common::sql::Database> db, std::shared_ptr<common::Clock> clock,
          BusyObserver on_busy);

  // The one statement of each change that the user's and the AI's changes share:
  // setting a mark to `value` (none clears it), and the soft deletion, which also drops the pin.
  // Both mark the row dirty with updated_at = now.
  static common::Result<void> write_mark(common::sql::Database& db, Mark mark, int64_t id, std::optional<int64_t> value,
                                         int64_t now);
  static common::Result<void> soft_delete(common::sql::Database& db, int64_t id, int64_t now);
  // Upserts one looked-up word inside the caller's transaction; gives the last_at of the word's
  // live row before, none when the word was not live.
  static common::Result<std::optional<int64_t>> record_on(common::sql::Database& db, const LookupRecord& record,
                                                          int64_t now);
  // The record with its keys as `record` stores them (`sync_store::recordable_key`), or the key's
  // fault.
  static common::Result<LookupRecord> with_recordable_keys(const LookupRecord& record);

  // The reads `page` shares with `totals`, `folders` and `folder_memberships`, on any connection.
  static common::Result<Totals> read_totals(common::sql::Database& db);
  static common::Result<std::vector<FolderSummary>> read_folders(common::sql::Database& db);
  static common::Result<std::map<int64_t, std::vector<int64_t>>> read_memberships(common::sql::Database& db,
                                                                                  const std::vector<int64_t>& ids);
  // Runs `read` on a read-only connection of its own to the file, opened for it and closed after;
  // on this History's connection, under the mutex, when that connection cannot be opened.
  template <class T>
  common::Result<T> read_apart(common::Result<T> (*read)(common::sql::Database&));

  const std::filesystem::path path_;
  std::mutex mutex_;
  std::unique_ptr<common::sql::Database> db_;
  std::shared_ptr<common::Clock> clock_;
  BusyObserver on_busy_;
};

}  // namespace engine::history
