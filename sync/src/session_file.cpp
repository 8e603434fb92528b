/*
 * Keeps the session in one JSON file: loading treats an unreadable or invalid file as no session,
 * saving replaces it atomically with access for its owner only and merely logs a failure, and
 * clearing unlinks it.
 */
#include "sync/session_file.h"

#include <unistd.h>

#include "common/log.h"
#include "common/system.h"

namespace cloudsync {

std::optional<Session> parse_session_file(std::string_view text) {
  auto value = common::parse_json_value(text);
  if (!value) return std::nullopt;
  // Stored tokens pass the same checks as received ones.
  auto session = read_session(*value);
  if (!session) return std::nullopt;
  return std::move(*session);
}

std::optional<Session> SessionFile::load() {
  auto text = common::read_small_file(path_, kSessionFileMaxBytes);
  if (!text) return std::nullopt;
  return parse_session_file(*text);
}

void SessionFile::save(const Session& session) {
  auto written = common::write_file_atomic(path_, session_file_text(session), 0600);
  if (!written) common::log::warn("kivomar_mac::cloud", "save session: {}", common::error_text(written.error()));
}

void SessionFile::clear() { ::unlink(path_.c_str()); }

}  // namespace cloudsync
