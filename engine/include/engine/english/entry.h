// English dictionary lookups over the shipped read-only databases `en-dict.db` and `en-audio.db`.
//
// Records: `EnglishEntry` (one headword or phrase with its pronunciations, level, Chinese
// translation and example sentences), `EnglishExample`, and `EnglishGloss` (one Chinese-to-English
// match).
//
// Tables read from en-dict.db:
//   words(word, kk, ipa, cefr, rank, translation)   one row per headword; translation has one
//                                                    sense group per line
//   forms(form, lemma)                               inflected or variant form → base word
//   word_sentences(word, sentence, position)         example sentences of a word, by position
//   sentences(id, en, zh)                            an example sentence and its Chinese
//   kivomar_phrases(word)                            featured phrases
// and from en-audio.db: audio(word, mp3).
//
// Every function here works on a connection that the caller owns and has locked (the `Engine`
// keeps each connection behind its own mutex); none keeps state between calls apart from the
// connection's statement cache. Every outside value is bound as a parameter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace common::sql {
class Database;
}
namespace engine::graph {
class IdeaGraph;
}

namespace engine::english {

struct EnglishExample {
  std::string en;  // the English sentence
  std::string zh;  // its Chinese translation
  bool operator==(const EnglishExample&) const = default;
};

struct EnglishEntry {
  std::string word;                    // the headword (or phrase) as used for the row lookup
  std::optional<std::string> kk;       // KK pronunciation, as stored
  std::optional<std::string> ipa;      // IPA pronunciation, as stored
  std::optional<std::string> base_of;  // the query word this entry is the base of (JSON "baseOf")
  std::optional<std::string> cefr;     // CEFR level, as stored
  std::optional<int64_t> rank;         // frequency rank; smaller is more common
  std::vector<std::string> translation;  // the translation column, one element per line
  std::vector<EnglishExample> sentences;  // example sentences in position order
  std::optional<std::string> idea;     // id of the word's node in the word graph
  bool phrase = false;                 // made by the phrase finder
  bool featured = false;               // a phrase listed in kivomar_phrases
  bool operator==(const EnglishEntry&) const = default;
};

struct EnglishGloss {
  std::string word;                 // the English headword, or its base word
  std::string translation;          // the best-matching line of its translation, trimmed
  std::optional<std::string> cefr;  // CEFR level, as stored
  bool operator==(const EnglishGloss&) const = default;
};

// --- Word lookup --------------------------------------------------------------------------------

// The row of `word` with its examples, as an entry with base_of = `base`; none when there is no row.
// A column of an unexpected storage class (a NULL translation, text in rank, invalid UTF-8) is an
// error.
common::Result<std::optional<EnglishEntry>> read_english_entry(common::sql::Database& db, std::string_view word,
                                                               std::optional<std::string_view> base);

// The entries of one query word: the word itself, its base word from `forms`, else a base word
// reached by taking off a derivational suffix, else the entries of a known word hidden in a
// fragment with one or two stray letters at an end.
common::Result<std::vector<EnglishEntry>> resolve_lemma(common::sql::Database& db, std::string_view word);

// A known word inside a fragment of at least five ASCII letters that is not itself a word: neither
// a headword, nor a listed form, nor one of the other words the dictionary lists as known
// (`known_words`, CMUdict's names and words without an entry).
common::Result<std::optional<std::string>> trim_to_known_word(common::sql::Database& db, std::string_view word);

// Whether the word is a headword or a listed form.
common::Result<bool> is_known_english_word(common::sql::Database& db, std::string_view word);

// The entries for a query text as the engine finds them under the English lock: `resolve_lemma` of
// the whole text, else the phrases its first 8 white-space-separated words hold (`find_phrases`
// at each of them; "looked up" holds "look up") followed by the entries of each of those words
// (each word once). Graph ids are not attached (see `attach_graph_ids`).
common::Result<std::vector<EnglishEntry>> lookup_english_entries(common::sql::Database& db, std::string_view text);

// The entries of the word at the character `position` of `text` as its sentence uses the word: a
// form that is a headword of its own with no verb's line ("gone" adj., "kept" adj.) follows the
// verb it is the form of where the word before it makes it that verb's form, a form of "have"
// (has gone, have never given) or a subject pronoun (he kept walking). Other entries keep their
// order.
void order_by_use(std::string_view text, size_t position, std::vector<EnglishEntry>& entries);

// Sets each entry's idea from the word graph; an entry without a node takes the node of the first
// entry that names it (ASCII case ignored) as the base of, so an inflected form shows its base's
// node.
void attach_graph_ids(std::vector<EnglishEntry>& entries, const graph::IdeaGraph& graph);

// The multi-word headwords (two to six words) that cover the character `position` of `text` within
// its clause, also through base forms of inflected words; longest first, then by start.
common::Result<std::vector<EnglishEntry>> find_phrases(common::sql::Database& db, std::string_view text,
                                                       size_t position);

// --- Chinese-to-English search and recordings ---------------------------------------------------

// Single-word headwords whose Chinese translation contains the trimmed text, best matches first: a
// sense equal to the text, then one starting with it, then one containing it (senses on a line
// starting with "[" one class lower; notes in parentheses are no senses), and within a class the
// more common sense first: the word's rank, weighed by the place of the matching line among the
// word's lines. At most `limit` glosses; a limit of 0 sets no bound.
common::Result<std::vector<EnglishGloss>> search_translation(common::sql::Database& db, std::string_view text,
                                                             size_t limit);

// The recorded pronunciation of the word (exact text) from en-audio.db; none when there is none.
common::Result<std::optional<std::vector<uint8_t>>> read_recording(common::sql::Database& db, std::string_view word);

// The lines of a translation text: split at line feeds, a carriage return before a line feed
// removed, no empty line after a final line feed.
std::vector<std::string> split_lines(std::string_view text);

}  // namespace engine::english
