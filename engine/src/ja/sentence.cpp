// Sentence analysis: words from analyser tokens, and `Engine::analyze_sentence`.
#include "engine/ja/sentence.h"

#include "common/text.h"
#include "engine/engine.h"
#include "engine/ja/candidates.h"
#include "engine/ja/normalize.h"
#include "engine/ja/segment.h"

namespace engine::ja::sentence {

namespace {

bool inflects(const Token& t) { return t.pos == "動詞" || t.pos == "形容詞"; }

// Appends the steps of the tokens from `j` on that attach to the word; returns the index just
// past the word and whether the walk stopped at a token that does not attach.
size_t attach_following(std::span<const Token> tokens, size_t j, std::vector<InflectionStep>& steps, bool& stopped) {
  // Needs j >= 1, since each token is compared with the one directly before it, not with the head
  // of the word. When `stopped` is true the returned index is a valid token; when it is false the
  // tokens ran out.
  stopped = false;
  while (j < tokens.size()) {
    if (!candidates::attaches(tokens[j - 1], tokens[j])) {
      stopped = true;
      break;
    }
    for (InflectionStep& s : candidates::attached_steps(tokens[j])) steps.push_back(std::move(s));
    ++j;
  }
  return j;
}

}  // namespace

std::string pos_label(const Token& first, size_t token_count) {
  const std::string& pos = first.pos;
  if (pos == "名詞") {
    // `analyze_tokens` joins further tokens to a noun only when する follows it, so a noun of
    // several tokens is labelled as a verb: 勉強 alone is a noun, 勉強 + し is a verb.
    if (token_count > 1) return "動詞";
    const std::string& d = first.pos_detail;
    if (d == "数") return "數詞";
    if (d == "接尾") return "接尾詞";
    if (d == "代名詞") return "代名詞";
    if (d == "固有名詞") return "專有名詞";
    if (d == "形容動詞語幹") return "な形容詞";
    return "名詞";
  }
  static const std::pair<std::string_view, std::string_view> kLabels[] = {
      {"動詞", "動詞"},     {"形容詞", "い形容詞"}, {"副詞", "副詞"},     {"連体詞", "連體詞"},
      {"接続詞", "接續詞"}, {"感動詞", "感嘆詞"},   {"助動詞", "助動詞"}, {"助詞", "助詞"},
      {"接頭詞", "接頭詞"}, {"記号", "符號"},       {"フィラー", "填充詞"},
  };
  for (const auto& [ipadic, label] : kLabels) {
    if (pos == ipadic) return std::string(label);
  }
  return "其他";
}

std::string word_kind(const Token& first) {
  // The blank test looks at the surface, so whitespace counts as a symbol whatever part of speech
  // the analyser gave it.
  if (first.pos == "記号" || common::trim_whitespace(first.surface).empty()) return "symbol";
  if (first.pos == "助詞" || first.pos == "助動詞") return "function";
  return "content";
}

// Works in character positions, as `Token::start` and `Token::end` do. For "猫 犬" with tokens at
// 0-1 and 2-3 it adds a gap token at 1-2, so the surfaces joined together give the whole text
// again.
std::vector<Token> with_skipped_text(std::string_view text, std::span<const Token> tokens) {
  std::vector<Token> out;
  out.reserve(tokens.size());
  auto add_gap = [&](size_t from, size_t to) {
    if (to <= from) return;
    Token gap;
    gap.surface = std::string(common::substr_chars(text, from, to - from));
    gap.pos = "記号";
    gap.pos_detail = "空白";
    gap.conjugation_type = "*";
    gap.conjugation_form = "*";
    // A gap reads as itself. An empty reading would count as unknown in `analyze_tokens`.
    gap.reading = gap.surface;
    gap.base = gap.surface;
    gap.start = from;
    gap.end = to;
    out.push_back(std::move(gap));
  };
  size_t previous_end = 0;
  for (const Token& t : tokens) {
    add_gap(previous_end, t.start);
    out.push_back(t);
    previous_end = std::max(previous_end, t.end);
  }
  add_gap(previous_end, common::char_count(text));
  return out;
}

// Each round builds one word from the tokens i up to e, then goes on at e. Since e is at least i +
// 1, the loop always moves forward and every token lands in exactly one word.
std::vector<SentenceWord> analyze_tokens(std::span<const Token> tokens) {
  using normalize::katakana_to_hiragana;
  std::vector<SentenceWord> words;
  const size_t n = tokens.size();
  size_t i = 0;
  while (i < n) {
    const Token& t = tokens[i];
    std::string base = t.base.value_or(t.surface);
    std::string base_reading = katakana_to_hiragana(t.reading);
    std::vector<InflectionStep> steps;
    size_t e = i + 1;

    if (inflects(t)) {
      bool stopped = false;
      e = attach_following(tokens, i + 1, steps, stopped);
      // The token that ended the walk is passed along as context; there is none at the end of the
      // text.
      auto s = candidates::conjugation_step(tokens[e - 1].conjugation_form, stopped ? &tokens[e] : nullptr);
      // The word's own conjugation step counts only when it ends in a verb or adjective (the
      // form of a trailing auxiliary is already in its own step).
      if (s && (e == i + 1 || inflects(tokens[e - 1]))) steps.push_back(std::move(*s));
      // The token's reading belongs to its surface, so it is the base's reading only when the two
      // are equal. For 食べ with base 食べる it is left empty instead of giving a wrong reading.
      base_reading = t.base && *t.base == t.surface ? katakana_to_hiragana(t.reading) : std::string();
    } else if (t.pos == "名詞" && t.pos_detail == "サ変接続" && i + 1 < n && tokens[i + 1].pos == "動詞" &&
               tokens[i + 1].base == "する") {
      // The noun and its する become one verb: 勉強 + し has the surface 勉強し and the base 勉強する. The
      // walk starts at i + 2, so the first token tested for attaching is compared with the する
      // token.
      base = t.surface + "する";
      base_reading = katakana_to_hiragana(t.reading) + "する";
      bool stopped = false;
      e = attach_following(tokens, i + 2, steps, stopped);
      auto s = candidates::conjugation_step(tokens[e - 1].conjugation_form, stopped ? &tokens[e] : nullptr);
      // With nothing attached, tokens[e - 1] is the する token itself, so this step describes its
      // own form.
      if (s && e == i + 2) steps.push_back(std::move(*s));
    }

    SentenceWord word;
    bool reading_known = true;
    for (size_t k = i; k < e; ++k) {
      word.surface += tokens[k].surface;
      if (tokens[k].reading.empty()) reading_known = false;
      word.reading += katakana_to_hiragana(tokens[k].reading);
    }
    // One unknown part clears the whole reading, since a partial one would not match the surface.
    if (!reading_known) word.reading.clear();
    word.start = t.start;
    word.end = tokens[e - 1].end;
    word.base = std::move(base);
    word.base_reading = std::move(base_reading);
    word.pos = pos_label(t, e - i);
    word.detail = t.pos_detail;
    word.inflection = std::move(steps);
    word.kind = word_kind(t);
    words.push_back(std::move(word));
    i = e;
  }
  return words;
}

}  // namespace engine::ja::sentence

namespace engine {

common::Result<std::vector<ja::SentenceWord>> Engine::analyze_sentence(std::string_view text) const {
  // Without a segmenter the result is an empty list, not an error.
  if (!segmenter) return std::vector<ja::SentenceWord>{};
  auto tokens = KV_TRY(ja::segment(*segmenter, text));
  // Gaps are filled before words are built, so a blank stands between its neighbours: a noun, a
  // space and する are not joined, because the token after the noun is then the gap.
  return ja::sentence::analyze_tokens(ja::sentence::with_skipped_text(text, tokens));
}

}  // namespace engine
