// The message loop and the JSON-RPC 2.0 method layer of `kivomar-mcp`.
//
// An AI client starts the program and writes one JSON-RPC message per line on its standard input;
// the server answers each request with one line on its standard output, flushed at once. A line
// that is not JSON gets the fixed parse-error reply; a line longer than 16 MiB is not read whole
// and a line of more than 100,000 JSON values is not built, each getting an invalid-request error;
// an array is a batch whose replies come back as one array line (bounded: see kMaxBatchMessages);
// notifications and blank lines get nothing, a message that is not a request object an
// invalid-request error. Ids come back exactly as they were sent (integers beyond 64 bits
// included); an id that is an object or an array is refused. A line or a request that needs more
// memory than there is gets one internal-error reply, and the session goes on. The loop ends at end of
// input, on a read error and when a reply cannot be written (exit status 0), and on a line that is
// not UTF-8, after which the client and the server no longer agree on the session: that ends it
// with a line on standard error saying so and exit status 1.
//
// Six methods: "ping", "initialize", "tools/list", "tools/call", "prompts/list", "prompts/get".
// Everything that goes wrong inside a tool is a tool result with "isError" true; only malformed
// messages, unknown methods and unknown prompts are JSON-RPC errors.
//
// Single-threaded: one message at a time, in the order received.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "mcp/state.h"

namespace mcp {

inline constexpr std::string_view kProtocolVersion = "2025-06-18";
inline constexpr std::string_view kServerVersion = "1.0.103";

// The fixed text "initialize" gives the AI about the data and the rules.
extern const std::string_view kInstructions;

// {"error": {"code", "message"}, "id", "jsonrpc": "2.0"}
common::Json rpc_error(const common::Json& id, int code, std::string_view message);
// The "result" of "initialize" for the request's params.
common::Json initialize_result(const common::Json& params);

// Invalid Request (-32600), with id null where no usable id could be read: a message that is not
// an object, an id that is an object or an array, an empty batch; with the message's id for an
// object without a method string.
inline constexpr int kInvalidRequestCode = -32600;
inline constexpr std::string_view kNotARequest = "not a request";
inline constexpr std::string_view kBadId = "id must be a string, a number or null";
inline constexpr std::string_view kEmptyBatch = "empty batch";
// Internal error (-32603): a reply that could not be made (the memory it needed was not there).
inline constexpr int kInternalErrorCode = -32603;
inline constexpr std::string_view kOutOfMemory = "out of memory: the request needed more memory than there is";
inline constexpr std::string_view kInternalError = "internal error";

// Whom a reply to a message goes to: its id (null when none could be read), and the refusal of a
// message that is not a request. None for a message that gets no reply (a notification: no id or
// a null one; an empty object).
struct Addressee {
  common::Json id;
  std::optional<std::string_view> refusal;
};
std::optional<Addressee> addressee(const common::Json& message);

// The reply to one message, or none (notifications, messages without id, an empty object).
std::optional<common::Json> handle_message(ServerState& state, const common::Json& message);

// One line as read (without its line ending): the reply text to write (without line feed), or
// none. A batch's replies come as one array; integer ids beyond 64 bits come back as they were.
// Each message goes to `handler` (tests give one that fails as they need).
using MessageHandler = std::function<std::optional<common::Json>(ServerState&, const common::Json&)>;
std::optional<std::string> handle_line(ServerState& state, std::string_view line,
                                       const MessageHandler& handler = handle_message);

// The longest request line read (without its line ending), and the error that answers a longer one.
inline constexpr size_t kMaxLineBytes = 16 << 20;
inline constexpr int kRequestTooLargeCode = -32600;
inline constexpr std::string_view kRequestTooLargeMessage = "request line longer than 16777216 bytes";
// The most JSON values a line may hold (a batch of 256 requests of a few hundred values each fits),
// and the error that answers one with more, whose tree is never built.
inline constexpr size_t kMaxRequestValues = 100'000;
inline constexpr std::string_view kTooManyValuesMessage = "request holds more than 100000 JSON values";
// A batch is bounded: its first kMaxBatchMessages messages are handled while their replies stay
// within kMaxBatchReplyBytes; every request after that is answered with an error (-32000) and not
// run. The replies are written as they are made, so memory does not grow with the batch.
inline constexpr size_t kMaxBatchMessages = 256;
inline constexpr size_t kMaxBatchReplyBytes = 16 << 20;
inline constexpr int kBatchTooLargeCode = -32000;
inline constexpr std::string_view kBatchTooLong = "not handled: a batch is handled up to its 256th message";
inline constexpr std::string_view kBatchReplyTooLarge = "not handled: the batch's replies reached 16777216 bytes";
// The exit status after a line that is not UTF-8.
inline constexpr int kNotUtf8Status = 1;

// Serves the messages read from `in_fd` and writes the replies to `out_fd` until the loop ends;
// the reason of a failed end goes to `err_fd`. Returns the exit status.
int serve(ServerState& state, int in_fd, int out_fd, int err_fd);

// The program: ignores the broken-pipe signal, sets up logging (warnings and errors unless
// KIVOMAR_LOG says otherwise), computes the folders and serves standard input and output.
// Returns the exit status: 0 when the loop ended at end of input or at a failed write, 1 after a
// start-up failure or a line that is not UTF-8.
int serve_stdio();

}  // namespace mcp
