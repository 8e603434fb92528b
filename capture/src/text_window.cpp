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

CharWindow char_window(std::string_view text, size_t index) {
  const size_t n = common::char_count(text);
  const size_t a = std::min(index, n);
  const size_t start = a >= kWindowBefore ? a - kWindowBefore : 0;
  const size_t end = std::min(n, a + kWindowFrom);
  return {std::string(common::substr_chars(text, start, end - start)), a - start};
}

}  // namespace capture
