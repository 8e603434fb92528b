// The judged tables of the English side as the engine answers them: everyday Chinese words and the
// English words the Chinese search should give first (judged/chinese_search30.tsv), and English words
// of several senses with the node their word map should open on (judged/english_maps20.tsv). What the
// real-data test checks and the real-data benchmark counts.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/english/entry.h"
#include "engine/graph/idea_graph.h"

namespace english_judged {

// The rows of a judged table: its lines that are neither blank nor comments, split at tabs. An
// unreadable file gives none.
inline std::vector<std::vector<std::string>> read_rows(const std::filesystem::path& path) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.starts_with('#')) continue;
    std::vector<std::string> fields;
    std::istringstream cut(line);
    for (std::string field; std::getline(cut, field, '\t');) fields.push_back(field);
    rows.push_back(std::move(fields));
  }
  return rows;
}

// The words of a space-separated field.
inline std::vector<std::string> words_of(const std::string& field) {
  std::vector<std::string> out;
  std::istringstream cut(field);
  for (std::string w; cut >> w;) out.push_back(w);
  return out;
}

// The rows of a judged table that `check` finds wrong, each as `check` describes it (an optional
// text, none for a right row); a row of fewer than `fields` fields is wrong too.
template <class Check>
std::vector<std::string> misses(const std::filesystem::path& path, size_t fields, Check check) {
  std::vector<std::string> out;
  for (const auto& row : read_rows(path)) {
    if (row.size() < fields) {
      out.push_back("a row of " + std::to_string(row.size()) + " fields");
    } else if (std::optional<std::string> wrong = check(row)) {
      out.push_back(std::move(*wrong));
    }
  }
  return out;
}

// The rows of chinese_search30.tsv whose search does not give one of the row's English words first,
// each as "Chinese: the first word found" ("none" when nothing is found).
inline std::vector<std::string> search_misses(const engine::Engine& engine, const std::filesystem::path& path) {
  return misses(path, 2, [&](const std::vector<std::string>& row) -> std::optional<std::string> {
    auto found = engine.english_for_chinese(row[0], 12);
    const std::string first = found && !found->empty() ? found->front().word : "none";
    const std::vector<std::string> right = words_of(row[1]);
    if (std::find(right.begin(), right.end(), first) != right.end()) return std::nullopt;
    return row[0] + ": " + first;
  });
}

// The rows of english_maps20.tsv whose English word's map (English side) does not open on the
// row's node (the Japanese word, or "en:" and the word) showing the row's Chinese, each as "word:
// the centre's id and Chinese".
inline std::vector<std::string> map_misses(const engine::Engine& engine, const std::filesystem::path& path) {
  return misses(path, 3, [&](const std::vector<std::string>& row) -> std::optional<std::string> {
    auto entries = engine.lookup_english(row[0]);
    const std::string id = entries && !entries->empty() ? entries->front().idea.value_or("") : "";
    auto map = engine.idea_map(id, true);
    if (!map) return row[0] + ": no map";
    const bool node = row[1].starts_with("en:") ? map->center.id == row[1] : map->center.ja == row[1];
    if (node && map->center.zh.find(row[2]) != std::string::npos) return std::nullopt;
    return row[0] + ": " + map->center.id + " " + map->center.zh;
  });
}

// A passage of english_passages.txt: its name and text.
struct Passage {
  std::string name, text;
};

// The passages of english_passages.txt: lines that are neither blank nor comments, a name and then
// the passage's one line of text. An unreadable file gives none.
inline std::vector<Passage> read_passages(const std::filesystem::path& path) {
  std::vector<Passage> out;
  std::ifstream in(path);
  std::string line, name;
  while (std::getline(in, line)) {
    if (line.empty() || line.starts_with('#')) continue;
    if (name.empty()) {
      name = line;
    } else {
      out.push_back({std::move(name), line});
      name.clear();
    }
  }
  return out;
}

// The words of an ASCII passage, as (start, end) byte offsets: runs of letters, with an apostrophe
// or a hyphen between two letters inside a word (can't, sign-in), as the sentence view cuts them.
inline std::vector<std::pair<size_t, size_t>> passage_words(std::string_view text) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t i = 0; i < text.size();) {
    if (!letter(text[i])) {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < text.size() &&
           (letter(text[j]) || ((text[j] == '\'' || text[j] == '-') && j + 1 < text.size() && letter(text[j + 1]))))
      ++j;
    out.emplace_back(i, j);
    i = j;
  }
  return out;
}

}  // namespace english_judged
