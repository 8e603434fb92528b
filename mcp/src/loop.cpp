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

// The replies that answer a line whatever it held, made once, before the first line is read, so
// that saying the memory ran out takes none.
struct FixedReplies {
  std::string too_long = common::write_json(rpc_error(nullptr, kRequestTooLargeCode, kRequestTooLargeMessage));
  std::string too_many_values = common::write_json(rpc_error(nullptr, kRequestTooLargeCode, kTooManyValuesMessage));
  std::string out_of_memory = common::write_json(rpc_error(nullptr, kInternalErrorCode, kOutOfMemory));
};
const FixedReplies& fixed_replies() {
  static const FixedReplies replies;
  return replies;
}

// The reply that answers `message` with an error instead of handling it; none for a notification.
std::optional<std::string> error_reply(const Json& message, int code, std::string_view text) {
  try {
    auto to = addressee(message);
    if (!to) return std::nullopt;
    if (to->refusal) return common::write_json(rpc_error(nullptr, kInvalidRequestCode, *to->refusal));
    return common::write_json_exact(rpc_error(to->id, code, text));
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // Not even the id could be copied.
    return common::write_json(rpc_error(nullptr, code, text));
  }
}

// A message's reply as text, none for a notification: the handler's reply, or with `refusal` the
// error that refuses the message unhandled. Whatever the message needs that the memory cannot give
// (a tool's result, the text of a large reply) ends in an error reply to the same id, or, where not
// even that can be made, in `out_of_memory` set and no text: never in the end of the process. The
// session goes on with the next message. Throws nothing.
std::optional<std::string> reply_to(ServerState& state, const Json& message, const MessageHandler& handler,
                                    std::optional<std::string_view> refusal, bool& out_of_memory) {
  out_of_memory = false;
  try {
    if (refusal) return error_reply(message, kBatchTooLargeCode, *refusal);
    try {
      common::JsonTree reply;
      {
        auto handled = handler(state, message);
        if (!handled) return std::nullopt;
        reply.value = std::move(*handled);
      }
      return common::write_json_exact(reply.value);
    } catch (const std::bad_alloc&) {
      return error_reply(message, kInternalErrorCode, kOutOfMemory);
    } catch (const std::exception&) {
      return error_reply(message, kInternalErrorCode, kInternalError);
    }
  } catch (const std::exception&) {
    out_of_memory = true;
    return std::nullopt;
  }
}

// Answers one line through `emit`; false when writing failed. Once a batch's reply has begun,
// nothing here throws, so a batch line always ends whole.
bool answer_line(ServerState& state, std::string_view line, const MessageHandler& handler, const Emit& emit) {
  if (common::trim_whitespace(line).empty()) return true;
  const FixedReplies& fixed = fixed_replies();
  // The request's tree is bounded as it is read, and taken apart without allocating.
  common::JsonTree message;
  try {
    auto parsed = common::parse_json(line, common::ReadOptions{.keep_big_integers = true, .max_values = kMaxRequestValues});
    if (!parsed) return emit(common::exceeds_value_bound(parsed.error()) ? fixed.too_many_values : kParseError);
    message.value = std::move(*parsed);
  } catch (const std::bad_alloc&) {
    return emit(fixed.out_of_memory);
  }
  bool out_of_memory = false;
  if (!message.value.is_array()) {
    auto reply = reply_to(state, message.value, handler, std::nullopt, out_of_memory);
    if (out_of_memory) return emit(fixed.out_of_memory);
    return !reply || emit(*reply);
  }
  if (message.value.empty()) return emit(common::write_json(rpc_error(nullptr, kInvalidRequestCode, kEmptyBatch)));
  size_t handled = 0, reply_bytes = 0;
  bool opened = false;
  for (const Json& member : message.value) {
    std::optional<std::string_view> refusal;
    if (handled >= kMaxBatchMessages)
      refusal = kBatchTooLong;
    else if (reply_bytes >= kMaxBatchReplyBytes)
      refusal = kBatchReplyTooLarge;
    else
      ++handled;
    const auto reply = reply_to(state, member, handler, refusal, out_of_memory);
    if (!reply && !out_of_memory) continue;
    const std::string_view text = reply ? std::string_view(*reply) : std::string_view(fixed.out_of_memory);
    reply_bytes += text.size();
    if (!emit(opened ? "," : "[") || !emit(text)) return false;
    opened = true;
  }
  return !opened || emit("]");
}

// The loop's output: pieces are gathered and written a few KiB at a time, in a buffer made once,
// so writing allocates nothing; a piece larger than the buffer is written as it stands.
class Output {
 public:
  explicit Output(int fd) : fd_(fd) { buffer_.reserve(kChunk); }
  bool put(std::string_view piece) {
    if (buffer_.size() + piece.size() <= kChunk) {
      buffer_ += piece;
      return true;
    }
    if (!flush()) return false;
    if (piece.size() >= kChunk) return common::write_all(fd_, piece);
    buffer_ += piece;
    return true;
  }
  bool flush() {
    // The descriptor is unbuffered: a complete write is the flush.
    const bool ok = common::write_all(fd_, buffer_);
    buffer_.clear();
    return ok;
  }
  void drop() { buffer_.clear(); }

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
  const FixedReplies& fixed = fixed_replies();
  Output out(out_fd);
  auto answer_alone = [&](std::string_view reply) { return out.put(reply) && out.put("\n") && out.flush(); };
  std::string_view line;
  for (uint64_t number = 1;; ++number) {
    bool written = true;
    switch (reader.next(line)) {
      case common::LineReader::Status::End:
      case common::LineReader::Status::Error: return 0;
      case common::LineReader::Status::TooLong: written = answer_alone(fixed.too_long); break;
      case common::LineReader::Status::NoMemory: written = answer_alone(fixed.out_of_memory); break;
      case common::LineReader::Status::Line:
        // The session cannot go on in step with the client: say why, and end it as a failure.
        if (!common::is_valid_utf8(line)) {
          common::write_all(err_fd, fmt::format("kivomar-mcp: line {} of the input is not UTF-8 text; the session ends here\n",
                                                number));
          return kNotUtf8Status;
        }
        try {
          bool replied = false;
          written = answer_line(state, line, handle_message, [&](std::string_view piece) {
            replied = true;
            return out.put(piece);
          });
          if (written && replied) written = out.put("\n") && out.flush();
        } catch (const std::bad_alloc&) {
          // Only before a reply has begun (a batch's framing, for one): what is left goes, and the
          // error says why.
          out.drop();
          written = answer_alone(fixed.out_of_memory);
        }
        break;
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
