// The MCP server's input stream: JSON-RPC lines through the message loop. Every reply is one
// line of compact JSON (an object, or a non-empty array for a batch), given in order and only for
// lines that carry a request; the loop stops at the first line that is not UTF-8. The server's
// data folder grants nothing, so tool calls end in their refusal without touching any database.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/text.h"
#include "mcp/server.h"
#include "support/fuzz_support.h"

namespace {

mcp::ServerState make_state() {
  const auto root = fuzzsupport::scratch_dir() / "mcp-framing";
  std::filesystem::create_directories(root / "data");
  std::filesystem::create_directories(root / "share");
  mcp::ServerState state;
  state.config_dir = root / "data";
  state.data_dir = root / "data";
  state.own_dir = root / "bin";
  state.resources_dir = root / "share";
  state.ipadic_candidates = std::vector<std::filesystem::path>{};
  return state;
}

void check_reply_object(const common::Json& reply, std::string_view line) {
  FUZZ_CHECK(reply.is_object(), "reply member is not an object: {}", line);
  auto jsonrpc = reply.find("jsonrpc");
  FUZZ_CHECK(jsonrpc != reply.end() && *jsonrpc == "2.0", "reply without jsonrpc 2.0: {}", line);
  FUZZ_CHECK(reply.contains("id"), "reply without id: {}", line);
  FUZZ_CHECK(reply.contains("result") != reply.contains("error"), "reply needs exactly one of result and error: {}",
             line);
  if (auto error = reply.find("error"); error != reply.end()) {
    FUZZ_CHECK(error->is_object() && error->contains("code") && (*error)["code"].is_number_integer() &&
                   error->contains("message") && (*error)["message"].is_string(),
               "malformed error member: {}", line);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static mcp::ServerState loop_state = make_state();
  static mcp::ServerState line_state = make_state();
  const std::string_view input = fuzzsupport::as_text(data, size);

  // The replies the loop must write, line by line.
  std::vector<std::string> expected;
  size_t start = 0;
  while (start < input.size()) {
    size_t nl = input.find('\n', start);
    std::string_view line = input.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    start = nl == std::string_view::npos ? input.size() : nl + 1;
    if (!common::is_valid_utf8(line)) break;
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (auto reply = mcp::handle_line(line_state, line)) expected.push_back(std::move(*reply));
  }

  int in = fuzzsupport::memfd_with(input);
  int out = fuzzsupport::memfd_with("");
  int err = fuzzsupport::memfd_with("");
  mcp::serve(loop_state, in, out, err);
  const std::string written = fuzzsupport::read_all(out);
  ::close(in);
  ::close(out);
  ::close(err);

  std::vector<std::string_view> lines;
  for (size_t s = 0; s < written.size();) {
    size_t nl = written.find('\n', s);
    FUZZ_CHECK(nl != std::string::npos, "reply without line feed");
    lines.push_back(std::string_view(written).substr(s, nl - s));
    s = nl + 1;
  }
  FUZZ_CHECK(lines.size() == expected.size(), "{} replies, expected {}", lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    FUZZ_CHECK(lines[i] == expected[i], "reply {} is {}, expected {}", i, lines[i], expected[i]);
    auto value = common::parse_json(lines[i], common::ReadOptions{.reject_duplicates = true, .keep_big_integers = true});
    FUZZ_CHECK(value.has_value(), "reply {} is not JSON: {}", i, lines[i]);
    FUZZ_CHECK(common::write_json_exact(*value) == lines[i], "reply {} is not compact: {}", i, lines[i]);
    if (value->is_array()) {
      FUZZ_CHECK(!value->empty(), "empty batch reply");
      for (const auto& member : *value) check_reply_object(member, lines[i]);
    } else {
      check_reply_object(*value, lines[i]);
    }
  }
  return 0;
}
