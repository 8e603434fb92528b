// The records exchanged with the cloud service, and their JSON forms.
//
// Every answer of the service is read into one generic JSON value first; the functions here turn
// that value into a typed record (`read_session`, `read_me`, `read_sync_answer`) and write the
// records that go out (the sync request, the session file).
//
// Reading is strict by kind and lenient by key:
//   - a record must be a JSON object ("invalid type: <found>, expected struct <Name>");
//   - keys are matched exactly; unknown keys are skipped whatever their value;
//   - a string key takes only a string, an integer key only a JSON integer within the signed 64-bit
//     range (1.0 and 1e9 are refused), a list key only an array, a boolean key only true/false;
//     optional keys take null as none; required keys must be present ("missing field `<key>`",
//     the first missing one in field order);
//   - the first error anywhere ends the reading of the whole value.
// Reading errors are plain `common::Error` messages without context, so `error_text` is exactly
// the message.
//
// The sync records (`SyncItem`, `ReviewEntry`, `SyncFolder`, `SyncFolderWord`, `HistoryExample`,
// `Cursor`) are those of the history store, which owns their one reader and one writer; their JSON
// form is the same in both directions.
//
// All functions are pure and may be called from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "engine/history/sync_store.h"

namespace cloudsync {

// The signed-in account.
struct User {
  std::string id;
  std::string email;
  int64_t createdAt = 0;
  bool operator==(const User&) const = default;
};

// The longest token taken from the service (an access or refresh token: a few hundred bytes).
inline constexpr size_t kMaxTokenBytes = 8192;

// The cloud session: tokens, their lifetime and the account. Never logged. Its tokens go into
// request headers as they are: a session is read only when both are 1 to kMaxTokenBytes visible
// ASCII characters (no space, no control character).
struct Session {
  std::string accessToken;
  std::string refreshToken;
  int64_t expiresIn = 0;
  User user;
  // Unix seconds after which the access token is not used any more.
  int64_t expiresAt = 0;
  bool operator==(const Session&) const = default;
};

// One device of the account.
struct DeviceInfo {
  std::string id;
  std::string name;
  std::string platform;
  int64_t lastSeen = 0;  // 0: the service gave no time
  bool operator==(const DeviceInfo&) const = default;
};

// The answer of GET /me.
struct Me {
  User user;
  std::vector<DeviceInfo> devices;
  bool operator==(const Me&) const = default;
};

// This installation as it introduces itself at sign-in.
struct Device {
  std::string id;
  std::string name;
  std::string platform;
};

// The sync records are those of the history store.
using engine::sync_store::ApplyCounts;
using engine::sync_store::Cursor;
using engine::sync_store::HistoryExample;
using engine::sync_store::ReviewEntry;
using engine::sync_store::SyncBatch;
using engine::sync_store::SyncFolder;
using engine::sync_store::SyncFolderWord;
using engine::sync_store::SyncItem;

// The answer of POST /sync.
struct SyncAnswer {
  Cursor cursor;
  // "items", "reviews", "folders", "folderWords".
  SyncBatch changes;
  bool more = false;
};

// ---- reading ----
common::Result<Session> read_session(const common::Json& value);
common::Result<Me> read_me(const common::Json& value);
// The answer's records are read by the history store's readers (`engine::sync_store`), the one
// reading of the sync records.
common::Result<SyncAnswer> read_sync_answer(const common::Json& value);
common::Result<User> read_user(const common::Json& value);

// ---- writing ----
// Objects in the wire form: "level", "pinnedAt", "knownAt", "deletedAt", "removedAt" are written
// as null when absent; "countDelta", "count" and "seq" are left out when absent.
common::Json device_json(const Device& device);
common::Json example_json(const HistoryExample& example);
common::Json item_json(const SyncItem& item);
common::Json review_json(const ReviewEntry& review);
common::Json folder_json(const SyncFolder& folder);
common::Json folder_word_json(const SyncFolderWord& word);
common::Json cursor_json(const Cursor& cursor);
common::Json user_json(const User& user);
common::Json device_info_json(const DeviceInfo& device);

// The session in the fixed field order of the session file, compact:
// {"accessToken","refreshToken","expiresIn","user":{"id","email","createdAt"},"expiresAt"}.
std::string session_file_text(const Session& session);

}  // namespace cloudsync
