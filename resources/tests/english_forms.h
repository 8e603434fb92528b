// The English word forms of the vendored frequency list (data/english_frequency, most frequent
// first) as the popup looks them up, and whether a lookup read one as another word: what the
// real-data test checks and the real-data benchmark measures.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "engine/english/entry.h"
#include "engine/english/query.h"

namespace english_forms {

// The queries the popup makes of the first `limit` forms of the list at `path` (the word under a
// cursor on the form's first letter), each once and in the list's order. Only the forms that are
// words give one: the query is the form itself between its first and last letter (mr. and you- are
// mr and you; accented letters belong to the word: yöu; 3d and the subtitle code alphah3d give
// none). An unreadable file gives none.
inline std::vector<std::string> frequent_queries(const std::filesystem::path& path, size_t limit) {
  static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::vector<std::string> out;
  std::set<std::string> seen;
  std::ifstream in(path);
  std::string line;
  for (size_t n = 0; n < limit && std::getline(in, line); ++n) {
    const std::string form = line.substr(0, line.find('\t'));
    const size_t first = form.find_first_of(kLetters);
    if (first == std::string::npos) continue;
    const std::string word = common::to_lower(form.substr(first, form.find_last_of(kLetters) - first + 1));
    auto query = engine::english::query_at(form, common::char_count(form.substr(0, first)), false);
    if (query && *query == word && seen.insert(*query).second) out.push_back(std::move(*query));
  }
  return out;
}

// Whether the entries found for `query` stand for another word found inside it by the fragment
// repair: none of them is the word itself (without a final 's; also as written without its
// accents, fiancée as fiancee) or a base word found for it.
inline bool read_as_another_word(std::string_view query, const std::vector<engine::english::EnglishEntry>& entries) {
  std::string_view word = query;
  if (word.size() >= 2 && word.ends_with("'s")) word.remove_suffix(2);
  const std::string folded = common::fold_latin_marks(word);
  return !entries.empty() && std::none_of(entries.begin(), entries.end(), [&](const auto& e) {
    return e.word == word || e.word == folded || e.base_of == std::optional<std::string>(std::string(word)) ||
           e.base_of == std::optional<std::string>(folded);
  });
}

}  // namespace english_forms
