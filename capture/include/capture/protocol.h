// The capture protocol and the helper's request loop.
//
// `kivomar-capture` reads one JSON request per line on its standard input and writes one JSON
// reply per line on its standard output, strictly in order. A request names a screen point (X11
// root-window pixels, origin top left, y downwards); the reply carries the text around that point
// and the index of the character under it, read first through the accessibility tree and, failing
// that, by text recognition on a screenshot strip. A window of the application that started the
// helper (Kivomar's own popup, say) is read through its accessibility tree only, never by
// recognising its pixels, whatever the request asks: its text is there to be read.
//
// Request: {"x": i32, "y": i32, "hide": i64|null (ignored), "ocrOnly": bool} in any key order, or
// the array [x, y, hide?, ocrOnly?]. Reply members, always in this order, absent ones left out:
// "ok", "text", "cursorOffset" (characters), "source", "lineRect" [x, y, w, h], "error", "reason",
// "ready" (a ping's answer only).
//
// Readiness: the request {"ping": true} (other members ignored) is answered {"ok":true,"ready":true}
// as soon as it is read: the helper reads its first line only once it is connected to the
// accessibility bus, so the answer to a ping sent at its start tells the application that the
// helper is ready to answer requests; the time it took is start-up, not a slow answer. A helper
// without this request answers the ping as a bad request, which is just as much a sign of life.
// Text recognition is not part of that start: its recogniser is loaded when a request first needs
// it (and again after it was let go unused), unless the helper was asked at its start to load it
// in the background once quiet, and that request is answered, with its one reply, once the load
// is done; meanwhile a thread named for the load shows from outside that the helper is loading,
// not hanging (see LazyRecognizer). So the helper keeps to the protocol: exactly one reply line
// for every request line that is not blank, in order, and no line that was not asked for.
//
// The loop runs on one thread; the readers it calls are given as functions so tests can replace
// them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace capture {

// A rectangle in global screen coordinates or, inside the recognizer, in region coordinates.
struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

struct Request {
  int32_t x = 0;
  int32_t y = 0;
  std::optional<int64_t> hide;  // accepted and ignored
  bool ocr_only = false;
  bool ping = false;  // {"ping": true}: asks whether the helper is ready; x and y are not read
};

// What a reader found: the text, the character under the point and where the text came from.
struct Hit {
  std::string text;
  uint64_t cursor_offset = 0;
  std::string source;  // "selection", "accessibility" or "ocr"
  std::optional<Rect> rect;
};

// The outcome of one reader: a hit, no text (nullopt) or an error.
using ReadOutcome = common::Result<std::optional<Hit>>;

// One reply line. The application calls this record `CaptureResult`.
struct Reply {
  bool ok = false;
  std::optional<std::string> text;
  std::optional<uint64_t> cursor_offset;
  std::optional<std::string> source;
  std::optional<Rect> line_rect;
  std::optional<std::string> error;
  std::optional<std::string> reason;
  std::optional<bool> ready;  // the answer to a ping
};
using CaptureResult = Reply;

// The reason of a failed capture: an X11 client may always read the screen's pixels, so a capture
// never fails for want of a permission; it finds no text, or text recognition cannot run at all
// (its models could not be loaded, under a memory limit say), which the application tells the
// user apart.
inline constexpr std::string_view kReasonNoText = "noText";
inline constexpr std::string_view kReasonOcrUnavailable = "ocrUnavailable";
// The outer message of a recognition error that means text recognition cannot run now.
inline constexpr std::string_view kRecognitionUnavailable = "text recognition could not be loaded";

// The failure of one capture; its display form is `detail` alone.
struct Miss {
  std::string reason;
  std::string detail;
};

// Parses one request line (already trimmed). The error describes the problem and where it is;
// the loop puts "bad request: " before it.
common::Result<Request> parse_request(std::string_view line);

// The compact JSON text of a reply, without the line feed.
std::string write_reply(const Reply& reply);

Reply hit_reply(const Hit& hit);
Reply miss_reply(const Miss& miss);
Reply bad_request_reply(const common::Error& error);
// The answer to a ping: {"ok":true,"ready":true}.
Reply ready_reply();

// Writes the reply and a line feed to `fd`; false when the write failed.
bool write_reply_line(int fd, const Reply& reply);

// The notes of the failed attempts of one capture, joined by " | ".
std::string join_notes(const std::vector<std::string>& notes);

// The readers the loop calls.
struct Readers {
  std::function<ReadOutcome(int32_t x, int32_t y)> word_at_point;
  std::function<ReadOutcome(int32_t x, int32_t y)> ocr_at_point;
  // True when the window under the point belongs to the application that started the helper.
  std::function<bool(int32_t x, int32_t y)> own_window_at;
  // Told of every request the loop reads, before it is handled (pings are not requests here).
  std::function<void()> on_request;
};

// The note of a capture over the application's own window that accessibility could not read.
inline constexpr std::string_view kOwnWindowNote = "own window: read through accessibility only";

// Runs the readers for one request: accessibility first unless `ocr_only`, then recognition; over
// the application's own window, accessibility alone. A reader that throws (out of memory, say)
// fails with what it threw, like a reader that returns an error; the helper goes on.
Reply capture_text_at(const Request& request, Readers& readers);

// Longest request line accepted (without its line ending, LF or CR LF); a longer one gets a
// bad-request reply and is skipped.
inline constexpr size_t kMaxLineBytes = 1 << 20;

// Answers request lines from `in_fd` on `out_fd` until end of input, a read error or a failed
// write; every line that is not blank gets one reply, a line that is not UTF-8 text a bad-request
// reply. The lines read before the end of input are answered as if the input had stayed open: a
// client may write its last request and close its end at once. Returns the process exit status
// (always 0).
int run_capture_loop(int in_fd, int out_fd, Readers& readers);

// Watches `out_fd`, on a thread of its own, for its reader going away (a pipe whose reading end
// is closed, a socket shut down) and then calls `gone` once: nobody can read a reply any more, so
// a reply that waits for something slow (a load of text recognition) need not wait. The end of
// the input is no such sign: the requests written before it still want their replies. Nothing
// is read or written on `out_fd`. False when no thread could be started.
bool watch_reader(int out_fd, std::function<void()> gone);

}  // namespace capture
