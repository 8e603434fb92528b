// The lookup at a screen point: from the text the capture helper read to the payload the popup
// shows, and the "lookup" event that carries it to the front end.
//
// `capture_and_lookup` captures the text under a point and looks it up; `lookup_scanned_text`
// looks up already captured text at a cursor (English first when allowed, then Japanese words,
// then the kanji); `emit_lookup` marks the popup visible and sends the result. Nothing here
// fails towards the caller: capture errors, misses, engine errors and empty results all become
// message payloads {"kind": "empty", "message", "detail"}, whose texts the user reads.
//
// Payloads are sorted JSON objects: "english" {entries, scannedText, source, context, sentence},
// "terms" {result, scannedText, source, context, sentence}, "kanji" {entries, scannedText,
// source, context, sentence}, "empty" {message, detail}. A successful capture adds "timing"
// {"captureMs", "lookupMs", "source"}.
//
// Threads: the events thread calls these (it owns the capture); `lookup_scanned_text` is a pure
// function of the engine and its arguments and may run anywhere.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"
#include "core/app.h"
#include "core/capture_client.h"

namespace engine {
class Engine;
}

namespace core {

// x, y, w, h of the captured line, screen pixels.
using LineRect = std::array<double, 4>;

// Where the text under a point comes from. The events thread holds one; tests script replies.
class Capturer {
 public:
  virtual ~Capturer() = default;
  // Gets ready ahead of the first capture (starts the helper); failures are only logged.
  virtual void prestart() {}
  // One capture at (x, y): the helper's reply (also one with "ok" false), or the final error.
  // `loading` is told, at most once, when the capture starts waiting for text recognition to load.
  virtual common::Result<CaptureResult> capture_at(int32_t x, int32_t y, const LoadWait& loading) = 0;
  // Why text recognition is held off now, if it is.
  virtual std::optional<RecognitionTrouble> recognition_trouble() const { return std::nullopt; }
};

// The capture helper program through a `CaptureClient`; dropping it stops the helper.
class HelperCapturer : public Capturer {
 public:
  explicit HelperCapturer(CaptureClientOptions options = {});
  void prestart() override;
  common::Result<CaptureResult> capture_at(int32_t x, int32_t y, const LoadWait& loading) override;
  std::optional<RecognitionTrouble> recognition_trouble() const override;
  CaptureClient& client() { return client_; }

 private:
  CaptureClient client_;
};

// The result of a capture and lookup: the line's rectangle (only after a capture that reported
// one) and the payload.
struct LookupOutcome {
  std::optional<LineRect> line_rect;
  common::Json payload;
};

// A "nothing found" message quotes at most this many characters of the query.
inline constexpr size_t kMissQuoteChars = 8;

// Captures at (x, y) and looks the text up with the "englishLookup" setting; adds "timing" to the
// payload of a successful capture (whole milliseconds on the state's clock). `loading` is told when
// the capture starts waiting for text recognition to load (the caller may show
// `recognition_loading_payload` meanwhile).
LookupOutcome capture_and_lookup(AppState& app, Capturer& capturer, int32_t x, int32_t y, const LoadWait& loading = {});

// Looks the captured text up at `cursor` (a character index). `source` is the capture's source
// ("selection" means the user's selection: no snapping to a word, the selection's own query).
common::Json lookup_scanned_text(const engine::Engine& engine, std::string_view text, size_t cursor,
                                 std::string_view source, bool english_lookup);

// The message for a cursor on white space or a symbol.
common::Json cursor_not_on_word_payload();

// The message payload for a capture that ended with `error` (a load of text recognition cut at the
// start limit: recognition unavailable, still loading).
common::Json capture_error_payload(const common::Error& error);
// The message payload for a reply that read nothing, chosen by its reason; for "ocrUnavailable"
// with a line on why (by `trouble`, a failed load when none is known).
common::Json nothing_read_payload(const std::optional<std::string>& reason,
                                  std::optional<RecognitionTrouble> trouble = std::nullopt);
// The message shown while a capture waits for text recognition to load, until its result.
common::Json recognition_loading_payload();

// Sets popup_visible and emits "lookup" {"x", "y", "lineRect" ([x, y, w, h] or null), "payload"}.
void emit_lookup(AppState& app, int32_t x, int32_t y, const std::optional<LineRect>& line_rect,
                 const common::Json& payload);

}  // namespace core
