// `History`: the single owner of one connection to history.db, the user's study database.
//
// It keeps the looked-up words (counts, pins, known marks, soft deletion), the folders and their
// memberships, the review log and cards, the local half of the cloud sync (dirty marks, pending
// lookup counts, the cursor) and reads the journal of changes made by AI clients.
//
// Threading: one `History` is shared (std::shared_ptr) by every thread of a process. Every
// operation takes the object's mutex for its whole run, so operations never interleave within a
// process. Another process (the MCP server) may write the same file at the same time: the
// connection runs in WAL mode with a 5,000 ms busy timeout, and read-then-write operations take
// the database write lock first (BEGIN IMMEDIATE). `lock()` hands a caller the connection under
// the same mutex for multi-statement work of its own (the MCP server's journalled writes).
//
// Time: operations that "read the clock" take Unix seconds from the injected `common::Clock`
// (0 before 1970); others take `now` from the caller.
//
// Rows are never deleted by user actions: tombstones (deleted_at, removed_at) are set and purged
// 90 days later at open, once the cloud has them.
#pragma once

#include <cstdint>
#include <filesystem>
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

class History {
 public:
  // Opens (creating folder and file when missing), migrates and purges history.db at `path`.
  // A file that is not a database, or a database of another program, is refused and left as it is.
  static common::Result<std::shared_ptr<History>> open(const std::filesystem::path& path,
                                                        std::shared_ptr<common::Clock> clock = common::system_clock());

  History(const History&) = delete;
  History& operator=(const History&) = delete;

  // Unix seconds from the injected clock (0 before 1970).
  int64_t now() const;

  // The connection under the History mutex, for callers that run several statements (and their own
  // transaction) as one unit. Hold it briefly; no other History operation of this process runs
  // meanwhile (calling one from the same thread deadlocks).
  class Locked {
   public:
    common::sql::Database& conn() { return *db_; }
    common::sql::Database* operator->() { return db_; }

   private:
    friend class History;
    Locked(std::unique_lock<std::mutex> lock, common::sql::Database* db) : lock_(std::move(lock)), db_(db) {}
    std::unique_lock<std::mutex> lock_;
    common::sql::Database* db_;
  };
  Locked lock();

  // ---- lookup history ----
  // Upserts one looked-up word at `now` and feeds the review log (one transaction). The context is
  // stored as one line (`common::one_line`): it is text from the screen or an AI client.
  common::Result<void> record(const LookupRecord& record, int64_t now);
  // The same on a connection whose History lock the caller holds (`lock()`), inside the caller's
  // own transaction; gives whether the word was live in the history before.
  static common::Result<bool> record_on(common::sql::Database& db, const LookupRecord& record, int64_t now);
  // Live words matching `query` (in word, reading or gloss; LIKE, case-insensitive for ASCII),
  // optionally of one language; newest first, or by count then newest when `by_count`.
  common::Result<std::vector<HistoryItem>> list(std::string_view query, const std::optional<std::string>& lang,
                                                bool by_count, int64_t limit);
  // The same, restricted to the live memberships of one folder.
  common::Result<std::vector<HistoryItem>> list_folder(int64_t folder, std::string_view query,
                                                       const std::optional<std::string>& lang, bool by_count,
                                                       int64_t limit);
  // Every pinned live word (newest pin first), then up to `limit` newest unpinned live words.
  common::Result<std::vector<SidebarWord>> sidebar_words(int64_t limit);
  common::Result<Totals> totals();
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
  // History id -> ids of the live folders holding it (ascending).
  common::Result<std::map<int64_t, std::vector<int64_t>>> folder_memberships();
  common::Result<int64_t> create_folder(std::string_view name, int64_t now);
  common::Result<void> rename_folder(int64_t id, std::string_view name);  // reads the clock
  common::Result<void> delete_folder(int64_t id);                         // reads the clock
  common::Result<void> set_folder_word(int64_t folder, int64_t id, bool member, int64_t now);

  // ---- review ----
  common::Result<void> set_device_id(std::string_view id);

  // ---- sync store ----
  common::Result<bool> sync_pending();
  common::Result<SyncBatch> sync_outgoing();
  common::Result<Cursor> sync_cursor();
  common::Result<void> reset_sync();
  // Acknowledges `sent`, merges `received`, stores `cursor`: all or nothing.
  common::Result<ApplyCounts> sync_apply_all(const SyncBatch& sent, const SyncBatch& received, const Cursor& cursor);

  // ---- AI-change journal ----
  common::Result<int64_t> agent_changes();
  // Reverts every journalled change, newest first, and empties the journal; returns the number of
  // history rows changed.
  common::Result<uint64_t> agent_undo(int64_t now);

 private:
  History(std::unique_ptr<common::sql::Database> db, std::shared_ptr<common::Clock> clock);

  std::mutex mutex_;
  std::unique_ptr<common::sql::Database> db_;
  std::shared_ptr<common::Clock> clock_;
};

}  // namespace engine::history
