// The accessibility text reader: the text under a screen point, read from the accessibility tree
// of the application that owns the point, without a screenshot.
//
// `AccessibilityReader::word_at_point` runs a fixed sequence of strategies over an `Accessible`
// element and its ancestors, from the most precise to the most general:
//   1. on the element at the point: the selection containing the point, else a window of text
//      around the character at the point (checked against that character's bounds);
//   2. on the element and up to seven ancestors: a selection whose bounds contain the point;
//   3. on the same chain: the line at the point, cut to a window around the character;
//   4. on the element at the point: a binary search of its whole text by character bounds.
// The first strategy that yields text wins.
//
// Browsers and other document views stand an embedded object (a paragraph, a link, a frame) in
// their parent's text as one U+FFFC OBJECT REPLACEMENT CHARACTER. Such a placeholder is not text:
// before the strategies run, the reader moves from the element at the point into the embedded
// child at that point for as long as the character there is a placeholder, and no strategy takes a
// text that holds nothing but placeholders (and white space) or has one under the point.
//
// Many toolkits (Chromium, Firefox, Electron, …) build their accessibility tree only once the
// desktop says an assistive tool is present, so the reader turns the desktop's switch on before its
// first lookup, once per helper.
//
// `Accessible` and `AccessibilityBackend` hide the toolkit interface (AT-SPI in the program, a
// fake tree in tests). Offsets are in the element's own unit (`unit()`); every failed query is an
// empty optional and only moves on to the next strategy.
//
// The reader is used from the helper's one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "capture/protocol.h"
#include "capture/text_window.h"
#include "common/error.h"

namespace capture {

// A run of text in an element's offset unit.
struct TextRange {
  int64_t start = 0;
  int64_t length = 0;
};

// One element of an accessibility tree. Every query may fail (nullopt).
class Accessible {
 public:
  virtual ~Accessible() = default;
  // What the element's text offsets count.
  virtual OffsetUnit unit() = 0;
  // Offset of the character at a screen point.
  virtual std::optional<int64_t> offset_at_point(int32_t x, int32_t y) = 0;
  // The user's (first) selection.
  virtual std::optional<TextRange> selected_range() = 0;
  virtual std::optional<int64_t> character_count() = 0;
  virtual std::optional<std::string> text_in_range(TextRange range) = 0;
  // The screen rectangle of a range, as the toolkit reports it (possibly empty).
  virtual std::optional<Rect> bounds_of_range(TextRange range) = 0;
  // The line holding the character at `offset`, without its line break.
  virtual std::optional<TextRange> line_range_at(int64_t offset) = 0;
  // The offset where the line holding `offset` starts.
  virtual std::optional<int64_t> line_start_at(int64_t offset) = 0;
  // The element's whole text value.
  virtual std::optional<std::string> value() = 0;
  virtual std::unique_ptr<Accessible> parent() = 0;
  // The child object that the placeholder character at `offset` of the text stands for; when the
  // toolkit does not say (or `offset` is negative), the child whose bounds hold the point.
  virtual std::unique_ptr<Accessible> embedded_child(int64_t offset, int32_t x, int32_t y) = 0;
};

class AccessibilityBackend {
 public:
  virtual ~AccessibilityBackend() = default;
  // The deepest element under a screen point; the error says why none was found.
  virtual common::Result<std::unique_ptr<Accessible>> element_at(int32_t x, int32_t y) = 0;
  // Asks the desktop to have its applications expose their accessibility trees. The switch is the
  // desktop's own setting and outlives the helper.
  virtual void switch_accessibility_on() = 0;
};

// The element's text fetched before and after the point, in offset units: the window's reach
// even in UTF-16 units (two for a character past U+FFFF) and a character more, which tells a line
// the reach cut from one that starts or ends there.
inline constexpr int64_t kFetchBefore = 2 * int64_t(kWindowReach) + 2;
inline constexpr int64_t kFetchAfter = 2 * int64_t(kWindowReach) + 2;
// Slack around a character's bounds within which the point still counts as on it.
inline constexpr double kBoundsSlack = 3.0;
// The element at the point and at most seven ancestors.
inline constexpr size_t kChainLength = 8;
// How many embedded objects deep the reader follows placeholders.
inline constexpr int kEmbedDepth = 8;
// The character a toolkit puts in a text where an embedded object stands.
inline constexpr char32_t kObjectReplacement = 0xFFFC;

// Whether the text holds a character that is neither white space nor an object placeholder.
bool has_real_text(std::string_view text);

// A rectangle counts only when its width or its height is greater than 0.
std::optional<Rect> usable_rect(const std::optional<Rect>& rect);

class AccessibilityReader {
 public:
  explicit AccessibilityReader(AccessibilityBackend& backend) : backend_(backend) {}

  // A hit (source "selection" or "accessibility"), no text, or the error that no element could
  // be found at the point. The first call turns the desktop's accessibility switch on first.
  ReadOutcome word_at_point(int32_t x, int32_t y);

 private:
  AccessibilityBackend& backend_;
  std::once_flag switched_on_;
};

}  // namespace capture
