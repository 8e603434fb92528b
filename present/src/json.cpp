// Encoders of engine records: field-by-field copies into sorted JSON objects.
#include "present/json.h"

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace present {

using common::Json;

namespace {

// An absent value is written as null under its key rather than left out, so a record has the same
// keys whether or not the value is set. An empty string that is set stays "" and can be told from
// null.
Json optional_text(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

// Tests whether a value is set, not whether it is non-zero: a stored 0 is written as 0, and null
// means that there is no number.
Json optional_integer(const std::optional<int64_t>& value) { return value ? Json(*value) : Json(nullptr); }

// Starting from Json::array() makes an empty list come out as [], not null.
Json texts(std::span<const std::string> items) {
  Json out = Json::array();
  for (const std::string& s : items) out.push_back(s);
  return out;
}

Json integers(std::span<const int64_t> items) {
  Json out = Json::array();
  for (int64_t v : items) out.push_back(v);
  return out;
}

// A list of records through one encoder, in list order.
template <class T, class F>
Json array_of(std::span<const T> items, F encode) {
  // The encoder sees each item as const, so records that go through here are copied. Encoders that
  // hand their fields over loop by hand instead.
  Json out = Json::array();
  for (const T& item : items) out.push_back(encode(item));
  return out;
}

}  // namespace

// A segment with text 食 and reading た gives {"reading": "た", "text": "食"}; one without a reading
// keeps the key, with null.
Json furigana_json(const engine::ja::FuriganaSegment& segment) {
  Json out = Json::object();
  out["text"] = segment.text;
  out["reading"] = optional_text(segment.reading);
  return out;
}

Json inflection_step_json(const engine::ja::InflectionStep& step) {
  Json out = Json::object();
  out["name"] = step.name;
  out["description"] = optional_text(step.description);
  return out;
}

Json inflection_steps_json(std::span<const engine::ja::InflectionStep> steps) {
  return array_of(steps, inflection_step_json);
}

Json frequency_json(const engine::ja::FrequencyInfo& frequency) {
  Json out = Json::object();
  out["dictionary"] = frequency.dictionary;
  // The number may be missing while the display text is still written, so a reader has to accept
  // null here.
  out["value"] = optional_integer(frequency.value);
  out["display"] = frequency.display;
  return out;
}

Json pitch_accent_json(const engine::ja::PitchAccent& accent) {
  Json out = Json::object();
  out["position"] = accent.position;
  out["nasal"] = integers(accent.nasal);
  out["devoice"] = integers(accent.devoice);
  out["tags"] = texts(accent.tags);
  return out;
}

Json pitch_json(const engine::ja::PitchInfo& pitch) {
  Json out = Json::object();
  out["dictionary"] = pitch.dictionary;
  out["reading"] = pitch.reading;
  // The span is spelled out because array_of deduces T from a std::span<const T>, and template
  // deduction does not look through the conversion from another container.
  out["accents"] = array_of(std::span<const engine::ja::PitchAccent>(pitch.accents), pitch_accent_json);
  return out;
}

Json tag_json(const engine::ja::TagInfo& tag) {
  Json out = Json::object();
  out["name"] = tag.name;
  out["category"] = tag.category;
  out["notes"] = tag.notes;
  return out;
}

Json tags_json(std::span<const engine::ja::TagInfo> tags) { return array_of(tags, tag_json); }

namespace {

// A field of a record the encoder reads (`Record` a reference: copied) or is handed (`Record` a
// value: moved out, so a glossary changes owner rather than being copied whole).
template <class Record, class Field>
decltype(auto) field_of(Field& field) {
  if constexpr (std::is_lvalue_reference_v<Record>) {
    return std::as_const(field);
  } else {
    return std::move(field);
  }
}

// Definition is deduced as a reference for a named record and as the plain type for one handed
// over; field_of reads that difference to choose between copying and moving.
template <class Definition>
Json encode_definition(Definition&& definition) {
  Json out = Json::object();
  out["dictionary"] = field_of<Definition>(definition.dictionary);
  out["dictionaryId"] = definition.dictionary_id;
  // The tags are copied in both cases, since tags_json takes a read-only span.
  out["tags"] = tags_json(definition.tags);
  // When the record was handed over, its glossary is moved from after this line, so nothing later
  // may read it.
  out["glossary"] = field_of<Definition>(definition.glossary);
  out["score"] = definition.score;
  return out;
}

// Handed an entry, this moves out its expression, reading, source text and definitions; the other
// fields go through encoders that take const access and are copied.
template <class Entry>
Json encode_entry(Entry&& entry) {
  Json out = Json::object();
  out["expression"] = field_of<Entry>(entry.expression);
  out["reading"] = field_of<Entry>(entry.reading);
  out["furigana"] = array_of(std::span<const engine::ja::FuriganaSegment>(entry.furigana), furigana_json);
  out["sourceText"] = field_of<Entry>(entry.source_text);
  // The cast fixes the number as an unsigned 64-bit integer, whatever width the length has on the
  // platform.
  out["sourceLength"] = static_cast<uint64_t>(entry.source_length);
  Json chains = Json::array();
  // Each chain keeps its own inner array: two chains of two steps and one step give [[a, b], [c]].
  // Flattening them would lose which steps belong together.
  for (const engine::ja::InflectionChain& chain : entry.inflection_chains) chains.push_back(inflection_steps_json(chain));
  out["inflectionChains"] = std::move(chains);
  out["frequencies"] = array_of(std::span<const engine::ja::FrequencyInfo>(entry.frequencies), frequency_json);
  out["pitches"] = array_of(std::span<const engine::ja::PitchInfo>(entry.pitches), pitch_json);
  out["jlpt"] = optional_text(entry.jlpt);
  out["idea"] = optional_text(entry.idea);
  Json definitions = Json::array();
  for (auto& d : entry.definitions) {
    // The loop variable is a named lvalue even when the entry was handed over, so the mode is
    // passed on explicitly. A const TermEntry& yields a const Definition&, which copies; a plain
    // TermEntry yields a Definition&&, which is no lvalue reference and so moves.
    definitions.push_back(encode_definition<decltype(field_of<Entry>(d))>(field_of<Entry>(d)));
  }
  out["definitions"] = std::move(definitions);
  return out;
}

template <class Result>
Json encode_lookup(Result&& result) {
  Json out = Json::object();
  out["originalTextLength"] = static_cast<uint64_t>(result.original_text_length);
  Json entries = Json::array();
  // Passes the copy or move choice one level down, as encode_entry does for its definitions, so it
  // reaches each glossary.
  for (auto& e : result.entries) entries.push_back(encode_entry<decltype(field_of<Result>(e))>(field_of<Result>(e)));
  out["entries"] = std::move(entries);
  return out;
}

}  // namespace

Json definition_json(const engine::ja::Definition& definition) { return encode_definition(definition); }

Json term_entry_json(const engine::ja::TermEntry& entry) { return encode_entry(entry); }

// array_of takes the encoder by its bare name, so a second overload of term_entry_json would leave
// the compiler unable to deduce which one is meant.
Json term_entries_json(std::span<const engine::ja::TermEntry> entries) { return array_of(entries, term_entry_json); }

// Leaves the result intact, at the price of copying its glossaries.
Json term_lookup_json(const engine::ja::LookupResult& result) { return encode_lookup(result); }

// A named rvalue reference is itself an lvalue, so without std::move this would quietly take the
// copying path. The caller must not rely on the entries' moved fields afterwards.
Json term_lookup_json(engine::ja::LookupResult&& result) { return encode_lookup(std::move(result)); }

Json kanji_entry_json(const engine::KanjiEntry& entry) {
  Json out = Json::object();
  out["character"] = entry.character;
  out["dictionary"] = entry.dictionary;
  out["onyomi"] = texts(entry.onyomi);
  out["kunyomi"] = texts(entry.kunyomi);
  out["tags"] = tags_json(entry.tags);
  out["meanings"] = texts(entry.meanings);
  // Assigned whole, with no encoder of its own, so its shape follows the engine's record.
  out["stats"] = entry.stats;
  return out;
}

Json kanji_entries_json(std::span<const engine::KanjiEntry> entries) { return array_of(entries, kanji_entry_json); }

Json english_example_json(const engine::english::EnglishExample& example) {
  Json out = Json::object();
  out["en"] = example.en;
  out["zh"] = example.zh;
  return out;
}

Json english_entry_json(const engine::english::EnglishEntry& entry) {
  Json out = Json::object();
  out["word"] = entry.word;
  out["kk"] = optional_text(entry.kk);
  out["ipa"] = optional_text(entry.ipa);
  out["baseOf"] = optional_text(entry.base_of);
  out["cefr"] = optional_text(entry.cefr);
  out["rank"] = optional_integer(entry.rank);
  out["translation"] = texts(entry.translation);
  out["sentences"] = array_of(std::span<const engine::english::EnglishExample>(entry.sentences), english_example_json);
  out["idea"] = optional_text(entry.idea);
  out["phrase"] = entry.phrase;
  out["featured"] = entry.featured;
  return out;
}

Json english_entries_json(std::span<const engine::english::EnglishEntry> entries) {
  return array_of(entries, english_entry_json);
}

Json english_gloss_json(const engine::english::EnglishGloss& gloss) {
  Json out = Json::object();
  out["word"] = gloss.word;
  // The key differs from the field: the record's translation is sent as "gloss".
  out["gloss"] = gloss.translation;
  out["cefr"] = optional_text(gloss.cefr);
  return out;
}

Json english_glosses_json(std::span<const engine::english::EnglishGloss> glosses) {
  return array_of(glosses, english_gloss_json);
}

namespace {

// Shared by plain concepts and idea nodes so that both carry the same nine keys. The first six
// values are all strings, so swapped arguments would still compile; keep the callers in the order
// of this signature.
void put_concept_fields(Json& out, const std::string& id, const std::string& ja, const std::string& reading,
                        const std::string& zh, const std::string& en, const std::string& pos,
                        const std::optional<std::string>& jlpt, const std::optional<std::string>& cefr,
                        const std::optional<std::string>& category) {
  out["id"] = id;
  out["ja"] = ja;
  out["reading"] = reading;
  out["zh"] = zh;
  out["en"] = en;
  out["pos"] = pos;
  out["jlpt"] = optional_text(jlpt);
  out["cefr"] = optional_text(cefr);
  out["category"] = optional_text(category);
}

}  // namespace

Json concept_json(const engine::graph::Concept& node) {
  Json out = Json::object();
  put_concept_fields(out, node.id, node.ja, node.reading, node.zh, node.en, node.pos, node.jlpt, node.cefr,
                     node.category);
  return out;
}

Json concepts_json(std::span<const engine::graph::Concept> nodes) { return array_of(nodes, concept_json); }

Json idea_node_json(const engine::graph::IdeaNode& node) {
  Json out = Json::object();
  put_concept_fields(out, node.id, node.ja, node.reading, node.zh, node.en, node.pos, node.jlpt, node.cefr,
                     node.category);
  // Written as the name why_name gives, so readers do not depend on the engine's internal value.
  out["why"] = std::string(engine::graph::why_name(node.why));
  out["via"] = optional_text(node.via);
  return out;
}

Json idea_map_json(const engine::graph::IdeaMap& map) {
  Json out = Json::object();
  out["lang"] = map.english ? "en" : "ja";
  // The centre is encoded as a plain concept, so unlike the nodes of the rings it has no "why" or
  // "via".
  out["center"] = concept_json(map.center);
  Json rings = Json::array();
  // One inner array for each ring, in order. An empty ring stays as [], which keeps the rings
  // after it at their index.
  for (const auto& ring : map.rings) rings.push_back(array_of(std::span<const engine::graph::IdeaNode>(ring), idea_node_json));
  out["rings"] = std::move(rings);
  out["more"] = map.more;
  return out;
}

Json dictionary_json(const engine::DictionarySummary& dictionary) {
  Json out = Json::object();
  out["id"] = dictionary.id;
  out["title"] = dictionary.title;
  out["revision"] = optional_text(dictionary.revision);
  out["description"] = optional_text(dictionary.description);
  out["enabled"] = dictionary.enabled;
  out["priority"] = dictionary.priority;
  out["termCount"] = dictionary.term_count;
  out["kanjiCount"] = dictionary.kanji_count;
  return out;
}

Json dictionaries_json(std::span<const engine::DictionarySummary> dictionaries) {
  return array_of(dictionaries, dictionary_json);
}

Json import_summary_json(const engine::import::ImportSummary& summary) {
  Json out = Json::object();
  // The same kind of record calls this "id" in dictionary_json; here the key is "dictionaryId".
  out["dictionaryId"] = summary.dictionary_id;
  out["title"] = summary.title;
  out["revision"] = optional_text(summary.revision);
  out["termCount"] = summary.term_count;
  out["kanjiCount"] = summary.kanji_count;
  out["tagCount"] = summary.tag_count;
  out["termMetaCount"] = summary.term_meta_count;
  return out;
}

Json completions_json(std::span<const engine::Completion> completions) {
  Json out = Json::array();
  // A completion is a two-element array, not an object: the word at index 0 and its detail at
  // index 1. The order is therefore part of the format.
  for (const engine::Completion& c : completions) out.push_back(Json::array({c.word, c.detail}));
  return out;
}

}  // namespace present
