// The session file `account.json`: the cloud session kept across restarts.
//
// One compact JSON object, keys in the order accessToken, refreshToken, expiresIn, user {id,
// email, createdAt}, expiresAt. The file holds tokens: it is written to a temporary file created
// with mode 0600 and renamed into place, so it is never readable by others and never half-written.
// A missing or damaged file reads as no session, and so does one that is not a small regular file
// (a pipe, a device, a file larger than kSessionFileMaxBytes): it is read as settings.json is,
// without blocking and without taking more than the limit's memory. A failed save is logged and
// otherwise ignored.
//
// Any thread may call it; the cloud client orders its own loads and saves.
#pragma once

#include <filesystem>

#include "sync/client.h"

namespace cloudsync {

// The largest account.json read: two tokens (each at most kMaxTokenBytes) and the account.
inline constexpr size_t kSessionFileMaxBytes = 64 << 10;

class SessionFile final : public SessionStore {
 public:
  explicit SessionFile(std::filesystem::path path) : path_(std::move(path)) {}

  std::optional<Session> load() override;
  void save(const Session& session) override;
  void clear() override;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Reads the text of a session file; none when it is not a valid session object.
std::optional<Session> parse_session_file(std::string_view text);

}  // namespace cloudsync
