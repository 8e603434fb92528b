// The order among the entries a text in kana reaches over the same length, from named evidence.
//
// The term query (engine/ja/lookup.h) puts longer matches first and orders the entries of one length
// as the dictionary does (its priority, how the text reaches the word, its frequency). Kana spells
// many words, and where the sentence around the text speaks for one of them the order weighs three
// kinds of evidence for each entry (`likelihood`):
//   * how often readers meet the word: its uses in a corpus of ordinary sentences (the counts of
//     engine/ja/evidence.h), its best frequency rank, its JLPT level;
//   * how often the kana spelling stands for it: a word spelt or usually written in kana, or a verb
//     or an adjective, whose forms are written in kana, as written; a noun written in kanji less
//     often;
//   * what the sentence selects: how much more often than chance the corpus uses the word beside
//     the words around the text (本 + を before 読む, に + 会う after 友達, 空 in the sentence of 雲).
// `ranked` lets a verb pass those the dictionary puts before it only where the sentence speaks
// for it more than for them and the whole evidence makes it clearly more likely, and a noun or an
// adjective pass another of its reading only where the sentence's nouns and verbs select it, or
// where it is a learner's word met far more often than a word of no learner's list: elsewhere the
// dictionary's order stands.
//
// Everything here is pure and may run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "engine/ja/entries.h"
#include "engine/ja/evidence.h"
#include "engine/ja/sentence.h"

namespace engine::ja::order {

inline constexpr int64_t kNoRank = std::numeric_limits<int64_t>::max();

// What the order knows of one entry.
struct Evidence {
  // A word (no name, nor a verb's stem alone) over a text in kana alone: only such entries are
  // weighed against each other.
  bool weighed = false;
  // Its reading in hiragana.
  std::string reading;
  // The number of characters of the text it stands for.
  size_t length = 0;

  // How often readers meet the word: its uses in the counts, its best frequency rank (kNoRank for
  // none), its JLPT level (1 for N5 … 5 for N1; 0 for none).
  int64_t uses = 0;
  int64_t rank = kNoRank;
  int level = 0;

  // How often the kana spelling stands for it: the headword is kana; it is that or the word is
  // usually written in kana; the word is a verb or an adjective (its forms are written in kana after
  // its stem).
  bool headword_in_kana = false;
  bool spelt_in_kana = false;
  bool verb = false;
  bool adjective = false;
  // A set phrase whose headword is the text as written (ください).
  bool set_phrase = false;
  // The text is the word as the dictionary writes it, not one of its forms (つける, not つく made
  // able to: つける).
  bool as_written = false;
  // A verb's form where the analyser reads, over just this text, a word that does not inflect
  // (へた: 下手, not 経る's past; はじめて: 初めて).
  bool form_read_otherwise = false;
  // A verb right before を or が, where the grammar has no verb.
  bool before_case_particle = false;
  // The dictionary marks the word as a particle, and nothing of the sentence stands before the text.
  bool particle_first_in_sentence = false;

  // What the sentence selects: the sum of the word's associations with what stands around the text
  // (0 without counts or a sentence).
  double sentence = 0;
  // The part of it that the sentence's nouns and verbs give, from those the counts met beside the
  // word (帽子 after を + かぶる; 熱い beside お茶): what tells one noun or adjective of a sound
  // from another, where a particle or an adverb around it would speak for any of them.
  double selected = 0;
};

// How likely the reader means the entry, in natural log units.
double likelihood(const Evidence& e);

// The positions of the entries (one `Evidence` each, in the order given) in their new order. The
// entries of one length keep the places they hold among the others; among themselves, each place
// takes the first entry that no other one left passes. One weighed entry passes what the grammar
// rules out (a particle with nothing before it) where the sentence speaks for it more and its
// likelihood is three times the other's or more. Otherwise, where the other is no set phrase spelt
// as the text and, where the other's headword is the kana of their shared reading and the counts
// meet it so, the one is met three times as often, it passes another:
//   * being a verb, any entry, where the sentence speaks for it more and its likelihood is three
//     times the other's or more;
//   * being a noun or an adjective, another noun or adjective of its reading where the sentence's
//     nouns and verbs select it (`selected` at least log 3) and not the other and its likelihood is
//     three times the other's; or where it is on a JLPT list and the other on none, readers meet
//     it ten times as often before the sentence is read, and the sentence says no less for it.
std::vector<size_t> ranked(std::span<const Evidence> evidence);

// What stands around the text of `length` characters at `at` (a character offset of the analysed
// sentence whose words `words` are): the word that ends at `at` (and the word before it, where that
// one is a particle), the word that starts at `at + length` (and the one after it, where that one
// is a particle), the other content words of the sentence.
evidence::Around around_text(std::span<const SentenceWord> words, size_t at, size_t length);

// What the order knows of an entry, its sentence evidence from the counts and what stands around its
// text (none without either).
Evidence evidence_of(const TermEntry& entry, const evidence::Counts* usage, const evidence::Around* around);

// Orders the entries found at `at` of an analysed sentence (`words`) by the evidence (see `ranked`).
void order_by_evidence(std::vector<TermEntry>& entries, const evidence::Counts& usage,
                       std::span<const SentenceWord> words, size_t at);

}  // namespace engine::ja::order
