// What real text says of Japanese words: how often a corpus of ordinary sentences uses each word,
// and how often it uses a word beside another (a noun and its particle before a verb: 本 + を +
// 読む; the particle and verb after a noun: 帽子 + を + かぶる; the other words of its sentence: 空
// and 雲): evidence of which word a text in kana means, weighed by the order of its entries
// (engine/ja/order.h) and measured by the held-out evaluation of kana words
// (resources/tests/kana_heldout.h).
//
// The counts are drawn from the development half of the Japanese side of the Tanaka Corpus
// (resources/data/tanaka_ja, drawn by resources/tests/draw_japanese_evidence.cpp with the
// functions below), shipped as `ja-usage.tsv` and read by the order of kana words (engine/ja/order.h).
//
// A word is named by its dictionary form as written, that form's reading in hiragana and, for a verb
// or an adjective, its class (読む よむ v5; いる v1, the 居る of a text in kana, apart from いる v5, 要る
// or 入る); a noun that takes する by the noun, whatever follows it (勉強 of 勉強した). The words around it are named by their readings alone, as a text in kana shows them:
// "B:を:ほん" (the particle を right before the word, after ほん), "A:を:かぶる" (を and then かぶる
// right after it), "W:そら" (そら elsewhere in its sentence).
//
// Threading: a loaded `Counts` is immutable and may be read from any thread without a lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"
#include "engine/ja/sentence.h"

namespace engine::ja::evidence {

// The reading of a word's dictionary form in hiragana, from the word as written, its dictionary
// form and the reading of what is written (katakana or hiragana): the reading with the written
// ending put back to the dictionary form's (読んだ よんだ 読む → よむ; 高かった → たかい); 来る is
// read くる. Empty where the reading is empty or the dictionary form's ending is not kana.
std::string base_reading(std::string_view surface, std::string_view base, std::string_view reading);

// How a word of an analysed sentence stands in the counts: a particle or an auxiliary by its
// surface (を, た), any other word by the reading of its dictionary form (ほん, よむ). Empty for a
// symbol, or a word without a reading.
std::string piece_of(const SentenceWord& word);
// The same, and, for a word of a text in kana that the analyser reads as an inflected word whose
// reading differs from its dictionary form's, that reading too: a noun in kana may be read as a
// verb's stem (かれ of かれに as 枯れる's), which the counts, read from text in kanji, know as 彼.
std::vector<std::string> pieces_of(const SentenceWord& word);

// A word as the counts name it.
struct WordKey {
  std::string form, reading, rule_class;
  auto operator<=>(const WordKey&) const = default;
};
// The class of a word as the counts name it: "v1", "v5", "vk", "vs" (する and the verbs ending in
// it), "adj-i", or "" for a word that does not inflect; from the rule classes of a dictionary's term
// (`rules`, its rules text) and its headword.
std::string rule_class(std::string_view rules, std::string_view expression);
// The word of an analysed sentence as the counts name it, from the word and its first token.
WordKey word_of(const SentenceWord& word, const Token& first);

// What stands around a word in its sentence, as the counts name it.
struct Around {
  // The word starts its sentence (nothing or a symbol before it), or ends it: no key of the counts
  // (a word looked up alone starts and ends its text).
  bool starts_sentence = false;
  bool ends_sentence = false;
  // The word right before it (its pieces), and, where that one is a particle, the content word
  // before the particle; none when unknown.
  std::vector<std::string> before, before_particle_word;
  // The same after it.
  std::vector<std::string> after, after_particle_word;
  // The other content words of its sentence (their pieces, each once).
  std::vector<std::string> neighbours;
  // The pieces of the nouns and verbs among all these: the words that select a noun's or an
  // adjective's sense (帽子 + を + かぶる, 夏 beside 暑い), where an adverb or a particle selects
  // only a part of speech (とても beside any adjective).
  std::vector<std::string> selecting;
  // The pieces of the particles right before and right after it (の of くもりの, に of しゅうに).
  std::vector<std::string> particles;
};

// The context keys of what stands around a word (see the header's comment), each once.
std::vector<std::string> context_keys(const Around& around);

// What stands around the word at `index` of a sentence's words.
Around around_word(std::span<const SentenceWord> words, size_t index);

// The counts, read from their file (data/tanaka_ja/usage.tsv).
class Counts {
 public:
  // The file holds tab-separated rows, comment lines starting with "#": "N" and the number of
  // words counted; "w", a word (dictionary form, reading, class) and its count; "c", a context key
  // and the number of words counted in it; "p", a context key, a word and their count together. An
  // error for a row of another shape.
  static common::Result<Counts> parse(std::string_view text);
  static common::Result<Counts> read(const std::filesystem::path& file);

  // The number of words counted, and of the word's uses, of the context's, of the two together
  // (0 for none).
  int64_t total() const { return total_; }
  int64_t word(const WordKey& word) const;
  int64_t context(std::string_view key) const;
  int64_t pair(std::string_view key, const WordKey& word) const;
  // Whether the counts meet the word together with any context at all: where not, `pair` is 0 for
  // every key, and a caller may ask no key.
  bool paired(const WordKey& word) const;

  // How much the context speaks for a word that the counts meet `uses` times and `together` times
  // in the context: the log of the times met together over the times expected of a word as
  // frequent placed at random, each with half a use added, so that a word the counts do not know
  // and a context they do not know tell nothing (0).
  double association(std::string_view key, int64_t uses, int64_t together) const;

 private:
  static uint64_t hash(char kind, std::string_view a, std::string_view b = {}, std::string_view c = {},
                       std::string_view d = {});
  int64_t find(uint64_t key) const;

  int64_t total_ = 0;
  // (hash of kind and fields, count), sorted by hash.
  std::vector<std::pair<uint64_t, int64_t>> rows_;
  // The hashes of the words (as `word` hashes them) that some "p" row names, sorted, each once.
  std::vector<uint64_t> paired_;
};

// The counts shipped beside the dictionaries (`ja-usage.tsv`), read when a lookup first asks for
// them: a program that looks nothing up in kana does not pay for reading them.
class ShippedCounts {
 public:
  explicit ShippedCounts(std::filesystem::path file) : file_(std::move(file)) {}
  // The counts; null where the file cannot be read or parsed (a warning names why, once).
  const Counts* get() const;

 private:
  std::filesystem::path file_;
  mutable std::once_flag once_;
  mutable std::optional<Counts> counts_;
};

}  // namespace engine::ja::evidence
