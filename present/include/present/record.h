// History records made from shown payloads, and the context pieces that go into payloads.
//
// Every word the user looks up goes into the study history as one flat `LookupRecord` (defined
// with the history, engine/history/records.h). `record_from_payload` builds it from the very
// payload the popup showed, so the history keeps what the user saw. The other operations supply
// the parts of a payload and of a record:
//   * the text around the cursor in captured screen text: the Japanese sentence, the English
//     sentence and the surrounding line (`sentence_at`, `english_sentence_at`, `context_line`);
//   * the details of an entry in its JSON form: a gloss made from its first definitions and the
//     example sentences found inside structured glossaries (`term_details`, `english_details`).
//
// Offsets count characters (Unicode scalar values); an offset past the end means the end.
// Missing keys and values of the wrong kind read as empty texts, empty lists or absent levels;
// nothing here fails. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.h"
#include "engine/history/records.h"

namespace present::record {

using engine::history::HistoryExample;
using engine::history::LookupRecord;

// A gloss and example sentences of one entry.
struct EntryDetails {
  std::string gloss;
  std::vector<HistoryExample> examples;

  bool operator==(const EntryDetails&) const = default;
};

// Context windows of `context_line`, in characters before and after the cursor.
inline constexpr size_t kContextBefore = 40;
inline constexpr size_t kContextAfter = 60;
// Longest record gloss before it is clipped with "…".
inline constexpr size_t kRecordGlossMax = 120;

// Whether a character ends a Japanese sentence: 。！？!? or a line break (line feed or carriage
// return). The one definition of a Japanese sentence's end: the payload's sentence, the stretch
// the lookup's rules read and the words before the cursor they read with the query all end there.
bool is_japanese_terminator(char32_t c);

// The character offsets [first, second) of the Japanese sentence around the offset: from just
// after the previous terminator to the next one, which is included.
std::pair<size_t, size_t> sentence_bounds(std::string_view text, size_t offset);

// The Japanese sentence of the text between `bounds` (as `sentence_bounds` gives them), trimmed.
// Empty unless it holds more than three Japanese characters.
std::string sentence_between(std::string_view text, std::pair<size_t, size_t> bounds);

// The Japanese sentence around the offset: `sentence_between` of its `sentence_bounds`.
std::string sentence_at(std::string_view text, size_t offset);

// The line around the offset (between line feeds), cut to 40 characters before and 60 after the
// offset, trimmed, with "…" in front when the line was cut at its start and "…" after it when cut
// at its end.
std::string context_line(std::string_view text, size_t offset);

// The English sentence around the offset, bounded by `is_sentence_end`; trimmed. Empty unless it
// has more than three ASCII words. Only the sentence's own stretch of the text is read: a window of
// `kEnglishSentenceWindow` bytes on each side of the offset, four times wider each time the sentence
// runs past it.
std::string english_sentence_at(std::string_view text, size_t offset);
inline constexpr size_t kEnglishSentenceWindow = 256;

// Whether the character at `i` ends an English sentence: a line break, "!" or "?", or a period
// that is last or followed by white space, a straight double quote, ")" or "”", and whose word
// (the letters and periods right before it) is not a single letter, holds no period and is no
// common abbreviation (mr, dr, etc, …). `i` must be below chars.size().
bool is_sentence_end(std::u32string_view chars, size_t i);

// The text of a structured-glossary node: strings depth first, list items ("li") separated by
// "; ", pictures, ruby readings and attribution footnotes left out; trimmed.
std::string node_text(const common::Json& node);

// A text of more than 120 characters becomes its first 120 and "…".
std::string clip_record_gloss(std::string_view text);

// The string elements of a JSON array, in order; empty for anything else.
std::vector<std::string> string_items(const common::Json& value);

// Gloss and examples of a term entry in its JSON form: the glosses of its first two definitions
// (the texts marked as glosses when a definition marks any, else its plain texts) joined with
// "；" and clipped to 120 characters; the first two example sentences of all definitions.
EntryDetails term_details(const common::Json& entry);

// Gloss and examples of an English entry in its JSON form: its translations joined with "；" and
// clipped; its first two sentences with their translations, keyed by the entry's word.
EntryDetails english_details(const common::Json& entry);

// The record of a shown payload of kind "terms", "english" or "kanji", made from its first entry
// and its "context"; none for any other payload or one that holds no recordable entry.
std::optional<LookupRecord> record_from_payload(const common::Json& payload);

}  // namespace present::record
