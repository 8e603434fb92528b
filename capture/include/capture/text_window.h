// Text helpers of the capture helper: trimming, the character window sent to the client, and the
// conversion from a toolkit's text offsets to character indices.
//
// Accessibility toolkits count text offsets in different units: Qt counts UTF-16 code units, GTK
// and most others count characters (Unicode scalar values). The reply always counts characters,
// so every offset read from an accessible passes through `unit_to_char_index`.
//
// All functions are pure and may run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace capture {

// What one text offset of an accessible counts.
enum class OffsetUnit { Utf16, Char };

// Characters a window around the cursor reaches at most on either side of the cursor's character:
// enough for the whole sentence around it in all but the longest paragraphs, from which the
// application cuts the sentence and the context line it shows.
inline constexpr size_t kWindowReach = 400;

// A copy of the text without Unicode White_Space at both ends.
std::string trimmed_string(std::string_view text);

// Length of the text in UTF-16 code units (characters past U+FFFF count two).
size_t utf16_length(std::string_view text);
// Length of the text in the given unit.
size_t unit_length(std::string_view text, OffsetUnit unit);

// Index of the first character whose UTF-16 start offset is at or after `offset`; the character
// count when there is none. An offset inside a surrogate pair maps to the next character.
size_t utf16_to_char_index(std::string_view text, size_t offset);
// The same for an offset in the given unit (for characters: the offset, at most the count).
size_t unit_to_char_index(std::string_view text, size_t offset, OffsetUnit unit);

struct CharWindow {
  std::string text;
  size_t offset = 0;  // index of the cursor's character within `text`
};

// The text around character `index` that a reply carries: the line (between line feeds) that holds
// the character, reaching at most kWindowReach characters before and after it. Where the reach
// cuts a line inside a word of Latin letters, the cut word is left out, so that a window never
// starts or ends with part of a word. An index past the end is taken as the end.
CharWindow char_window(std::string_view text, size_t index);

}  // namespace capture
