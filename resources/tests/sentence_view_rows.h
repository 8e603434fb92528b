// How the sentence view reads each word of a Japanese sentence, one row per word, for the judged
// tables of whole sentences (judged/japanese_passages.tsv, judged/kana_sentences.tsv), and where it
// reads a word otherwise than the popup at the same point (judged/kana_sentences_popup.tsv).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/json.h"
#include "core/lookup.h"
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

// An entry as headword【reading】, the headword alone where the reading is empty or the same.
inline std::string entry_text(const std::string& word, const std::string& reading) {
  return reading.empty() || reading == word ? word : word + "【" + reading + "】";
}

// One content word of a breakdown whose entry is not the popup's first entry at the word's start:
// its number among the words `words_of` lists, the word, the view's entry and the popup's ("-" for
// none).
struct PopupDifference {
  size_t number = 0;
  std::string word, view, popup;
};

// The content words of a sentence's breakdown that the view reads otherwise than the popup reads
// the sentence at their start (the sentence as the captured text, the pointer on the word).
inline std::vector<PopupDifference> popup_differences(const engine::Engine& engine, const std::string& sentence) {
  std::vector<PopupDifference> out;
  const common::Json view = present::sentence::sentence_payload(engine, sentence);
  size_t number = 0;
  for (const auto& w : view["words"]) {
    const std::string surface = w["surface"].get<std::string>();
    if (w["kind"] == "symbol" || !present::has_japanese(surface)) continue;
    ++number;
    if (w["kind"] != "content") continue;
    const std::string shown =
        w.contains("entry") ? entry_text(w["entry"].value("word", ""), w["entry"].value("reading", "")) : "-";
    const common::Json p = core::lookup_scanned_text(engine, sentence, w["start"].get<size_t>(), "accessibility", false);
    std::string first = "-";
    if (p.value("kind", "") == "terms" && !p["result"]["entries"].empty()) {
      const common::Json& e = p["result"]["entries"][0];
      first = entry_text(e.value("expression", ""), e.value("reading", ""));
    }
    if (shown != first) out.push_back({number, surface, shown, first});
  }
  return out;
}

}  // namespace sentence_view_rows
