// The message loop: line framing on the standard streams, batches, and the program's start-up.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include <fmt/format.h>

#include "common/lines.h"
#include "common/log.h"
#include "common/text.h"
#include "mcp/server.h"

namespace mcp {

using common::Json;

namespace {

const char* const kParseError = R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})";

// Writes the pieces of replies, a few KiB at a time: a batch's replies go out as they are made.
using Emit = std::function<bool(std::string_view piece)>;

// The reply that answers `message` with an error instead of handling it; none for a notification.
std::optional<std::string> error_reply(const Json& message, int code, std::string_view text) {
  try {
    auto to = addressee(message);
    if (!to) return std::nullopt;
    if (to->refusal) return common::write_json(rpc_error(nullptr, kInvalidRequestCode, *to->refusal));
    return common::write_json_exact(rpc_error(to->id, code, text));
  } catch (const std::exception&) {
    // Not even the id could be copied.
    return common::write_json(rpc_error(nullptr, code, text));
  }
}

// The reply to one message. Whatever the message needs that the memory cannot give (a tool's
// result, the text of a large reply) ends in an error reply to the same id, not in the end of the
// process: the session goes on with the next message.
std::optional<std::string> reply_to(ServerState& state, const Json& message, const MessageHandler& handler) {
  try {
    auto reply = handler(state, message);
    if (!reply) return std::nullopt;
    return common::write_json_exact(*reply);
  } catch (const std::bad_alloc&) {
    return error_reply(message, kInternalErrorCode, kOutOfMemory);
  } catch (const std::exception&) {
    return error_reply(message, kInternalErrorCode, kInternalError);
  }
}

// Answers one line through `emit`; false when writing failed.
bool answer_line(ServerState& state, std::string_view line, const MessageHandler& handler, const Emit& emit) {
  if (common::trim_whitespace(line).empty()) return true;
  Json message;
  try {
    auto parsed = common::parse_json(line, common::ReadOptions{.keep_big_integers = true});
    if (!parsed) return emit(kParseError);
    message = std::move(*parsed);
  } catch (const std::bad_alloc&) {
    return emit(common::write_json(rpc_error(nullptr, kInternalErrorCode, kOutOfMemory)));
  }
  if (!message.is_array()) {
    auto reply = reply_to(state, message, handler);
    return !reply || emit(*reply);
  }
  if (message.empty()) return emit(common::write_json(rpc_error(nullptr, kInvalidRequestCode, kEmptyBatch)));
  size_t handled = 0, reply_bytes = 0;
  bool opened = false;
  for (const Json& member : message) {
    std::optional<std::string> reply;
    if (handled < kMaxBatchMessages && reply_bytes < kMaxBatchReplyBytes) {
      ++handled;
      reply = reply_to(state, member, handler);
    } else {
      reply = error_reply(member, kBatchTooLargeCode,
                          handled >= kMaxBatchMessages ? kBatchTooLong : kBatchReplyTooLarge);
    }
    if (!reply) continue;
    reply_bytes += reply->size();
    if (!emit(opened ? "," : "[") || !emit(*reply)) return false;
    opened = true;
  }
  return !opened || emit("]");
}

// The loop's output: pieces are gathered and written a few KiB at a time.
class Output {
 public:
  explicit Output(int fd) : fd_(fd) {}
  bool put(std::string_view piece) {
    buffer_ += piece;
    return buffer_.size() < kChunk || flush();
  }
  bool flush() {
    // The descriptor is unbuffered: a complete write is the flush.
    const bool ok = common::write_all(fd_, buffer_);
    buffer_.clear();
    return ok;
  }
  void drop() { std::string().swap(buffer_); }

 private:
  static constexpr size_t kChunk = 64 << 10;
  int fd_;
  std::string buffer_;
};

}  // namespace

std::optional<std::string> handle_line(ServerState& state, std::string_view line, const MessageHandler& handler) {
  std::string text;
  answer_line(state, line, handler, [&](std::string_view piece) {
    text += piece;
    return true;
  });
  if (text.empty()) return std::nullopt;
  return text;
}

int serve(ServerState& state, int in_fd, int out_fd, int err_fd) {
  common::LineReader reader(in_fd, kMaxLineBytes);
  const std::string too_long =
      common::write_json(rpc_error(nullptr, kRequestTooLargeCode, kRequestTooLargeMessage)) + "\n";
  const std::string out_of_memory = common::write_json(rpc_error(nullptr, kInternalErrorCode, kOutOfMemory)) + "\n";
  Output out(out_fd);
  std::string line;
  for (uint64_t number = 1;; ++number) {
    bool written = true;
    try {
      const common::LineReader::Status status = reader.next(line);
      if (status == common::LineReader::Status::End || status == common::LineReader::Status::Error) return 0;
      if (status == common::LineReader::Status::TooLong) {
        if (!common::write_all(out_fd, too_long)) return 0;
        continue;
      }
      // The session cannot go on in step with the client: say why, and end it as a failure.
      if (!common::is_valid_utf8(line)) {
        common::write_all(err_fd, fmt::format("kivomar-mcp: line {} of the input is not UTF-8 text; the session ends here\n",
                                              number));
        return kNotUtf8Status;
      }
      bool replied = false;
      written = answer_line(state, line, handle_message, [&](std::string_view piece) {
        replied = true;
        return out.put(piece);
      });
      if (written && replied) written = out.put("\n") && out.flush();
    } catch (const std::bad_alloc&) {
      // Not even the line or the replies' text could be held: what is left of them goes, and the
      // error says why.
      out.drop();
      written = common::write_all(out_fd, out_of_memory);
    }
    if (!written) return 0;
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
    common::write_all(STDERR_FILENO, line);
    return 1;
  }
  ServerState state = ServerState::from(*folders);
  return serve(state, STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
}

}  // namespace mcp
