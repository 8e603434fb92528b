// Sentence breakdowns: a whole sentence word by word, each word with a short meaning, its
// dictionary form and level, and for Japanese particles and auxiliaries a short note on what the
// word does; and the small routines that pick and shorten a word's gloss.
//
// Japanese sentence payload:
//   {"kind": "sentence", "text", "words": [word...], "source": "sentence"}
//   word: {"surface", "start", "end", "reading", "base", "baseReading", "pos", "detail",
//          "inflection": [{"name", "description"}...], "kind": "content" | "function" | "symbol",
//          "note"? (function words), "gloss"? and "entry"? {"word", "reading", "level"} (content
//          words)}
// English sentence payload:
//   {"kind": "sentence", "lang": "en", "text", "words": [word...], "phrases": [{"phrase", "gloss"}...],
//    "source": "sentence"}
//   word: {"surface", "kind": "symbol"} | {"surface", "kind": "unknown"} |
//         {"surface", "kind": "content", "base", "kk", "level", "plain", "gloss"?}
//
// Nothing here fails: an engine failure leaves the part it would have filled out. No state and no
// lock of its own; the engine calls take their own locks. Any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.h"
#include "engine/engine.h"
#include "engine/ja/entries.h"
#include "engine/ja/sentence.h"

namespace present::sentence {

// Longest word gloss before "…" is appended.
inline constexpr size_t kGlossClip = 36;
// The most characters a breakdown analyses.
inline constexpr size_t kJapaneseTextMax = 160;
inline constexpr size_t kEnglishTextMax = 400;

// The first 36 characters of the text and "…" when it is longer; shorter texts unchanged.
std::string clip_gloss(std::string_view text);

// Whether the text is worth a breakdown: more than 4 characters and more than two words that are
// not symbols. False without an analyser or when the analysis fails.
bool is_sentence(const engine::Engine& engine, std::string_view text);

// The best term entry for a word (and reading, which may be empty): by exact expression and
// reading, then expression or reading, then matched source text; a word ending in する that is
// not found falls back to the entry of its stem.
std::optional<engine::ja::TermEntry> entry_for(const engine::Engine& engine, std::string_view word,
                                               std::string_view reading);
// The same for a word of an analysed sentence (its dictionary form and reading), among the entries
// that fit it: an entry whose every part of speech is a particle's, an interjection's or a
// conjunction's fits no noun, verb, adjective or adverb (ほう "oh" for the noun of ほうがいい); and
// where the word is written in kana and a common word of its reading fits, only common words fit
// (the train とき for the noun of 行くときは: 時). A prefix or a suffix takes the entry of its spelling
// with a sense of that kind (本 of 本製品); a dependent noun in kana the word with that grammatical
// sense usually written in kana, rare or not (もん: 物 read もん). A word of one kana, or one that no
// entry fits, takes the entry the rules above give. A verb of one kanji and す in a form a verb in
// する shares takes the verb in する where the lookup of the form puts it first (反して: 反する, not
// 反す かえす). The breakdown's gloss of a word reads the senses of its part of speech, and a
// dependent noun that no entry of its spelling has as a noun takes the set expression it begins
// with what follows it (the ん of 食べないんですか: んです).
std::optional<engine::ja::TermEntry> entry_for(const engine::Engine& engine, const engine::ja::SentenceWord& word);

// Among the first entries of a lookup of kana that the dictionary ranks alike (common words
// written in kanji, none inflected, read as the same kana over the same length: 風 and 風邪 for
// かぜ, 面, 麺 and 綿 for めん), the first that the other content words of `sentence` share a meaning
// with comes first (its words as the sentence view reads them: しゃしん whole, 写真, where the
// analyser cuts it): a word the word graph links to one of them, or one whose first English sense
// shares a word with the first sense of one of them (麺 "noodles" beside ラーメン "Chinese-style
// noodles"; 風 beside 雨). The entries stay as they are without such a word.
void prefer_sentence_sense(const engine::Engine& engine, std::vector<engine::ja::TermEntry>& entries,
                           std::string_view sentence);

// A sentence and the analyser's words of it, read when first asked and kept, so the rules of one
// lookup that look at the sentence read it once between them.
class AnalysedSentence {
 public:
  AnalysedSentence(const engine::Engine& engine, std::string text) : engine_(engine), text_(std::move(text)) {}
  const std::string& text() const { return text_; }
  // The analyser's words, or none where it failed.
  const std::vector<engine::ja::SentenceWord>* words();

 private:
  const engine::Engine& engine_;
  std::string text_;
  bool read_ = false;
  std::optional<std::vector<engine::ja::SentenceWord>> words_;
};

// `prefer_sentence_sense` of a sentence whose analyser's words the caller's other rules read too.
void prefer_sentence_sense(const engine::Engine& engine, std::vector<engine::ja::TermEntry>& entries,
                           AnalysedSentence& sentence);

// The short meaning of an entry: up to three parts of its gloss without kana and not ending like
// a sentence, joined with "；" and clipped; none when the entry has no gloss.
std::optional<std::string> short_gloss(const engine::ja::TermEntry& entry);

// The note of a Japanese function word, chosen by its dictionary form and, for some words, by its
// part-of-speech detail; none when the table has no row for it.
std::optional<std::string_view> function_word_note(std::string_view base, std::string_view detail);

// Whether a part of speech of an entry's definition (the name the shipped EDICT archive gives it,
// or EDICT's code) is a suffix's or a counter's: a word that only follows another.
bool is_suffix_part(std::string_view name);

// Whether a (lower-case) English word is one of the 62 function words; case-sensitive.
bool is_english_function_word(std::string_view word);

// The text a Japanese breakdown analyses: trimmed, "…" removed at both ends, trimmed again, cut to
// 160 characters.
std::string japanese_sentence_text(std::string_view text);
// The text an English breakdown reads: trimmed, cut to 400 characters.
std::string english_sentence_text(std::string_view text);

// The Japanese breakdown; the English one for a text without any Japanese character.
common::Json sentence_payload(const engine::Engine& engine, std::string_view text);
common::Json english_sentence_payload(const engine::Engine& engine, std::string_view text);

}  // namespace present::sentence
