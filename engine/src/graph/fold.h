// Case folding and key normalisation shared by the word graph's loader and its queries.
#pragma once

#include <string>
#include <string_view>

#include "common/text.h"

namespace engine::graph::detail {

// Full Unicode lower-casing. Texts made only of ASCII and of U+3000..U+9FFF (CJK punctuation,
// kana, ideographs: nothing there has a lower case) take a fast path with the same result, so the
// graph's Japanese and Chinese fields are folded without a round trip through UTF-16.
inline std::string fold(std::string_view text) {
  std::string out(text);
  for (size_t pos = 0; pos < text.size();) {
    const size_t at = pos;
    const char32_t c = common::decode_utf8(text, pos);
    if (c >= 'A' && c <= 'Z') {
      out[at] = static_cast<char>(c - 'A' + 'a');
    } else if (c >= 0x80 && (c < 0x3000 || c > 0x9FFF)) {
      return common::to_lower(text);  // also every invalid sequence, which decodes as U+FFFD
    }
  }
  return out;
}

// A lookup key: White_Space trimmed from both ends, then lower-cased.
inline std::string normalise_key(std::string_view text) { return fold(common::trim_whitespace(text)); }

}  // namespace engine::graph::detail
