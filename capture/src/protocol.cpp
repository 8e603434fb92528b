/*
 * Reads JSON requests line by line from one descriptor and answers them in order with JSON lines
 * on another. run_capture_loop takes a line through parse_request, capture_text_at and
 * write_reply_line before it reads the next, so one request is in work at a time. capture_text_at
 * tries word_at_point, then ocr_at_point, and collects a note from each that finds nothing, for
 * the reply to a miss. Malformed input becomes an error reply and the loop goes on. watch_reader
 * works beside the loop on its own thread and tells when the other end of the output has closed.
 */
#include "capture/protocol.h"

#include <poll.h>
#include <pthread.h>

#include <cerrno>
#include <climits>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "common/json.h"
#include "common/lines.h"
#include "common/text.h"

namespace capture {

using common::Error;
using common::Json;
using common::Result;

namespace {

// The field's name is added as context around the message, so the reply can tell which value was
// refused.
std::unexpected<Error> field_error(std::string_view field, std::string message) {
  return std::unexpected(Error::msg(std::move(message)).context(fmt::format("field `{}`", field)));
}

Result<int32_t> read_coordinate(std::string_view field, const Json& v) {
  // Unsigned comes first because is_number_integer is true for unsigned values too, and reading a
  // huge one as int64_t would wrap. 2147483647 passes and 2147483648 is refused by range; 5.0 is a
  // float and is refused by type, not rounded.
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    if (u <= uint64_t(INT32_MAX)) return int32_t(u);
    return field_error(field, fmt::format("invalid value: integer `{}`, expected i32", u));
  }
  if (v.is_number_integer()) {
    int64_t i = v.get<int64_t>();
    if (i >= INT32_MIN && i <= INT32_MAX) return int32_t(i);
    return field_error(field, fmt::format("invalid value: integer `{}`, expected i32", i));
  }
  return field_error(field, fmt::format("invalid type: {}, expected i32", common::json_kind(v)));
}

Result<std::optional<int64_t>> read_hide(const Json& v) {
  // Null is a value here, not an error: in the array form it holds the place of hide when ocrOnly
  // follows, as in [10, 20, null, true].
  if (v.is_null()) return std::nullopt;
  if (v.is_number_unsigned()) {
    uint64_t u = v.get<uint64_t>();
    if (u <= uint64_t(INT64_MAX)) return int64_t(u);
    return field_error("hide", fmt::format("invalid value: integer `{}`, expected i64", u));
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  return field_error("hide", fmt::format("invalid type: {}, expected i64 or null", common::json_kind(v)));
}

Result<bool> read_ocr_only(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  return field_error("ocrOnly", fmt::format("invalid type: {}, expected a boolean", common::json_kind(v)));
}

Result<Request> request_from_object(const Json& object) {
  Request r;
  // A true ping ends the reading at once, so x and y may be absent and the other fields go
  // unchecked. With ping false the object is an ordinary request and needs both coordinates.
  if (auto ping = object.find("ping"); ping != object.end()) {
    if (!ping->is_boolean())
      return field_error("ping", fmt::format("invalid type: {}, expected a boolean", common::json_kind(*ping)));
    if (ping->get<bool>()) {
      r.ping = true;
      return r;
    }
  }
  // Both fields are looked up before either value is read, so {"x": "a"} is reported as missing
  // `y`, not as a bad x.
  auto x = object.find("x");
  if (x == object.end()) return common::fail("missing field `x`");
  auto y = object.find("y");
  if (y == object.end()) return common::fail("missing field `y`");
  r.x = KV_TRY(read_coordinate("x", *x));
  r.y = KV_TRY(read_coordinate("y", *y));
  if (auto hide = object.find("hide"); hide != object.end()) r.hide = KV_TRY(read_hide(*hide));
  if (auto ocr = object.find("ocrOnly"); ocr != object.end()) r.ocr_only = KV_TRY(read_ocr_only(*ocr));
  return r;
}

// The array form goes by position: x, y, hide, ocrOnly. It has no place for a ping.
Result<Request> request_from_array(const Json& array) {
  const size_t n = array.size();
  if (n < 2 || n > 4)
    return common::fail(fmt::format("invalid length {}, expected an array of 2 to 4 elements", n));
  Request r;
  r.x = KV_TRY(read_coordinate("x", array[0]));
  r.y = KV_TRY(read_coordinate("y", array[1]));
  if (n > 2) r.hide = KV_TRY(read_hide(array[2]));
  if (n > 3) r.ocr_only = KV_TRY(read_ocr_only(array[3]));
  return r;
}

// One reader's outcome at the request's point; what it throws is its error.
ReadOutcome read_at(const std::function<ReadOutcome(int32_t, int32_t)>& reader, const Request& request) {
  // An empty std::function throws std::bad_function_call when called, so a reader that was not set
  // also ends as an error note and not as the end of the loop.
  try {
    return reader(request.x, request.y);
  } catch (const std::exception& e) {
    return common::fail(e.what());
  } catch (...) {
    return common::fail("unknown exception");
  }
}

}  // namespace

Result<Request> parse_request(std::string_view line) {
  Json value = KV_TRY(common::parse_json_strict(line));
  if (value.is_object()) return request_from_object(value);
  if (value.is_array()) return request_from_array(value);
  return common::fail(
      fmt::format("invalid type: {}, expected a request object or array", common::json_kind(value)));
}

// Only `ok` is written in every reply; the other keys appear when their value is set, in the order
// of the lines below.
std::string write_reply(const Reply& reply) {
  common::OrderedJson j = common::OrderedJson::object();
  j["ok"] = reply.ok;
  if (reply.text) j["text"] = *reply.text;
  if (reply.cursor_offset) j["cursorOffset"] = *reply.cursor_offset;
  if (reply.source) j["source"] = *reply.source;
  if (reply.line_rect) {
    const Rect& r = *reply.line_rect;
    j["lineRect"] = common::OrderedJson::array({r.x, r.y, r.w, r.h});
  }
  if (reply.error) j["error"] = *reply.error;
  if (reply.reason) j["reason"] = *reply.reason;
  if (reply.ready) j["ready"] = *reply.ready;
  return common::write_json(j);
}

Reply hit_reply(const Hit& hit) {
  Reply r;
  r.ok = true;
  r.text = hit.text;
  r.cursor_offset = hit.cursor_offset;
  r.source = hit.source;
  r.line_rect = hit.rect;
  return r;
}

Reply miss_reply(const Miss& miss) {
  Reply r;
  r.error = miss.detail;
  r.reason = miss.reason;
  return r;
}

Reply bad_request_reply(const Error& error) {
  Reply r;
  r.error = "bad request: " + common::error_text(error);
  return r;
}

Reply ready_reply() {
  Reply r;
  r.ok = true;
  r.ready = true;
  return r;
}

bool write_reply_line(int fd, const Reply& reply) {
  // The whole line in one buffer, so that it goes out in one write.
  std::string out;
  out.reserve(128);
  out = write_reply(reply);
  out.push_back('\n');
  return common::write_all(fd, out);
}

// Two failed readers give, for example, "ax: no text at cursor | ocr: no text near cursor".
std::string join_notes(const std::vector<std::string>& notes) {
  std::string out;
  for (size_t i = 0; i < notes.size(); ++i) {
    if (i) out += " | ";
    out += notes[i];
  }
  return out;
}

Reply capture_text_at(const Request& request, Readers& readers) {
  std::vector<std::string> notes;
  const bool own = readers.own_window_at && readers.own_window_at(request.x, request.y);
  // Over an own window word_at_point is tried even when the request asks for OCR only, since the
  // OCR step is then skipped and nothing else could answer.
  if (!request.ocr_only || own) {
    ReadOutcome ax = read_at(readers.word_at_point, request);
    // An outcome is an error, a success without a hit, or a hit. Only a hit ends the search; the
    // other two leave different notes.
    if (ax && *ax) return hit_reply(**ax);
    notes.push_back(ax ? std::string("ax: no text at cursor") : "ax: " + common::error_text(ax.error()));
  }
  if (own) {
    notes.emplace_back(kOwnWindowNote);
    return miss_reply(Miss{std::string(kReasonNoText), join_notes(notes)});
  }
  ReadOutcome ocr = read_at(readers.ocr_at_point, request);
  if (ocr && *ocr) return hit_reply(**ocr);
  notes.push_back(ocr ? std::string("ocr: no text near cursor") : "ocr: " + common::error_text(ocr.error()));
  // The match is on the outermost message alone, so code that passes kRecognitionUnavailable up
  // must not wrap it in context, or the reply would give kReasonNoText. Other OCR errors do get
  // that reason, with their cause in the notes.
  const bool unavailable = !ocr && ocr.error().outer_message() == kRecognitionUnavailable;
  return miss_reply(Miss{std::string(unavailable ? kReasonOcrUnavailable : kReasonNoText), join_notes(notes)});
}

int run_capture_loop(int in_fd, int out_fd, Readers& readers) {
  common::LineReader reader(in_fd, kMaxLineBytes);
  std::string_view line;
  while (true) {
    Reply reply;
    switch (reader.next(line)) {
      case common::LineReader::Status::End:
      // The end of the input, a read error and a failed write below all end the loop with the same
      // 0.
      case common::LineReader::Status::Error: return 0;
      case common::LineReader::Status::TooLong:
        reply = bad_request_reply(Error::msg(fmt::format("line longer than {} bytes", kMaxLineBytes)));
        break;
      case common::LineReader::Status::NoMemory:
        reply = bad_request_reply(Error::msg("the line could not be held in memory"));
        break;
      case common::LineReader::Status::Line: {
        // Every line that is not blank gets its reply, a line that is not UTF-8 text too: the
        // client matches replies to requests by their order.
        if (!common::is_valid_utf8(line)) {
          reply = bad_request_reply(Error::msg("the line is not UTF-8 text"));
          break;
        }
        std::string_view trimmed = common::trim_whitespace(line);
        // This continues the outer while loop and so passes over the write: a blank line gets no
        // reply.
        if (trimmed.empty()) continue;
        if (auto request = parse_request(trimmed)) {
          // Runs before the readers start, and neither for pings nor for lines that fail to parse.
          if (!request->ping && readers.on_request) readers.on_request();
          reply = request->ping ? ready_reply() : capture_text_at(*request, readers);
        } else {
          reply = bad_request_reply(request.error());
        }
        break;
      }
    }
    if (!write_reply_line(out_fd, reply)) return 0;
  }
}

// Returns whether the watching thread was started. `gone` runs at most once, on that detached
// thread, so whatever it refers to must outlive the caller's scope and bear use beside the capture
// loop.
bool watch_reader(int out_fd, std::function<void()> gone) {
  try {
    std::thread([out_fd, gone = std::move(gone)] {
      ::pthread_setname_np(::pthread_self(), "reader-watch");
      // No events asked: poll reports only the errors and hang-ups it always reports, which for
      // the writing end of a pipe means that its reading end has been closed.
      pollfd out{out_fd, 0, 0};
      while (true) {
        const int n = ::poll(&out, 1, -1);
        if (n < 0 && errno == EINTR) continue;
        // POLLNVAL means out_fd is not an open descriptor; poll would then return at once every
        // time, so the thread ends without calling `gone`.
        if (n < 0 || (out.revents & POLLNVAL)) return;
        if (out.revents & (POLLERR | POLLHUP)) {
          gone();
          return;
        }
      }
    }).detach();
    return true;
  } catch (const std::system_error&) {
    // No thread could be created, so `gone` will not be called.
    return false;
  }
}

}  // namespace capture
