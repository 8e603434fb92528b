// The search box's payload.
#include "present/search.h"

#include <string>

#include "common/error.h"
#include "common/log.h"
#include "common/text.h"
#include "engine/english/entry.h"
#include "engine/graph/idea_graph.h"
#include "engine/ja/entries.h"
#include "present/json.h"
#include "present/sentence.h"
#include "present/text.h"

namespace present {

using common::Json;

// The first script found decides the branch: kana, then kanji, then ASCII letters. The first two
// return early, so 食べる, which has kana, gets terms but not the word lists a query of kanji alone
// gets.
common::Json search_payload(const engine::Engine& engine, std::string_view text) {
  const std::string query(common::trim_whitespace(text));
  Json payload = Json::object();
  payload["kind"] = "search";
  payload["query"] = query;
  payload["source"] = "search";
  // A blank query still carries kind, query and source, but no result keys.
  if (query.empty()) return payload;

  const bool kana = has_kana(query);
  if (kana && sentence::is_sentence(engine, query)) {
    payload["analysis"] = sentence::sentence_payload(engine, query);
  }
  // Four words or more. The English lookup below still runs, so one payload can hold both the
  // analysis and the word results.
  if (!has_japanese(query) && ascii_word_count(query) > 3) {
    payload["analysis"] = sentence::english_sentence_payload(engine, query);
  }

  if (kana) {
    if (auto found = engine.lookup_terms(query)) payload["terms"] = term_lookup_json(*found);
    return payload;
  }

  if (has_kanji(query)) {
    if (auto found = engine.lookup_terms(query)) {
      Json entries = Json::array();
      for (const engine::ja::TermEntry& e : found->entries) {
        // Keeps exact spellings only; terms is set even when none match, with an empty entries
        // array.
        if (e.expression == query) entries.push_back(term_entry_json(e));
      }
      Json terms = Json::object();
      terms["entries"] = std::move(entries);
      payload["terms"] = std::move(terms);
    }
    payload["jaWords"] = concepts_json(engine.japanese_for_chinese(query, kChineseWordLimit));
    if (auto glosses = engine.english_for_chinese(query, kChineseWordLimit)) {
      payload["enWords"] = english_glosses_json(*glosses);
    } else {
      // A failed gloss lookup costs only enWords: terms and jaWords are still returned.
      common::log::warn("present", "english for chinese: {}", common::error_text(glosses.error()));
    }
    return payload;
  }

  if (has_ascii_letter(query)) {
    if (auto found = engine.lookup_english(query)) payload["english"] = english_entries_json(*found);
    payload["jaWords"] = concepts_json(engine.japanese_for_english(query, kEnglishWordLimit));
  }
  return payload;
}

}  // namespace present
