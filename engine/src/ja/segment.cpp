/*
 * Turns the byte-based tokens of a text analyser into tokens whose positions count characters.
 * `segment` runs the analyser and hands its output to `tokens_from_analyzer`, which checks each
 * byte range against the text, takes the grammar fields from `token_from_features` and translates
 * the offsets. The first bad range fails the whole call, so a caller gets no partial list.
 */
#include "engine/ja/segment.h"

#include <cstdint>
#include <fmt/format.h>

#include "common/text.h"

namespace engine::ja {

namespace {

// Marks a byte that lies inside a multi-byte character.
constexpr size_t kInsideCharacter = SIZE_MAX;

const std::string& feature_or_empty(const std::vector<std::string>& features, size_t index) {
  // Static because a reference to it is returned and has to outlive the call.
  static const std::string empty;
  return index < features.size() ? features[index] : empty;
}

}  // namespace

Token token_from_features(const std::vector<std::string>& features) {
  Token token;
  token.pos = feature_or_empty(features, 0);
  token.pos_detail = feature_or_empty(features, 1);
  token.conjugation_type = feature_or_empty(features, 4);
  token.conjugation_form = feature_or_empty(features, 5);
  if (features.size() >= 8 && features[7] != "*") token.reading = features[7];
  // An empty or "*" base is left unset, so that `analyze_tokens` can fall back to the surface.
  if (features.size() >= 7 && !features[6].empty() && features[6] != "*") token.base = features[6];
  return token;
}

common::Result<std::vector<Token>> tokens_from_analyzer(std::string_view text,
                                                        const std::vector<AnalyzerToken>& raw) {
  // Entry b: the number of characters before the character starting at byte b; the last entry
  // (b = byte length) is the total. Bytes inside a character are marked so that an offset there is
  // caught instead of read.
  std::vector<size_t> chars_before(text.size() + 1, kInsideCharacter);
  size_t count = 0;
  for (auto it = common::Chars(text).begin(), end = common::Chars(text).end(); it != end; ++it) {
    // For the four bytes of "猫a" the finished table reads 0, inside, inside, 1, 2.
    chars_before[it.offset()] = count++;
  }
  chars_before[text.size()] = count;

  std::vector<Token> tokens;
  tokens.reserve(raw.size());
  size_t previous_end = 0;
  for (const AnalyzerToken& t : raw) {
    if (t.byte_start > t.byte_end || t.byte_end > text.size()) {
      return common::fail(fmt::format("analyser token at bytes {}-{} lies outside the text of {} bytes",
                                      t.byte_start, t.byte_end, text.size()));
    }
    // The range check above has to come first: it keeps both offsets within the size() + 1 entries
    // of the table.
    if (chars_before[t.byte_start] == kInsideCharacter || chars_before[t.byte_end] == kInsideCharacter) {
      return common::fail(fmt::format("analyser token at bytes {}-{} starts or ends inside a character",
                                      t.byte_start, t.byte_end));
    }
    // Only a step backwards is refused. A gap between tokens passes, and `with_skipped_text` fills
    // it later.
    if (t.byte_start < previous_end) {
      return common::fail(fmt::format("analyser token at bytes {}-{} overlaps the token before it",
                                      t.byte_start, t.byte_end));
    }
    previous_end = t.byte_end;
    Token token = token_from_features(t.features);
    token.surface.assign(text.substr(t.byte_start, t.byte_end - t.byte_start));
    token.start = chars_before[t.byte_start];
    token.end = chars_before[t.byte_end];
    tokens.push_back(std::move(token));
  }
  return tokens;
}

common::Result<std::vector<Token>> segment(const Analyzer& analyzer, std::string_view text) {
  auto raw = analyzer.tokenize(text);
  if (!raw) return common::fail(std::move(raw).error().context("segment"));
  return common::with_context(tokens_from_analyzer(text, *raw), "segment");
}

}  // namespace engine::ja
