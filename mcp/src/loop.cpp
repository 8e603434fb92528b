// The message loop: line framing on the standard streams, batches, and the program's start-up.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "common/log.h"
#include "common/text.h"
#include "mcp/server.h"

namespace mcp {

using common::Json;

namespace {

const char* const kParseError = R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})";

// Reads lines from a descriptor in time linear in their length, repeating reads the system
// interrupts. A line longer than the limit is never held whole: once it passes the limit its bytes
// are dropped as they arrive, up to and including its line feed, and it is reported as too long.
class LineReader {
 public:
  LineReader(int fd, size_t max_line) : fd_(fd), max_line_(max_line) {}

  enum class Status { Line, TooLong, End, Error };

  // The next line with its line feed (when it had one).
  Status next(std::string& line) {
    line.clear();
    while (true) {
      // Only the bytes not searched before are searched for the line feed.
      const size_t nl = buffer_.find('\n', scanned_);
      if (nl != std::string::npos) {
        const bool too_long = discarding_ || nl - start_ > max_line_;
        if (!too_long) line.assign(buffer_, start_, nl + 1 - start_);
        discarding_ = false;
        start_ = scanned_ = nl + 1;
        return too_long ? Status::TooLong : Status::Line;
      }
      scanned_ = buffer_.size();
      if (discarding_ || buffer_.size() - start_ > max_line_) {
        discarding_ = true;
        buffer_.clear();
        start_ = scanned_ = 0;
      }
      if (eof_) {
        if (discarding_) {
          discarding_ = false;
          return Status::TooLong;
        }
        if (start_ == buffer_.size()) return Status::End;
        line.assign(buffer_, start_, std::string::npos);
        start_ = scanned_ = buffer_.size();
        return Status::Line;
      }
      if (start_ > 0) {
        buffer_.erase(0, start_);
        scanned_ -= start_;
        start_ = 0;
      }
      char chunk[65536];
      ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n < 0) {
        if (errno == EINTR) continue;
        // A standard input that is not open at all reads as an empty one.
        if (errno == EBADF) {
          eof_ = true;
          continue;
        }
        return Status::Error;
      }
      if (n == 0) {
        eof_ = true;
        continue;
      }
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

 private:
  int fd_;
  size_t max_line_;
  std::string buffer_;
  size_t start_ = 0;    // where the next line begins in buffer_
  size_t scanned_ = 0;  // buffer_ holds no line feed between start_ and here
  bool eof_ = false;
  bool discarding_ = false;  // dropping the rest of a line that passed the limit
};

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<std::string> handle_line(ServerState& state, std::string_view line) {
  if (common::trim_whitespace(line).empty()) return std::nullopt;
  auto parsed = common::parse_json_value(line);
  if (!parsed) return std::string(kParseError);
  const Json& message = *parsed;
  if (message.is_array()) {
    Json replies = Json::array();
    for (const Json& member : message) {
      if (auto reply = handle_message(state, member)) replies.push_back(std::move(*reply));
    }
    if (replies.empty()) return std::nullopt;
    return common::write_json(replies);
  }
  auto reply = handle_message(state, message);
  if (!reply) return std::nullopt;
  return common::write_json(*reply);
}

int serve(ServerState& state, int in_fd, int out_fd, int err_fd) {
  LineReader reader(in_fd, kMaxLineBytes);
  const std::string too_long =
      common::write_json(rpc_error(nullptr, kRequestTooLargeCode, kRequestTooLargeMessage)) + "\n";
  std::string line;
  for (uint64_t number = 1;; ++number) {
    const LineReader::Status status = reader.next(line);
    if (status == LineReader::Status::End || status == LineReader::Status::Error) return 0;
    if (status == LineReader::Status::TooLong) {
      if (!write_all(out_fd, too_long)) return 0;
      continue;
    }
    // The session cannot go on in step with the client: say why, and end it as a failure.
    if (!common::is_valid_utf8(line)) {
      write_all(err_fd, fmt::format("kivomar-mcp: line {} of the input is not UTF-8 text; the session ends here\n", number));
      return kNotUtf8Status;
    }
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    std::optional<std::string> reply;
    try {
      reply = handle_line(state, line);
    } catch (const std::exception&) {
      // Nothing sensible can be answered; the next message is served normally.
      continue;
    }
    if (!reply) continue;
    reply->push_back('\n');
    // The descriptor is unbuffered: a complete write is the flush.
    if (!write_all(out_fd, *reply)) return 0;
  }
}

int serve_stdio() {
  // A client that closed our output must make the write fail, not end the process.
  ::signal(SIGPIPE, SIG_IGN);
  // The query tool waits for (and reaps) its own child processes, which an ignored SIGCHLD
  // inherited from the client would take away.
  ::signal(SIGCHLD, SIG_DFL);
  common::log::init();
  if (std::getenv("KIVOMAR_LOG") == nullptr) common::log::set_filter("warn");
  auto folders = server_folders();
  if (!folders) {
    std::string line = "kivomar-mcp: " + common::error_text(folders.error()) + "\n";
    write_all(STDERR_FILENO, line);
    return 1;
  }
  ServerState state = ServerState::from(*folders);
  return serve(state, STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
}

}  // namespace mcp
