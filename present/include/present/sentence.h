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
#include <memory>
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
// with what follows it (the ん of 食べないんですか: んです). The entry carries what the breakdown shows
// of it, as the lookups for the order give it (`Engine::EntryDetail::ForOrder`: no furigana, pitch
// accents or word-graph id).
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

// The most characters of a sentence that the lookup's rules read around the cursor, as many as a
// breakdown analyses: a longer sentence (a selection of a whole page without a full stop) is read
// over this stretch around the cursor, so a lookup in it costs what one in a short sentence does.
inline constexpr size_t kSentenceReach = kJapaneseTextMax;

// A sentence (or the stretch of one that the rules read), read once for every rule of a lookup and
// every word of a breakdown that looks at it: the analyser's words of it and the words as the
// sentence view reads them, each read when first asked and kept, with what weighing a word's sense
// by the others looks up. Offsets of its words count from its own start, which lies at `start()`
// in the text it was cut from. One thread at a time.
class AnalysedSentence {
 public:
  AnalysedSentence(const engine::Engine& engine, std::string text, size_t start = 0);
  // The sentence of `text` within `bounds` (`record::sentence_bounds` around `cursor`), untrimmed;
  // where it is longer than `kSentenceReach`, the stretch of that length around the cursor, up to
  // half of it before the cursor (less where the sentence ends sooner after it).
  static AnalysedSentence around(const engine::Engine& engine, std::string_view text,
                                 std::pair<size_t, size_t> bounds, size_t cursor);

  const std::string& text() const { return text_; }
  // The text as characters, read once for every rule and word that indexes it.
  const std::u32string& chars() const { return chars_; }
  // Where the text starts in the text it was cut from, in characters.
  size_t start() const { return start_; }
  // Whether it holds more than three Japanese characters (as a sentence of the payload must).
  bool is_japanese() const { return japanese_; }
  // The analyser's words, or none where it failed.
  const std::vector<engine::ja::SentenceWord>* words();
  // The pieces under which the counts of real text name each of `words()` (parallel to it; none
  // where the analyser failed), read once for every point of the sentence the order weighs.
  const std::vector<std::vector<std::string>>& word_pieces();
  // The words as the sentence view reads them: the analyser's, where it cut a word the dictionary
  // holds whole into pieces (と + し + ょかん), that word (図書館); at a number, the word the popup
  // reads there (五ふん: 五分).
  const std::vector<engine::ja::SentenceWord>& view_words();

  // Hands the popup's lookup of `query` at `cursor` (an offset of the text the sentence was cut
  // from), before any rule orders it, to the view's reading of the sentence, which looks the same
  // text up where its rules read that point: kept (a copy) where the query ends within the
  // sentence and the entries hold kana words ranked alike, for which the rules read the view.
  void share_lookup(size_t cursor, std::string_view query, const std::vector<engine::ja::TermEntry>& entries);

  // What the view's reading of the sentence keeps (sentence.cpp).
  struct Reading;
  Reading& reading();

 private:
  const engine::Engine& engine_;
  std::string text_;
  std::u32string chars_;
  size_t start_ = 0;
  bool japanese_ = false;
  bool read_ = false;
  std::optional<std::vector<engine::ja::SentenceWord>> words_;
  std::optional<std::vector<std::vector<std::string>>> pieces_;
  std::shared_ptr<Reading> reading_;
};

// `prefer_sentence_sense` of a sentence whose analyser's words the caller's other rules read too.
void prefer_sentence_sense(const engine::Engine& engine, std::vector<engine::ja::TermEntry>& entries,
                           AnalysedSentence& sentence);

// The most characters the popup looks up from the cursor.
inline constexpr size_t kQueryChars = 30;

// The text the popup looks up at `cursor` of a text: from it up to a line feed, the end of the
// text or `kQueryChars` characters.
std::string query_at(std::string_view text, size_t cursor);

// Orders the entries the popup found for `query` at `cursor` (an offset of the text `sentence` was
// cut from) by the sentence around it, the one sentence every such rule reads:
//   * the reading of a counted word after the words before it in the sentence (あと十分: じゅっぷん);
//   * a suffix or counter of one kanji right after a digit or a kanji (5日: いつか; 山田様: さま);
//   * a particle of the text before a longer match that runs from it into the middle of the next
//     word (りんご + と + みかん: と, not 富 とみ);
//   * a name of the names dictionary that swallows a particle of the text, behind the words of the
//     kana it covers (あめがふる: 雨, not 雨賀);
//   * a number and its counter in kana before the verb it counts, as the count (二かいもジャンプした:
//     二回, not 二階);
//   * a number and a counter in kana that no word of the dictionary covers, as the counted word
//     (十五ふん: 十五分, read じゅうごふん; 三びき: 三匹), and the counter at its kana (ふん: 分);
//   * among kana words ranked alike, the sense the sentence's other words speak for
//     (`prefer_sentence_sense`);
//   * among the words one kana reaches over the same length, the one the counts of real text say
//     the words around it select, where they say so clearly (engine/ja/order.h: ほんをよんだ, 読む
//     before 呼ぶ);
//   * last, the verb of the frame of respect お + stem + です where real text meets it after お
//     (おもちですか: 持つ, not お餅).
// The particle and name rules read the sentence as the view reads it, so that a word the analyser
// cuts into pieces is no particle (としょかん: 図書館, not と).
void order_in_sentence(const engine::Engine& engine, std::vector<engine::ja::TermEntry>& entries,
                       AnalysedSentence& sentence, size_t cursor, std::string_view query);

// The popup's first entry at `cursor` of the text `sentence` was cut from, read as the popup reads
// that point of the sentence (its lookup, ordered by `order_in_sentence`); none where nothing is
// found there.
std::optional<engine::ja::TermEntry> popup_entry_at(const engine::Engine& engine, AnalysedSentence& sentence,
                                                    size_t cursor);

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
