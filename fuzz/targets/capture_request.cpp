// The capture helper's input: request lines through the request loop. Every non-blank request
// line gets exactly one reply line, in order, that is a JSON object of the reply's shape; a line
// that is not UTF-8 gets a bad-request reply like any other. The readers are stand-ins that answer
// from the point.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "capture/protocol.h"
#include "common/json.h"
#include "common/text.h"
#include "support/fuzz_support.h"

namespace {

// The answers must depend on nothing but the point, because the same readers serve twice: once to
// compute the expected replies and once inside the loop.
capture::Readers stand_in_readers() {
  capture::Readers readers;
  readers.word_at_point = [](int32_t x, int32_t y) -> capture::ReadOutcome {
    // The low two bits of x XOR y choose the outcome: 100 and 200 give 0, a hit, while 5 and 6
    // give 3, a failure. The unsigned casts keep this well defined for negative coordinates.
    switch ((static_cast<uint32_t>(x) ^ static_cast<uint32_t>(y)) & 3u) {
      case 0: return capture::Hit{fmt::format("ax {} {}", x, y), 1, "accessibility", capture::Rect{double(x), double(y), 10, 2}};
      case 1: return std::optional<capture::Hit>{};
      case 2: return capture::Hit{"選択", 0, "selection", std::nullopt};
      default: return common::fail(fmt::format("no element at {},{}", x, y));
    }
  };
  readers.ocr_at_point = [](int32_t x, int32_t) -> capture::ReadOutcome {
    // Even x finds text and odd x finds nothing. The rectangle mixes very large and very small
    // numbers, so the reply writer has to format both.
    if (x % 2 == 0) return capture::Hit{"ocr line", 0, "ocr", capture::Rect{0.5, -1e300, 1e-7, 3}};
    return std::optional<capture::Hit>{};
  };
  // Now and then the application's own window, which is read through accessibility alone.
  readers.own_window_at = [](int32_t x, int32_t y) { return (static_cast<uint32_t>(x) & 7u) == 5u && y > 0; };
  return readers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzzsupport::as_text(data, size);
  capture::Readers readers = stand_in_readers();

  // The replies the loop must give, computed line by line.
  std::vector<std::string> expected;
  size_t start = 0;
  // Splits the input again independently of the loop under test; if its line rules change, these
  // must change with them. A last line without a line feed still counts as a request.
  while (start < input.size()) {
    size_t nl = input.find('\n', start);
    std::string_view line = input.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    start = nl == std::string_view::npos ? input.size() : nl + 1;
    // The carriage return is part of the ending only when a line feed follows, so one at the very
    // end of the input is left on the line.
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Checked before trimming and before the blank test, so a badly encoded line gets its reply
    // and does not reach the parser.
    if (!common::is_valid_utf8(line)) {
      expected.push_back(capture::write_reply(capture::bad_request_reply(common::Error::msg("the line is not UTF-8 text"))));
      continue;
    }
    std::string_view trimmed = common::trim_whitespace(line);
    if (trimmed.empty()) continue;
    auto request = capture::parse_request(trimmed);
    // The failure case must come first, as the later cases read the parsed request.
    capture::Reply reply = !request         ? capture::bad_request_reply(request.error())
                           : request->ping ? capture::ready_reply()
                                           : capture::capture_text_at(*request, readers);
    if (!request) {
      FUZZ_CHECK(reply.error && reply.error->starts_with("bad request: "), "bad request reply without its prefix");
    }
    expected.push_back(capture::write_reply(reply));
  }

  int in = fuzzsupport::memfd_with(input);
  int out = fuzzsupport::memfd_with("");
  // Runs the real loop over the whole input, through descriptors as in normal use.
  const int status = capture::run_capture_loop(in, out, readers);
  const std::string written = fuzzsupport::read_all(out);
  ::close(in);
  ::close(out);
  FUZZ_CHECK(status == 0, "loop status {}", status);

  // These views point into written, which must stay unchanged while they are used.
  std::vector<std::string_view> lines;
  for (size_t s = 0; s < written.size();) {
    size_t nl = written.find('\n', s);
    // Every reply has to end in a line feed, the last one included.
    FUZZ_CHECK(nl != std::string::npos, "reply without line feed");
    lines.push_back(std::string_view(written).substr(s, nl - s));
    s = nl + 1;
  }
  // Comparing the counts first keeps the index below within both lists.
  FUZZ_CHECK(lines.size() == expected.size(), "{} replies for {} requests", lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    FUZZ_CHECK(lines[i] == expected[i], "reply {} is {}, expected {}", i, lines[i], expected[i]);
    // Equality alone would miss a fault shared by both sides, since the expected text comes from
    // the same writer; parsing the reply checks its form separately.
    auto value = common::parse_json_strict(lines[i]);
    FUZZ_CHECK(value && value->is_object(), "reply {} is not a JSON object: {}", i, lines[i]);
    auto ok = value->find("ok");
    FUZZ_CHECK(ok != value->end() && ok->is_boolean(), "reply {} has no boolean ok", i);
    if (ok->get<bool>()) {
      // A success is either a text with its cursor offset or the ready answer to a ping, and
      // carries no error.
      FUZZ_CHECK(((value->contains("text") && value->contains("cursorOffset")) || value->contains("ready")) &&
                     !value->contains("error"),
                 "success reply of the wrong shape: {}", lines[i]);
    } else {
      FUZZ_CHECK(value->contains("error") && !value->contains("text"), "failure reply of the wrong shape: {}", lines[i]);
    }
  }
  return 0;
}
