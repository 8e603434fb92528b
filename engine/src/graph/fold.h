// Case folding and key normalisation shared by the word graph's loader and its queries.
#pragma once

#include <string>
#include <string_view>

#include "common/text.h"

namespace engine::graph::detail {

// Full Unicode lower-casing; pure ASCII texts take a fast path with the same result.
inline std::string fold(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return common::to_lower(text);
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A lookup key: White_Space trimmed from both ends, then lower-cased.
inline std::string normalise_key(std::string_view text) { return fold(common::trim_whitespace(text)); }

}  // namespace engine::graph::detail
