// Letters of English words, and the base form of an inflected word: shared by the lookup, the
// phrase finder and the extraction of a query from captured text.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "common/sqlite.h"
#include "common/text.h"

namespace engine::english::detail {

constexpr bool is_ascii_letter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }
// Latin letters make English words here, accented ones included (café, naïve); any other script
// ends a word.
using common::is_latin_letter;
// The apostrophe, typed or typographic.
constexpr bool is_quote(char32_t c) { return c == U'\'' || c == U'\u2019'; }
// Letters, apostrophes and hyphens make up a word under the cursor.
constexpr bool is_word_char(char32_t c) { return is_latin_letter(c) || is_quote(c) || c == U'-'; }

// Whether the word is one of these.
inline bool is_one_of(std::string_view w, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), w) != words.end();
}

// Adverbs that may stand between an auxiliary and its verb ("has never gone", "was not given").
inline bool stands_between(std::string_view w) {
  return is_one_of(w, {"never", "already", "just", "not", "ever", "always", "also", "all", "long", "since"});
}

// The base form the forms table gives for an inflected word ("gave" → "give"), if it has one.
common::Result<std::optional<std::string>> lemma_of(common::sql::Database& db, std::string_view form);

}  // namespace engine::english::detail
