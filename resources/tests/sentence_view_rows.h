// How the sentence view reads each word of a Japanese sentence, one row per word, for the judged
// tables of whole sentences (judged/japanese_passages.tsv, judged/kana_sentences.tsv).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/json.h"
#include "engine/engine.h"
#include "present/sentence.h"
#include "present/text.h"

namespace sentence_view_rows {

// How the sentence view reads a word: the entry it takes and its gloss ("入る【はいる】: 進入"), the
// note of a function word ("助: …"), or nothing.
inline std::string reading_of(const common::Json& w) {
  if (w.contains("note")) return "助: " + w["note"].get<std::string>();
  if (!w.contains("entry")) return {};
  const std::string word = w["entry"].value("word", ""), reading = w["entry"].value("reading", "");
  std::string out = reading.empty() || reading == word ? word : word + "【" + reading + "】";
  return out + ": " + w.value("gloss", "");
}

// The words of a sentence's breakdown that hold a Japanese letter, as (surface, reading) pairs.
inline std::vector<std::pair<std::string, std::string>> words_of(const engine::Engine& engine,
                                                                 const std::string& sentence) {
  std::vector<std::pair<std::string, std::string>> out;
  const common::Json view = present::sentence::sentence_payload(engine, sentence);
  for (const auto& w : view["words"]) {
    const std::string surface = w["surface"].get<std::string>();
    if (w["kind"] == "symbol" || !present::has_japanese(surface)) continue;
    out.emplace_back(surface, reading_of(w));
  }
  return out;
}

}  // namespace sentence_view_rows
