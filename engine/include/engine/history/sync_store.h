// The records that carry history.db rows to and from the cloud, and the stored sync position.
//
// A sync round takes a `SyncBatch` of local changes (`History::sync_outgoing`) and the stored
// `Cursor` (`History::sync_cursor`), posts them, and hands the batch it sent, the batch it received
// and the new cursor to `History::sync_apply_all`. The record fields follow the wire order; the
// `to_json` writers here give each record's JSON object with its keys in that order (absent
// optional values as null, or left out for "countDelta", "count" and "seq"); the `*_from_json`
// readers read the same objects. They are the one writer and the one reader of these records: of
// the stored forms (examples, cursor) and of the cloud's requests and answers alike. Reading is
// strict by kind and lenient by key (`common::RecordFields`): unknown keys are skipped, a value of
// the wrong kind or a missing required key rejects the record, null stands only for an optional
// field's none, and the errors are plain messages ("missing field `firstAt`").
//
// All functions here are pure and may run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "engine/history/records.h"
#include "engine/history/review.h"

namespace engine::sync_store {

using engine::history::HistoryExample;
using engine::review::ReviewEntry;

// One history row on the wire, identified by (lang, word, reading).
struct SyncItem {
  std::string lang;
  std::string word;
  std::string reading;
  std::string gloss;
  std::string context;
  std::optional<std::string> level;
  std::vector<HistoryExample> examples;
  std::optional<int64_t> count_delta;  // "countDelta": lookups made here and not yet acknowledged
  std::optional<int64_t> count;        // "count": the cloud's total (received items only)
  int64_t first_at = 0;                // "firstAt"
  int64_t last_at = 0;                 // "lastAt"
  std::optional<int64_t> pinned_at;    // "pinnedAt"
  std::optional<int64_t> known_at;     // "knownAt"
  std::optional<int64_t> deleted_at;   // "deletedAt"
  int64_t updated_at = 0;              // "updatedAt"
  std::optional<int64_t> seq;          // "seq": the cloud's sequence number, unused here

  bool operator==(const SyncItem&) const = default;
};

// One folder on the wire, identified by its uid.
struct SyncFolder {
  std::string id;  // the folder's uid
  std::string name;
  int64_t created_at = 0;              // "createdAt"
  std::optional<int64_t> deleted_at;   // "deletedAt"
  int64_t updated_at = 0;              // "updatedAt"
  std::optional<int64_t> seq;

  bool operator==(const SyncFolder&) const = default;
};

// One folder membership on the wire, its folder named by uid.
struct SyncFolderWord {
  std::string folder;  // uid of the folder
  std::string lang;
  std::string word;
  std::string reading;
  int64_t added_at = 0;                // "addedAt"
  std::optional<int64_t> removed_at;   // "removedAt"
  int64_t updated_at = 0;              // "updatedAt"
  std::optional<int64_t> seq;

  bool operator==(const SyncFolderWord&) const = default;
};

// How far this installation has received each kind of record. JSON keys "items", "reviews",
// "folders", "folderWords". No stored cursor means all zero.
struct Cursor {
  int64_t items = 0;
  int64_t reviews = 0;
  int64_t folders = 0;
  int64_t folder_words = 0;

  bool operator==(const Cursor&) const = default;
};

// The lists of one round, sent or received.
struct SyncBatch {
  std::vector<SyncItem> items;               // at most kMaxItems from sync_outgoing
  std::vector<ReviewEntry> reviews;          // at most kMaxReviews
  std::vector<SyncFolder> folders;           // at most kMaxFolders
  std::vector<SyncFolderWord> folder_words;  // at most kMaxFolderWords

  bool operator==(const SyncBatch&) const = default;
};

// Batch caps of `History::sync_outgoing`; a full list means more may be waiting.
inline constexpr int64_t kMaxItems = 500;
inline constexpr int64_t kMaxReviews = 2000;
inline constexpr int64_t kMaxFolders = 200;
inline constexpr int64_t kMaxFolderWords = 2000;

// The longest texts a synced record carries, in characters: a short one (a language, a word, a
// level, an id) and a long one (a reading, a gloss, a context, the texts of an example).
inline constexpr size_t kMaxShortChars = 256;
inline constexpr size_t kMaxLongChars = 2000;

// The rule for the keys of synced records (a record's language, word and reading, a review's id and
// device, a folder's uid, a membership's folder), the same at both ends so that what one
// installation stores every other one takes: at most kMaxLongChars characters for a reading and
// kMaxShortChars for any other key, and one line as it stands (`common::is_one_line`: no control,
// line break, direction or invisible format character such as U+200B). A key is never rewritten
// where it is received (two records whose keys differ only there would become one): a received
// record whose key breaks the rule is left out. Gives what is wrong with the key `field` ("its word
// has 257 characters (at most 256)"), none when it is taken.
std::optional<std::string> key_fault(std::string_view field, std::string_view value);

// A key as the recording end stores it: made one line by `common::one_line` (a U+200B of an
// imported headword or a web page left out, a tab made a space), so that `key_fault` finds nothing
// in it; a key that is then still too long is refused ("the word has 300 characters (at most
// 256)"). The keys stored before this rule are cleaned by it once, when history.db is opened, and
// the device id when it is read at start.
common::Result<std::string> recordable_key(std::string_view field, std::string_view value);

// What `History::sync_apply_all` applied.
struct ApplyCounts {
  uint64_t items = 0;         // received items (all merged)
  uint64_t reviews = 0;       // received review entries that were new here
  uint64_t folders = 0;       // received folders, skipped ones included
  uint64_t folder_words = 0;  // received memberships

  bool operator==(const ApplyCounts&) const = default;
};

// The stored form of a list of examples ("[]" when empty).
using engine::history::examples_to_json;

// The stored form of a cursor: {"items":N,"reviews":N,"folders":N,"folderWords":N}, compact.
std::string cursor_to_json(const Cursor& cursor);
// Reads a stored cursor; "items" and "reviews" are required, the other two default to 0.
common::Result<Cursor> parse_cursor(std::string_view text);

// JSON objects of the records, keys in field order.
common::OrderedJson to_json(const HistoryExample& example);
common::OrderedJson to_json(const SyncItem& item);
common::OrderedJson to_json(const ReviewEntry& entry);
common::OrderedJson to_json(const SyncFolder& folder);
common::OrderedJson to_json(const SyncFolderWord& word);
common::OrderedJson to_json(const Cursor& cursor);

// Readers of the same objects.
common::Result<HistoryExample> history_example_from_json(const common::Json& value);
common::Result<SyncItem> sync_item_from_json(const common::Json& value);
common::Result<ReviewEntry> review_entry_from_json(const common::Json& value);
common::Result<SyncFolder> sync_folder_from_json(const common::Json& value);
common::Result<SyncFolderWord> sync_folder_word_from_json(const common::Json& value);
common::Result<Cursor> cursor_from_json(const common::Json& value);

}  // namespace engine::sync_store
