// Records shared by the Japanese lookup modules: analyser tokens, inflection steps and furigana
// segments. Plain values; copy and move them freely between threads.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace engine::ja {

// One analyser token of a segmented text, with character offsets (never bytes).
struct Token {
  // The token's text, exactly as in the segmented text.
  std::string surface;
  // IPADIC feature 0 (名詞, 動詞, 助詞 ...); empty when the token has no features.
  std::string pos;
  // Feature 1, the first part-of-speech detail (自立, 非自立, 接尾 ...); empty when missing.
  std::string pos_detail;
  // Feature 4 (五段・ラ行, 一段, サ変・スル ...); empty when missing. "*" stays "*".
  std::string conjugation_type;
  // Feature 5 (基本形, 連用形, 連用タ接続 ...); empty when missing. "*" stays "*".
  std::string conjugation_form;
  // Feature 7, the katakana reading as the dictionary gives it; empty when missing or "*".
  std::string reading;
  // Feature 6, the dictionary form; absent when missing, empty or "*".
  std::optional<std::string> base;
  // Character offsets in the segmented text; `end` is exclusive.
  size_t start = 0;
  size_t end = 0;

  bool operator==(const Token&) const = default;
};

// One labelled grammatical step, such as {"過去", "た形"} or {"命令"}.
struct InflectionStep {
  std::string name;
  std::optional<std::string> description;

  // Equal names, and descriptions both absent or both present and equal.
  bool operator==(const InflectionStep&) const = default;
};

// Steps read from the dictionary form outwards. The empty chain means no inflection.
using InflectionChain = std::vector<InflectionStep>;

// One piece of an entry's furigana: a run of non-kanji (no reading), a run of kanji or a single
// kanji with the reading set above it. The texts of an entry's segments spell its expression.
struct FuriganaSegment {
  std::string text;
  std::optional<std::string> reading;

  bool operator==(const FuriganaSegment&) const = default;
};

}  // namespace engine::ja
