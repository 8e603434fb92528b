// The message loop: line framing on the standard streams, batches, and the program's start-up.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/log.h"
#include "common/text.h"
#include "mcp/server.h"

namespace mcp {

using common::Json;

namespace {

const char* const kParseError = R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})";

// Reads lines of any length from a descriptor, repeating reads the system interrupts.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  enum class Status { Line, End, Error };

  // The next line with its line feed (when it had one).
  Status next(std::string& line) {
    line.clear();
    while (true) {
      size_t nl = buffer_.find('\n', start_);
      if (nl != std::string::npos) {
        line.assign(buffer_, start_, nl + 1 - start_);
        start_ = nl + 1;
        return Status::Line;
      }
      if (eof_) {
        if (start_ == buffer_.size()) return Status::End;
        line.assign(buffer_, start_, std::string::npos);
        start_ = buffer_.size();
        return Status::Line;
      }
      if (start_ > 0) {
        buffer_.erase(0, start_);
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
  std::string buffer_;
  size_t start_ = 0;
  bool eof_ = false;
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

void serve(ServerState& state, int in_fd, int out_fd) {
  LineReader reader(in_fd);
  std::string line;
  while (reader.next(line) == LineReader::Status::Line) {
    if (!common::is_valid_utf8(line)) return;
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
    if (!write_all(out_fd, *reply)) return;
  }
}

int serve_stdio() {
  // A client that closed our output must make the write fail, not end the process.
  ::signal(SIGPIPE, SIG_IGN);
  common::log::init();
  if (std::getenv("KIVOMAR_LOG") == nullptr) common::log::set_filter("warn");
  auto folders = server_folders();
  if (!folders) {
    std::string line = "kivomar-mcp: " + common::error_text(folders.error()) + "\n";
    write_all(STDERR_FILENO, line);
    return 1;
  }
  {
    ServerState state = ServerState::from(*folders);
    serve(state, STDIN_FILENO, STDOUT_FILENO);
  }
  return 0;
}

}  // namespace mcp
