// The client of the capture helper `kivomar-capture`, which reads the text under a screen point.
//
// `CaptureClient` owns one helper process, started on demand with piped standard input and
// output (standard error goes to /dev/null). Each capture writes one JSON request line and waits
// a bounded time (1.5 s) for one JSON reply line, which a reader thread ("capture-reader", one per
// helper process) forwards from the helper's output into an in-process channel. Lines left over
// from an earlier request that timed out are discarded before each request. When an attempt
// fails, the helper is killed and replaced and the capture is tried once more, asking for text
// recognition only; after two failures the helper is left stopped and the next capture starts a
// new one.
//
// Start-up: a helper connects to the accessibility bus before it answers its first line, which
// takes seconds on a slow or busy machine (far more in a sanitizer build). So the first line
// written to a new helper is a ping ({"ping":true}), and a capture first waits for its answer,
// the sign that the helper is ready, within a generous start limit (30 s); only then is the
// request written and the reply time (1.5 s) counted. A helper that is still starting is
// therefore never taken for a window that does not respond, while a ready helper that stays
// silent still times out as before. One that is not ready within the start limit is stopped and
// ends the capture at once, like a helper that cannot be started. Once ready, a helper answers
// each request with exactly one line: a request that has it load its text recogniser (the first
// that needs recognition, unless the helper loaded it in the background; about a third of a
// second, seconds on a busy machine) is answered when the load is done.
//
// Loading: that one-time load is not a hang either. The helper loads on a thread named
// `kLoadThreadName` for a request, or on one named `kPreloadThreadName` in the background, and a
// request that comes meanwhile waits for that load too; either thread lives only as long as its
// load. While it waits for a reply, the client looks every `kLoadPoll` whether the helper has such
// a thread (it reads the helper's thread names in /proc); each time it has, the reply gets its
// whole reply time again from that moment. So the reply time counts from the end of the load, and
// the first recognition on a busy machine is answered by the helper that loaded for it. The first
// time a capture finds the helper loading, it tells its caller (`LoadWait`), who can tell the user
// that the answer waits for text recognition to load: the protocol itself carries no such line.
//
// The start limit is one allowance per capture: the waits for a helper to get ready and for its
// load, in both attempts together, end at the start limit counted from the capture's start. A load
// still running then is cut: its helper is stopped (its load may never end), and the capture ends
// with the error `kRecognitionStillLoading`, without a retry, which could only load again. Then,
// and after a reply saying that recognition is unavailable (a load that failed in the helper),
// the client holds loads off for `kLoadRetryHold`: a helper it starts meanwhile is told so at its
// start ("--hold-recognition=<seconds>") and answers at once that recognition is unavailable, so
// the taps queued behind are answered in turn, without a load of their own that would only be cut
// again or fail again, and captures give loads no time. `recognition_trouble` says why loads are
// held, for the message the user reads. The hold lives here, not in a helper, since a helper that
// held it could be stopped and replaced.
//
// A helper that ends without a reply (its output closed) is a helper that is unavailable, not a
// window that does not respond: the capture's final error says so.
//
// Background load: given `preload_after`, the client starts the helper with
// "--preload-after=<seconds>", and the helper loads its recogniser in the background, at the
// lowest CPU priority, once it has been that long without a request. The application asks this of its own
// helper, so the first recognition after a quiet start finds the recogniser loaded; a command-line
// call's helper is not asked.
//
// Threads: a client is used by one thread at a time (the events thread owns the application's
// one client); it has no lock. Dropping the client stops its helper.
//
// Process-wide effects: SIGPIPE is ignored (a helper that died makes the write fail with EPIPE
// instead of killing the application); the parent's pipe ends are close-on-exec, so no other
// child process keeps a helper's input open.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/channel.h"
#include "common/clock.h"
#include "common/error.h"

namespace core {

// One reply of the helper. Missing or null optional members are absent.
struct CaptureResult {
  bool ok = false;                                // text was read
  std::optional<std::string> text;                // the text around the point
  std::optional<uint64_t> cursor_offset;          // character index of the point within text
  std::optional<std::string> source;              // "selection", "accessibility" or "ocr"
  std::optional<std::array<double, 4>> line_rect;  // x, y, w, h of the line, screen pixels
  std::optional<std::string> error;               // the helper's notes on a miss
  std::optional<std::string> reason;              // why nothing was read: "noText", "ocrUnavailable"
};

// Reads one reply line strictly: unknown members are skipped; a member given twice, a missing
// "ok", a wrong type, a negative or fractional cursorOffset or a lineRect that is not four numbers
// rejects the line; only white space may follow the object.
common::Result<CaptureResult> parse_capture_result(std::string_view line);

// Ignores SIGPIPE for the whole process (idempotent).
void ignore_sigpipe();

// Why text recognition is held off.
enum class RecognitionTrouble {
  LoadCut,     // a load ran past the start limit
  LoadFailed,  // a load failed in the helper (it answered that recognition is unavailable)
};

// Told once during a capture, on the capturing thread, when the capture starts waiting for the
// helper to load text recognition.
using LoadWait = std::function<void()>;

struct CaptureClientOptions {
  // The helper program; by default `kivomar-capture` beside the running program.
  std::filesystem::path helper;
  // How long one attempt waits for the reply after writing the request.
  common::Duration reply_timeout = std::chrono::milliseconds(1500);
  // How long one capture may wait, in all, for new helpers to get ready and for the helper to load
  // its text recogniser.
  common::Duration start_timeout = common::kStartLimit;
  // When set, the helper loads its recogniser in the background once it has had no request for
  // this long.
  std::optional<std::chrono::seconds> preload_after;
  // The clock of both waits (tests pass a ManualClock).
  std::shared_ptr<common::Clock> clock = common::system_clock();
  // Whether the helper process is loading its text recogniser now; by default, whether it has a
  // thread named `CaptureClient::kLoadThreadName` or `kPreloadThreadName` (tests may pass their
  // own).
  std::function<bool(pid_t helper)> loading;
};

class CaptureClient {
 public:
  // `kivomar-capture` in the running program's folder.
  static std::filesystem::path default_helper_path();

  CaptureClient();
  explicit CaptureClient(CaptureClientOptions options);
  ~CaptureClient();
  CaptureClient(const CaptureClient&) = delete;
  CaptureClient& operator=(const CaptureClient&) = delete;

  // Starts the helper and its reader thread and sends it the ping. Errors: "capture helper not
  // found at <path>"; "spawn capture helper: <system error>".
  common::Result<void> spawn();
  // Starts the helper ahead of the first capture, so that capture does not pay the start-up; a
  // failure is logged and the client stays stopped.
  void prestart();

  // One capture at (x, y), with up to two attempts (the second with "ocrOnly" true on a fresh
  // helper). A reply with "ok" false is a success. Final errors: the start error of either
  // attempt at once, also "capture helper not ready after <n> s"; `kRecognitionStillLoading` at
  // once when a load ran past the start limit; "capture timed out twice" when the second attempt
  // timed out; otherwise (the helper ended without a reply, or the reply was not readable)
  // "capture helper unavailable"; each with the second attempt's error as cause. `loading` is told
  // when the capture starts waiting for a load.
  common::Result<CaptureResult> capture_at(int32_t x, int32_t y, const LoadWait& loading = {});

  // Why loads are held off now, if they are.
  std::optional<RecognitionTrouble> recognition_trouble() const;

  // Kills the helper, closes its input and drops the reply channel; nothing when stopped. The
  // killed helper is reaped, by a thread of its own when it does not end at once (a helper whose
  // background load runs at low priority ends only when that thread gets the processor again,
  // seconds later on a busy machine): stopping never waits for it.
  void stop_capture_process();

  bool running() const { return pid_ > 0; }
  // The running helper has answered its ping.
  bool ready() const { return ready_; }
  // Reply lines received and not yet read (lines a later request will discard).
  size_t waiting_lines() const { return replies_ ? replies_->size() : 0; }

  // The line that asks a new helper whether it is ready.
  static constexpr std::string_view kPing = "{\"ping\":true}\n";
  // The names of the helper's threads that load its text recogniser for a request and in the
  // background (the helper names them so).
  static constexpr std::string_view kLoadThreadName = "ocr-load";
  static constexpr std::string_view kPreloadThreadName = "ocr-preload";
  // How often a client that waits for a reply looks whether the helper is loading.
  static constexpr common::Duration kLoadPoll = std::chrono::milliseconds(100);
  // After a load cut at the start limit or failed, how long loads are held off.
  static constexpr common::Duration kLoadRetryHold = std::chrono::minutes(1);
  // The outer message of a capture's error when a load ran past the start limit.
  static constexpr std::string_view kRecognitionStillLoading = "text recognition still loading";

  // Whether the helper process `pid` has a thread named `kLoadThreadName` or `kPreloadThreadName`
  // now.
  static bool has_load_thread(pid_t pid);

 private:
  // Writes all of `line` to the helper's input.
  common::Result<void> write_line(std::string_view line);
  // How an attempt failed, for the capture's final error and the load hold.
  struct Failure {
    bool timed_out = false;  // the wait for an answer ran out
    bool load_cut = false;   // ... while the helper was loading
  };
  // Waits until the helper has answered its ping, until `limit` but at least one reply time.
  // `start_failed` is set when it was not ready within a wait of the start limit's (the helper is
  // then stopped); otherwise an error is an attempt's failure.
  common::Result<void> await_ready(common::Instant limit, bool& start_failed, Failure& failure);
  // One request and its reply, loads waited for until `load_limit`.
  common::Result<CaptureResult> exchange(int32_t x, int32_t y, bool ocr_only, common::Instant load_limit,
                                         const LoadWait& loading, Failure& failure);
  // Waits for the reply line to the request written at `written`: the reply time, counted from
  // the last moment before `load_limit` that the helper was seen loading its recogniser (the first
  // such moment is told to `loading`).
  std::optional<std::string> await_reply(common::Instant written, common::Instant load_limit, const LoadWait& loading,
                                         common::RecvStatus& status, bool& load_cut);
  // Loads are held off at `at`.
  bool holding(common::Instant at) const { return hold_ && at < hold_->until; }
  // Holds loads off for `kLoadRetryHold` from now, for `cause`.
  void hold_loads(RecognitionTrouble cause);

  CaptureClientOptions options_;
  pid_t pid_ = -1;
  bool ready_ = false;
  int stdin_fd_ = -1;
  std::shared_ptr<common::Channel<std::string>> replies_;
  // Loads held off until then, and why (after a cut or a failed load).
  struct Hold {
    common::Instant until;
    RecognitionTrouble cause;
  };
  std::optional<Hold> hold_;
};

}  // namespace core
