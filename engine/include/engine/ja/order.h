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
#include <string_view>
#include <vector>

#include "engine/ja/candidates.h"
#include "engine/ja/entries.h"
#include "engine/ja/evidence.h"
#include "engine/ja/lookup.h"
#include "engine/ja/meta.h"
#include "engine/ja/sentence.h"
#include "engine/ja/tag_names.h"
#include "engine/ja/types.h"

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
  // The word is an auxiliary verb spelt in kana (とる, でる: "to be ...-ing"), which follows a verb,
  // and another word stands right before the text (やさいを + とって).
  bool auxiliary_without_verb = false;
  // A godan verb reached only as its potential (話す over はなせる), which the counts name by the
  // ichidan verb the analyser reads there (話せる): its uses and what the sentence says are those of
  // that word, where the counts meet it; and that word's reading (はなせる).
  bool counted_as_potential = false;
  std::string potential_reading;

  // What the sentence selects: the sum of the word's associations with what stands around the text
  // (0 without counts or a sentence).
  double sentence = 0;
  // The part of it that the sentence's nouns and verbs give, from those the counts met beside the
  // word (帽子 after を + かぶる; 熱い beside お茶): what tells one noun or adjective of a sound
  // from another, where a particle or an adverb around it would speak for any of them.
  double selected = 0;
  // The part of it that the particles right before and after the text give, alone or with the
  // words beyond them (を after きん: 金; に after むら: 村): how the word is used.
  double framed = 0;
};

// How likely the reader means the entry, in natural log units.
double likelihood(const Evidence& e);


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
// The same with each word's `evidence::pieces_of` (parallel to `words`) read once for the sentence
// by the caller, where the entries of many points of one sentence are ordered.
void order_by_evidence(std::vector<TermEntry>& entries, const evidence::Counts& usage,
                       std::span<const SentenceWord> words, std::span<const std::vector<std::string>> word_pieces,
                       size_t at);

// ---- The dictionary's order of the entries one text reaches ----
//
// The term query (engine/ja/lookup.h) finds the terms, groups them into entries and reads what each
// rule of the order needs to know; the order of the entries, longer matches first and the entries of
// one length among themselves, is decided here (`ranked`), before the sentence's evidence above
// reorders them where it speaks clearly.

// Minus the priority of the enabled dictionary with this id; the largest value when none has it.
int64_t priority_key(int64_t dictionary_id, std::span<const DictInfo> enabled);

// What the order reads of one row of the terms query, read once per lookup (a row is matched against
// every candidate): what its tags tell, and whether its rules make it a verb or an adjective.
struct HitFacts {
  tags::TagSet tags;
  bool inflects = false;
};
HitFacts facts_of(const lookup::Hit& hit);

// How candidate `c` reaches `hit` where the text is kana (lookup::KanaFit); `katakana`: the
// candidate is searched as written; `weak`: it reads its kana only through a stem or a step ordinary
// text builds no word of (`weak_form`); `object_follows`: the analyser reads を after it.
lookup::KanaFit kana_fit(const candidates::Candidate& c, const lookup::Hit& hit, const HitFacts& facts,
                         lookup::RuleMatch rules, bool katakana, bool weak, bool object_follows);
// Whether `kana_fit` finds a hit written so only for being a set phrase spelt as the text.
bool spelt_phrase(const candidates::Candidate& c, tags::TagSet tags, lookup::KanaFit fit, bool katakana);
// Whether a verb or adjective form reads its kana only through a stem or a step that ordinary text
// does not build a word of, as the analyser reads the text (`text`, whose characters are `chars`).
bool weak_form(const candidates::Candidate& c, std::string_view text, std::u32string_view chars,
               std::span<const Token> tokens);
// Whether the analyser reads the particle を right after the first `span` characters.
bool before_object(size_t span, std::span<const Token> tokens);

// How the text goes on after a word reached only as an intention or an imperative form (every
// chain ends in one): `None` for any other word; `Continued` where it may go on as that form (a
// sentence-ending particle, と of a quotation, the end of what the analyser read); `Content` where a
// content word follows (むこう本, つごう分かりました), which no such form runs into; `RuledOut`
// where a particle of case follows (まえに, むかえに), which no such form takes.
enum class Volition { None, Continued, Content, RuledOut };
Volition volition_after(std::span<const InflectionChain> chains, size_t span, std::span<const Token> tokens);

// What the kana fit of an entry is weighed against among the entries of its length.
struct KanaFitFacts {
  size_t span = 0;  // the characters of the text it stands for
  lookup::MatchRank rank;
  bool spelt_phrase = false;  // every term of it only a set phrase spelt as the text
  bool form = false;          // its first chain is a form of the word, not the word as written
  bool as_written = false;    // one of its chains is the word as written
  bool has_chains = false;
};
// Weighs the kana fits (`rank.kana`) of the entries of one length against each other: a set phrase
// that only spells the kana of a common verb's form as the analyser reads the text fits through its
// reading; a verb's form written in kana fits as a form where the text spells another verb or
// adjective as it stands.
void settle_kana_fits(std::span<KanaFitFacts> entries);

// Whether a word entry is shown in kana (a word written so, or usually written so and reached by a
// text in kana), which makes it one of the entries that may claim that kana spelling.
bool shown_in_kana(const TermEntry& entry);
// Which entries, taken in `order`, claim the kana spelling they are shown in (`in_kana`, by
// `shown_in_kana`): the first of the entries shown in each kana spelling and reading.
std::vector<bool> kana_claims(std::span<const size_t> order, std::span<const TermEntry> entries,
                              const std::vector<bool>& in_kana);

// The highest rank among frequency figures (the smallest positive value); the largest value when
// none has one.
int64_t best_rank(std::span<const FrequencyInfo> frequencies);
// Whether one spelling's frequency ranks, best first, come before another's.
bool met_more(std::span<const FrequencyInfo> a, std::span<const FrequencyInfo> b);

// What the dictionary's order reads of one entry: how the text reaches it (from the matching of its
// terms), and, for a word a text in kana reaches through its reading, how readers meet it.
struct DictionaryEvidence {
  // The characters of the text it stands for.
  size_t length = 0;
  // How a text in kana reaches it.
  lookup::KanaFit kana = lookup::KanaFit::Written;
  // Whether its terms match their candidates' rules only by having none.
  bool only_by_empty_rules = false;
  // The smallest minus-priority among its definitions' enabled dictionaries (lookup::kLast for none).
  int64_t priority = lookup::kLast;
  // The best origin rank among the candidates that reach it (candidates::origin_rank).
  int origin = 0;
  // The largest score of its definitions of the dictionary that gives the priority.
  int64_t score = std::numeric_limits<int64_t>::min();

  // How readers meet the word: its level in the JLPT lists (1 for N5 … 5 for N1) and its best
  // frequency rank, each lookup::kLast when it has none.
  int64_t level = lookup::kLast;
  int64_t rank = lookup::kLast;
  // Whether the word's match ends the text, or what follows it is no letter (いぬ。, やく、): the
  // text is that word alone, which nothing after it reads as a verb's form.
  bool alone = false;
  // Whether the word is a verb or an adjective.
  bool inflects = false;
  // Whether the word is a suffix or a prefix alone (博 read はく, "Dr.; exposition", which newspapers
  // count in 万博 and 博士): kana alone is no such word, however often it is met.
  bool affix = false;
  // Whether one of the word's senses is usually written in kana (頂戴's "please", ちょうだい).
  bool kana_sense = false;
  // Whether the text reaches the word only as an intention or an imperative form (向く's むこう, 向かう's
  // むかえ) that nothing such a form takes follows: the text ends there, or a content word or a
  // particle of case follows, which no such form takes (むこう本, まえに).
  bool bare_volition = false;
  // Whether a particle of case follows such a form, which rules the form out (まえに: 前, not 舞え),
  // or を follows a verb or an adjective (ひろうを: no form of 拾う).
  bool volition_ruled_out = false;
};

// The evidence of each entry that the matching tells (`ranks`, parallel to `entries`; an entry
// without one matches as MatchRank{}) and its dictionaries' priorities and scores; how readers meet
// the words is left for the caller to fill in.
std::vector<DictionaryEvidence> dictionary_evidence(std::span<const TermEntry> entries,
                                                    std::span<const lookup::MatchRank> ranks,
                                                    std::span<const DictInfo> enabled);

// How much more often one word must be met than another, or how much likelier it must be, to pass it.
inline constexpr int64_t kClearly = 3;

// Whether a word of frequency rank `rank` is met clearly more often than one of rank `other`: its
// rank is a third of the other's or better, or the other has none (kNoRank).
bool met_clearly_more_often(int64_t rank, int64_t other);

// The JLPT level a list names ("N5" … "N1") as a number: 1 for N5 … 5 for N1; 0 for none.
int jlpt_level(std::string_view name);

// The positions of the entries one text reaches in their order, names not yet placed, from the
// evidence of each: the dictionary's (`dictionary`, one `DictionaryEvidence` each; empty where the
// entries come in the dictionary's order already) and the sentence's (`sentence`, one `Evidence`
// each; empty where no sentence is read around the text).
// The dictionary's evidence first: longer matches first; among one length, how the text reaches the
// entry, the dictionary's priority and score (see lookup::order_entries for the order in words);
// then a word kana reaches through its reading moves ahead of one met clearly less often or of a
// harder JLPT level, a noun of kana alone ahead of a verb it is met clearly more often than, and a
// noun ahead of an intention or imperative form that nothing such a form takes follows.
// Then the sentence's evidence, where a sentence is read around the text: the entries of one
// length keep the places they hold among the others; among themselves, each place takes the first
// entry that no other one left passes. One weighed entry passes what the grammar
// rules out (a particle with nothing before it) where the sentence speaks for it more and its
// likelihood is three times the other's or more. Otherwise, where the other is no set phrase spelt
// as the text and, where the other's headword is the kana of their shared reading and the counts
// meet it so, the one is met three times as often, it passes another:
//   * being a verb, any entry, where the sentence speaks for it more and its likelihood is three
//     times the other's or more; another verb that real text never meets, where it is on a JLPT
//     list, the counts meet it, the sentence says no less for it and its likelihood before the
//     sentence is ten times the other's; another verb's potential that the counts name by it (the
//     ichidan verb of that reading), where they meet it no less and the sentence says no less for it;
//   * being a noun or an adjective, a word of another kind (a verb, or an adjective where it is
//     none, or the reverse) where the counts meet it more often, the particles around the text and
//     the sentence speak for it more and its likelihood is three times the other's;
//   * being a noun or an adjective, another noun or adjective of its reading where the sentence's
//     nouns and verbs select it (`selected` at least log 3) and not the other and its likelihood is
//     three times the other's; or where those words select not the other, the counts meet it more
//     often, the sentence speaks for it twenty times more (its `sentence` beyond the other's by
//     log 20), its particles or the sentence's nouns and verbs more, and its likelihood is three
//     times the other's; or where those words select not the other, the counts meet it three
//     times as often, the particles right around the text speak for it more, newspapers do not
//     rank the other clearly before it, and its likelihood is three times the other's; or where it
//     is on a JLPT list and the other on none, readers meet it ten times as often before the
//     sentence is read, and the sentence says no less for it.
std::vector<size_t> ranked(std::span<const DictionaryEvidence> dictionary, std::span<const Evidence> sentence);

// Places the names after the word entries (see lookup::order_entries).
void place_names(std::vector<TermEntry>& entries);

// Whether an entry is marked as a word of humility (おる, 居る said of oneself).
bool humble_entry(const TermEntry& entry);

// The rules that run on the entries once the rows of one word have joined: the names placed, then the
// verbs of a frame of respect (a humble verb last; the frame's noun where readers meet it more often;
// お〜になる on a noun before に yielding to that noun), then the reading of a number and its counter
// as the analyser reads the text alone (`tokens`).
void finish_order(std::vector<TermEntry>& entries, std::span<const Token> tokens);

}  // namespace engine::ja::order
