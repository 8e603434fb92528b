// Whether a beginner's text written in kana leads with the word meant, measured on real sentences
// rather than on lists of examples: sentences of a corpus written with kanji (tests/tanaka_ja, each
// half of the Tanaka Corpus's Japanese side) are written in kana, each word the analyser reads in
// kanji spelt by the analyser's reading of it (私はテニス部員です → わたしはテニスぶいんです), and each
// noun, verb and adjective so written is looked up as the popup looks up a point of text
// (core::lookup_scanned_text, the kana sentence as the captured text, the pointer on the word). The
// first entry is right when it is the word the sentence wrote in kanji (its dictionary form, or a
// spelling the entry names), or the word the popup shows at that point of the sentence as written,
// in the same reading (a longer word the analyser cut: いきがい, 生き甲斐; 下さい for ください). The
// word counts of data/tanaka_ja come from the development half alone; the coverage benchmark prints the shares of the reported half
// (kana_heldout_sweep).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/text.h"
#include "core/lookup.h"
#include "engine/engine.h"
#include "engine/ja/furigana.h"
#include "engine/ja/normalize.h"
#include "engine/ja/segment.h"
#include "engine/ja/sentence.h"

namespace kana_heldout {

// The kinds of words measured apart.
enum class Kind { Noun, InflectedVerb, PlainVerb, Adjective };
inline constexpr Kind kKinds[] = {Kind::Noun, Kind::InflectedVerb, Kind::PlainVerb, Kind::Adjective};

inline std::string_view kind_name(Kind kind) {
  switch (kind) {
    case Kind::Noun: return "nouns";
    case Kind::InflectedVerb: return "verbs in inflected forms";
    case Kind::PlainVerb: return "verbs in the dictionary form";
    case Kind::Adjective: return "adjectives";
  }
  return "";
}

// One word looked up: its kana sentence and where it starts there, the word the sentence wrote
// (its dictionary form and surface), and what the popup showed first for the kana and for the
// sentence as written.
struct Looked {
  Kind kind = Kind::Noun;
  std::string sentence;  // as written
  std::string kana;      // the sentence in kana
  size_t at = 0;         // the word's first character in `kana`
  std::string surface;   // the word as written
  std::string reading;   // in kana
  std::string base;      // its dictionary form
  std::string first;     // the first entry for the kana: headword【reading】
  std::string written;   // the first entry for the sentence as written
  bool right = false;
};

inline bool has_kanji(std::string_view text) {
  for (char32_t c : common::Chars(text)) {
    if (engine::ja::furigana::is_kanji(c) || c == U'々' || c == U'ヶ') return true;
  }
  return false;
}

// A word written with kanji as a text in kana writes it: its kanji by their reading in hiragana, the
// katakana it is written with as they are (フランス語 → フランスご, バス停 → バスてい), as a
// beginner's text does; the katakana are those the word and its reading share at either end.
inline std::string in_kana(std::string_view surface, std::string_view reading) {
  const std::u32string written = common::to_u32(surface), read = common::to_u32(reading);
  const auto katakana = [](char32_t c) { return (c >= U'ァ' && c <= U'ヺ') || c == U'ー'; };
  size_t front = 0, back = 0;
  while (front < written.size() && front < read.size() && katakana(written[front]) && written[front] == read[front]) {
    ++front;
  }
  while (back < written.size() - front && back < read.size() - front &&
         katakana(written[written.size() - 1 - back]) && written[written.size() - 1 - back] == read[read.size() - 1 - back]) {
    ++back;
  }
  const std::u32string middle = read.substr(front, read.size() - front - back);
  return common::to_utf8(read.substr(0, front) + engine::ja::normalize::katakana_to_hiragana(middle) +
                         read.substr(read.size() - back));
}

// The first entry of a popup payload: its headword and reading, and the headwords it names (the
// spellings of a word shown in kana, or of one that joins other spellings).
struct First {
  std::string expression, reading;
  std::vector<std::string> names;
  std::string label() const { return expression + "【" + reading + "】"; }
};

inline std::optional<First> first_entry(const common::Json& payload) {
  if (payload.value("kind", "") != "terms" || payload["result"]["entries"].empty()) return std::nullopt;
  const common::Json& e = payload["result"]["entries"][0];
  First f{e.value("expression", ""), e.value("reading", ""), {}};
  f.names.push_back(f.expression);
  for (const common::Json& d : e["definitions"]) {
    for (const common::Json& t : d["tags"]) {
      if (t.value("category", "") == "expression") f.names.push_back(t.value("name", ""));
    }
  }
  return f;
}

// The words of one sentence as written, looked up in its kana; none where the analyser reads a word
// in kanji without a reading (it cannot be written in kana).
inline std::vector<Looked> look_up_sentence(const engine::Engine& engine, const std::string& sentence) {
  std::vector<Looked> out;
  if (!engine.segmenter) return out;
  auto tokens = engine::ja::segment(*engine.segmenter, sentence);
  auto words = engine.analyze_sentence(sentence);
  if (!tokens || !words) return out;
  // The kana sentence, and where each token of the sentence as written starts in it.
  std::string kana;
  std::vector<size_t> kana_at(common::char_count(sentence) + 1, 0);
  size_t length = 0;
  for (const engine::ja::Token& t : *tokens) {
    kana_at[t.start] = length;
    std::string piece = t.surface;
    if (has_kanji(t.surface)) {
      if (t.reading.empty()) return {};
      piece = in_kana(t.surface, t.reading);
    }
    kana += piece;
    length += common::char_count(piece);
  }
  for (const engine::ja::SentenceWord& w : *words) {
    if (w.kind != "content" || !has_kanji(w.surface)) continue;
    Looked l;
    if (w.pos == "名詞") {
      l.kind = Kind::Noun;
    } else if (w.pos == "動詞") {
      l.kind = w.inflection.empty() && w.surface == w.base ? Kind::PlainVerb : Kind::InflectedVerb;
    } else if (w.pos == "い形容詞" || w.pos == "な形容詞") {
      l.kind = Kind::Adjective;
    } else {
      continue;
    }
    l.sentence = sentence;
    l.kana = kana;
    l.at = kana_at[w.start];
    l.surface = w.surface;
    l.reading = w.reading;
    l.base = w.base;
    const auto kana_first = first_entry(core::lookup_scanned_text(engine, kana, l.at, "accessibility", false));
    const auto written_first = first_entry(core::lookup_scanned_text(engine, sentence, w.start, "accessibility", false));
    if (kana_first) l.first = kana_first->label();
    if (written_first) l.written = written_first->label();
    if (kana_first) {
      // A noun and its する (勉強した) is the noun's entry too.
      const std::string noun = w.base.ends_with("する") && w.base.size() > 6 ? w.base.substr(0, w.base.size() - 6) : "";
      const auto& names = kana_first->names;
      const auto named = [&](std::string_view word) {
        return !word.empty() && std::find(names.begin(), names.end(), word) != names.end();
      };
      l.right = named(w.base) || named(noun) ||
                (written_first && named(written_first->expression) && written_first->reading == kana_first->reading);
    }
    out.push_back(std::move(l));
  }
  return out;
}

inline std::vector<Looked> look_up_all(const engine::Engine& engine, const std::vector<std::string>& sentences) {
  std::vector<Looked> out;
  for (const std::string& s : sentences) {
    std::vector<Looked> some = look_up_sentence(engine, s);
    out.insert(out.end(), std::make_move_iterator(some.begin()), std::make_move_iterator(some.end()));
  }
  return out;
}

// The share of words (of one kind, or all) whose first entry is right, in per cent.
inline double share(const std::vector<Looked>& looked, std::optional<Kind> kind = std::nullopt) {
  size_t all = 0, right = 0;
  for (const Looked& l : looked) {
    if (kind && l.kind != *kind) continue;
    ++all;
    right += l.right;
  }
  return all ? 100.0 * static_cast<double>(right) / static_cast<double>(all) : 0.0;
}

inline size_t count(const std::vector<Looked>& looked, Kind kind) {
  return static_cast<size_t>(std::count_if(looked.begin(), looked.end(), [&](const Looked& l) { return l.kind == kind; }));
}

// One row of a miss, as the judged table keeps it: kind, the kana sentence with the word marked,
// the word as written, its kana and its dictionary form, the first entry for the kana, the first
// entry for the sentence as written.
inline std::string miss_row(const Looked& l) {
  const std::string before(common::substr_chars(l.kana, 0, l.at));
  const std::string rest(common::substr_chars(l.kana, l.at, std::string::npos));
  return std::string(kind_name(l.kind)) + "\t" + before + "［" + rest + "\t" + l.surface + "\t" + l.reading + "\t" +
         l.base + "\t" +
         (l.first.empty() ? "-" : l.first) + "\t" + (l.written.empty() ? "-" : l.written);
}

}  // namespace kana_heldout
