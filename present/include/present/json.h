// The one JSON form of every engine record.
//
// Everything the popup, the search box, the words window, the history and the MCP server receive
// from the engine is JSON, built here and nowhere else: the bridge's result methods, the lookup
// payloads of the popup, the search and sentence payloads and the history records all call these
// encoders, so one record always has one form.
//
// Rules shared by every encoder:
//   * a record becomes a `common::Json` object holding all of its keys; an absent optional value
//     is null, never a missing key; an empty list is [];
//   * objects are sorted maps, so the written text has its keys in ascending byte order;
//   * signed 64-bit fields are written as signed integers, lengths and counts as unsigned ones;
//   * stored JSON values (a definition's glossary, a kanji's statistics) are copied unchanged;
//   * lists keep their order: nothing is sorted, filtered or deduplicated.
// Encoders copy; they never change the record and cannot fail.
//
// Pure functions; any thread.
#pragma once

#include <span>

#include "common/json.h"
#include "engine/engine.h"
#include "engine/english/entry.h"
#include "engine/graph/idea_graph.h"
#include "engine/import/yomitan.h"
#include "engine/ja/completion.h"
#include "engine/ja/entries.h"
#include "engine/ja/kanji.h"
#include "engine/ja/types.h"

namespace present {

// ---- Japanese term lookups ----

// {"text", "reading" (null for a piece that needs none)}
common::Json furigana_json(const engine::ja::FuriganaSegment& segment);
// {"name", "description" (or null)}; also the steps of a sentence word.
common::Json inflection_step_json(const engine::ja::InflectionStep& step);
common::Json inflection_steps_json(std::span<const engine::ja::InflectionStep> steps);
// {"dictionary", "value" (or null), "display"}
common::Json frequency_json(const engine::ja::FrequencyInfo& frequency);
// {"position", "nasal", "devoice", "tags"}
common::Json pitch_accent_json(const engine::ja::PitchAccent& accent);
// {"dictionary", "reading", "accents"}
common::Json pitch_json(const engine::ja::PitchInfo& pitch);
// {"name", "category", "notes"}
common::Json tag_json(const engine::ja::TagInfo& tag);
common::Json tags_json(std::span<const engine::ja::TagInfo> tags);
// {"dictionary", "dictionaryId", "tags", "glossary", "score"}
common::Json definition_json(const engine::ja::Definition& definition);

// The eleven keys "expression", "reading", "furigana", "sourceText", "sourceLength",
// "inflectionChains", "frequencies", "pitches", "jlpt", "idea", "definitions".
common::Json term_entry_json(const engine::ja::TermEntry& entry);
// The same encoder under the name the sentence and record builders use.
inline common::Json term_entry_to_value(const engine::ja::TermEntry& entry) { return term_entry_json(entry); }
common::Json term_entries_json(std::span<const engine::ja::TermEntry> entries);
// {"entries", "originalTextLength"}: the "result" of a "terms" payload and the answer of
// "lookup_text".
common::Json term_lookup_json(const engine::ja::LookupResult& result);
// The same JSON from a result handed over, its glossaries and texts moved into it, not copied.
common::Json term_lookup_json(engine::ja::LookupResult&& result);
inline common::Json lookup_result_json(const engine::ja::LookupResult& result) { return term_lookup_json(result); }

// ---- kanji ----

// {"character", "dictionary", "onyomi", "kunyomi", "tags", "meanings", "stats"}
common::Json kanji_entry_json(const engine::KanjiEntry& entry);
common::Json kanji_entries_json(std::span<const engine::KanjiEntry> entries);

// ---- English ----

// {"en", "zh"}
common::Json english_example_json(const engine::english::EnglishExample& example);
// {"word", "kk", "ipa", "baseOf", "cefr", "rank", "translation", "sentences", "idea", "phrase",
// "featured"}
common::Json english_entry_json(const engine::english::EnglishEntry& entry);
common::Json english_entries_json(std::span<const engine::english::EnglishEntry> entries);
// {"word", "gloss" (the translation text), "cefr"}
common::Json english_gloss_json(const engine::english::EnglishGloss& gloss);
common::Json english_glosses_json(std::span<const engine::english::EnglishGloss> glosses);

// ---- word graph ----

// {"id", "ja", "reading", "zh", "en", "pos", "jlpt", "cefr", "category"}
common::Json concept_json(const engine::graph::Concept& node);
common::Json concepts_json(std::span<const engine::graph::Concept> nodes);
// The nine concept keys and "why" (the kind's name) and "via" (or null).
common::Json idea_node_json(const engine::graph::IdeaNode& node);
// {"lang" ("en" or "ja"), "center", "rings", "more"}
common::Json idea_map_json(const engine::graph::IdeaMap& map);

// ---- dictionaries ----

// {"id", "title", "revision", "description", "enabled", "priority", "termCount", "kanjiCount"}
common::Json dictionary_json(const engine::DictionarySummary& dictionary);
common::Json dictionaries_json(std::span<const engine::DictionarySummary> dictionaries);
// {"dictionaryId", "title", "revision", "termCount", "kanjiCount", "tagCount", "termMetaCount"}
common::Json import_summary_json(const engine::import::ImportSummary& summary);

// ---- completion ----

// [[word, detail], ...] in the engine's order.
common::Json completions_json(std::span<const engine::Completion> completions);

}  // namespace present
