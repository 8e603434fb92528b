// Sentence analysis: a Japanese sentence as words with readings, dictionary forms, Traditional
// Chinese part-of-speech labels, kinds and inflection steps.
//
// `analyze_tokens` walks the analyser tokens once, joining a verb or adjective with the tokens
// that inflect it (auxiliaries, subsidiary verbs, suffixes, conjunctive particles such as て) and
// a noun that takes する with the following する into one word. The steps come from the same
// labelling operations as the term lookup's deinflection (engine/ja/candidates.h). No dictionary
// is consulted. `Engine::analyze_sentence` segments the text and calls it.
//
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ja/types.h"

namespace engine::ja {

// One word of an analysed sentence.
struct SentenceWord {
  // The surfaces of its tokens joined.
  std::string surface;
  // Character offsets in the analysed text; `end` is exclusive.
  size_t start = 0;
  size_t end = 0;
  // The hiragana reading of the whole word; empty when one of its tokens has no reading.
  std::string reading;
  // The dictionary form, and its hiragana reading when it can be derived without a dictionary.
  std::string base;
  std::string base_reading;
  // 名詞, 動詞, い形容詞, 符號 … (see `pos_label`).
  std::string pos;
  // The first part-of-speech detail of the first token, as the analyser gives it.
  std::string detail;
  // The steps from the dictionary form outwards; empty for words that do not inflect.
  std::vector<InflectionStep> inflection;
  // "content", "function" or "symbol".
  std::string kind;

  bool operator==(const SentenceWord&) const = default;
};

namespace sentence {

// The Traditional Chinese label of a word whose first token is `first`: 數詞, 接尾詞, 代名詞,
// 專有名詞, な形容詞 or 名詞 for nouns by detail; 動詞, い形容詞, 副詞, 連體詞, 接續詞, 感嘆詞,
// 助動詞, 助詞, 接頭詞, 符號, 填充詞; 其他 for anything else. A noun word of several tokens (a noun
// with する) is 動詞.
std::string pos_label(const Token& first, size_t token_count);

// "symbol" for 記号 or a surface that is only white space, "function" for 助詞 and 助動詞,
// "content" otherwise.
std::string word_kind(const Token& first);

// The tokens of `text` with a token added for each stretch of the text that the analyser
// skipped (it emits no token for ASCII spaces, tabs or line breaks): a 記号/空白 token like the
// one it gives the ideographic space, so a space is a symbol word of the sentence.
std::vector<Token> with_skipped_text(std::string_view text, std::span<const Token> tokens);

// The words of a sentence from its tokens, in text order; they cover the tokens exactly once.
std::vector<SentenceWord> analyze_tokens(std::span<const Token> tokens);

}  // namespace sentence

}  // namespace engine::ja
