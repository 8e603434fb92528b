#include "capture/text_window.h"

#include <algorithm>

#include "common/text.h"

namespace capture {

std::string trimmed_string(std::string_view text) { return std::string(common::trim_whitespace(text)); }

size_t utf16_length(std::string_view text) {
  size_t n = 0;
  for (char32_t c : common::Chars(text)) n += c > 0xFFFF ? 2 : 1;
  return n;
}

size_t unit_length(std::string_view text, OffsetUnit unit) {
  return unit == OffsetUnit::Utf16 ? utf16_length(text) : common::char_count(text);
}

size_t utf16_to_char_index(std::string_view text, size_t offset) {
  size_t units = 0, index = 0;
  for (char32_t c : common::Chars(text)) {
    if (units >= offset) return index;
    units += c > 0xFFFF ? 2 : 1;
    ++index;
  }
  return index;
}

size_t unit_to_char_index(std::string_view text, size_t offset, OffsetUnit unit) {
  if (unit == OffsetUnit::Utf16) return utf16_to_char_index(text, offset);
  return std::min(offset, common::char_count(text));
}

namespace {

// Letters, apostrophes and hyphens make up an English word, as the application's English lookups
// take them.
bool in_latin_word(char32_t c) {
  return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || c == U'\'' || c == U'\u2019' || c == U'-';
}

}  // namespace

CharWindow char_window(std::string_view text, size_t index) {
  const std::u32string chars = common::to_u32(text);
  const size_t n = chars.size();
  const size_t a = std::min(index, n);
  size_t start = a;
  while (start > 0 && chars[start - 1] != U'\n' && a - start < kWindowReach) --start;
  // A word the reach cut in two is left out.
  if (start > 0 && chars[start - 1] != U'\n' && in_latin_word(chars[start - 1]))
    while (start < a && in_latin_word(chars[start])) ++start;
  size_t end = a;
  while (end < n && chars[end] != U'\n' && end - a <= kWindowReach) ++end;
  if (end == a && a < n) ++end;  // the cursor on the line feed that ends its line
  if (end < n && chars[end] != U'\n' && in_latin_word(chars[end]))
    while (end > a + 1 && in_latin_word(chars[end - 1])) --end;
  return {common::to_utf8(std::u32string_view(chars).substr(start, end - start)), a - start};
}

}  // namespace capture
