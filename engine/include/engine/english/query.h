// English query extraction: from captured text and a cursor position (or a selection) to the
// English queries worth looking up.
//
// The lookup road calls, in this order: `snap_to_word` (not for a selection), then `queries_at`
// with the snapped position, then looks the queries up in list order. Positions count characters
// (Unicode scalar values) from 0. A word's letters are the Latin letters, accented ones included
// (café, naïve). Queries are normalised: edge characters other than letters trimmed, U+2019 turned
// into an apostrophe, lower-cased.
//
// Pure functions of their arguments; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::english {

// A position moved onto an alphabetic character: the position itself, else the nearest of +1, -1,
// +2, -2 on the same line; none when there is none or the position lies beyond the text.
std::optional<size_t> snap_to_word(std::string_view text, size_t position);

// The word under the position (letters, apostrophes, hyphens), or with `selection` set the longest
// usable run of the selected text (at most 60 letters); none when there is nothing to look up.
std::optional<std::string> query_at(std::string_view text, size_t position, bool selection);

// `query_at` first, then (not for a selection) the hyphen-free run around the position and its
// camel-case part, each when different and at least two characters long. At most three queries.
std::vector<std::string> queries_at(std::string_view text, size_t position, bool selection);

// Appends the normalised characters when they hold at least two characters and are new.
void add_query(std::vector<std::string>& list, std::u32string_view chars);

// Whether no line feed lies among the characters from min(a, b) up to, not including, max(a, b).
bool no_line_break_between(std::u32string_view chars, size_t a, size_t b);

}  // namespace engine::english
