// The message loop and the JSON-RPC 2.0 method layer of `kivomar-mcp`.
//
// An AI client starts the program and writes one JSON-RPC message per line on its standard input;
// the server answers each request with one line on its standard output, flushed at once. A line
// that is not JSON gets the fixed parse-error reply; a line longer than 16 MiB is not read whole
// and gets an invalid-request error; an array is a batch whose replies come back as one array
// line; notifications, non-object messages and blank lines get nothing. The loop ends at end of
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
// The reply to one message, or none (notifications, non-objects, messages without id).
std::optional<common::Json> handle_message(ServerState& state, const common::Json& message);

// One line as read (line feed and a carriage return before it already removed): the reply text
// to write (without line feed), or none.
std::optional<std::string> handle_line(ServerState& state, std::string_view line);

// The longest request line read (without its line feed), and the error that answers a longer one.
inline constexpr size_t kMaxLineBytes = 16 << 20;
inline constexpr int kRequestTooLargeCode = -32600;
inline constexpr std::string_view kRequestTooLargeMessage = "request line longer than 16777216 bytes";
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
