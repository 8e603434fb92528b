// The Japanese term query: from the text at the looked-up position to ordered term entries.
//
// `lookup_terms` takes the leading run of Japanese (at most 30 characters), normalises it (NFKC),
// builds candidate search forms with the analyser's help (engine/ja/candidates.h), finds every
// term of the enabled dictionaries whose headword equals a candidate or whose reading equals a
// candidate's hiragana form (and, for a text that starts with a kanji the analyser reads as a noun
// before a word in kana, each headword of that kanji and more kanji read as the kanji's reading and
// the kana: 水とう, 水筒), ties each term to the longest candidate it matches (honouring the
// candidate's verb or adjective class), groups the terms by headword, reading and matched length,
// and attaches definitions with resolved tags, frequencies and pitch accents. Entries come longest
// match first, then by their best dictionary's priority, then by their best score (see
// `order_entries` for the whole order, names included); definitions by dictionary priority, then
// score. A word that a text in kana reaches and that the dictionary marks as usually written in
// kana (uk) is shown in kana: its reading stands as its headword (これは, not 此れは), unless that
// kana is another word's own headword or an earlier word shows in it (鱒【ます】 beside the auxiliary
// ます), or the reading is an old or irregular kana (南瓜【なんか】). Furigana, JLPT level and
// word-graph id are left empty here: `Engine::lookup_terms` adds them.
//
// The query runs on the caller's thread, on the connection and enabled list the caller holds
// locked (the engine's `db`, then `dicts`). Log target "engine::ja::lookup".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/sqlite.h"
#include "engine/engine.h"
#include "engine/ja/candidates.h"
#include "engine/ja/entries.h"
#include "engine/ja/meta.h"

namespace engine::ja {
class Analyzer;
}
namespace engine::ja::lookup {
class JlptLevels;
}

namespace engine::ja::lookup {

// The longest lead looked at, in characters of the given text.
inline constexpr size_t kMaxLead = 30;

// One row of the terms query.
struct Hit {
  int64_t id = 0;
  int64_t dict = 0;
  std::string title;
  std::string expression;
  std::string reading;
  std::string def_tags;  // "" when NULL
  std::string rules;     // "" when NULL
  int64_t score = 0;
  std::string glossary;  // the decoded glossary JSON text

  bool operator==(const Hit&) const = default;
};

// The next row of a terms query (columns id, dict, title, expression, reading, def_tags, rules,
// score, glossary), or none when the rows are exhausted or a failure occurred; a failure replaces
// whatever `failure` held. Read until none comes back, then check `failure`. With `seen`, a row
// whose id it holds is passed over (only its id is read) and the id of each row returned is added.
std::optional<Hit> next_term_hit(common::sql::Statement& rows, std::optional<common::Error>& failure,
                                 std::unordered_set<int64_t>* seen = nullptr);
// The same for a metadata query (title, expression, mode, data); data that is not valid JSON
// reads as null.
std::optional<MetaRow> next_meta_row(common::sql::Statement& rows, std::optional<common::Error>& failure);

// "?{start+1},?{start+2},…" for `count` parameters; "" for none.
std::string placeholder_list(size_t start, size_t count);
// The ids of the enabled dictionaries in list order, in decimal, joined by ",".
std::string dictionary_id_list(std::span<const DictInfo> enabled);

// Whether a term whose rules text is `term_rules` satisfies the candidate's rule classes: the
// candidate has none, or the term has none, or one of the term's words starts with one of them
// ("v5" accepts v5, v5r, v5k-s).
bool rules_match(std::span<const std::string> candidate_rules, std::string_view term_rules);
// The same, telling a real match from one that holds only because the term has no rules (the noun
// 宵 for the adjective form よかった).
enum class RuleMatch { No, Yes, OnlyByEmptyRules };
RuleMatch match_rules(std::span<const std::string> candidate_rules, std::string_view term_rules);

// How a text written in kana reaches a term, from the likeliest reading of the text to the least
// likely. Text written in kana is far more often a word written in kana (a particle, an auxiliary,
// a pronoun, a word the dictionary marks as usually written in kana) or a form of a verb or an
// adjective than a noun that is normally written in kanji: whoever meant 市内 or 北 would have
// written 市内 or 北, while しない and きた are how する and 来る are written.
enum class KanaFit {
  // A common word or an auxiliary that the dictionary spells in kana (は, ます, タワー) or marks as
  // usually written in kana (此れ, 此処, 饂飩).
  Written = 0,
  // A form of a common verb or adjective (しない → 為る, きた → 来る), or one in its dictionary
  // form. A rare verb spelt like a word written in kanji (往ぬ いぬ, 犬) fits only through its
  // reading.
  Inflected = 1,
  // Any other word written in kanji, reached through its reading alone (市内, 北, 真下).
  ThroughReading = 2,
};

// How well an entry's terms match the candidates of its length: how a kana text reaches them (always
// Written for a text that is not kana alone), whether only by empty rules, and the best origin
// rank (candidates::origin_rank) among the candidates that match.
struct MatchRank {
  bool only_by_empty_rules = false;
  int origin = 0;
  KanaFit kana = KanaFit::Written;
};

// Name entries (those whose every definition carries a tag of the category "name") shown after the
// word entries, unless the name reaches further into the text than any word.
inline constexpr size_t kMaxNamesAfterWords = 3;

// Orders definitions by the priority of their dictionary in `enabled` (highest first; not
// enabled last), then by score (highest first); stable.
void order_definitions(std::vector<Definition>& definitions, std::span<const DictInfo> enabled);
// Orders entries by source length (longest first); then, for a text in kana, by how the text
// reaches them (KanaFit); then entries whose terms match their candidates' rules before those that
// match only by having no rules; then by their best dictionary's priority; then by the origin of
// their best candidate (as written, corrected, the analyser's forms and words derived within them,
// secondary); then by their best score in the dictionary that gives their priority (a name's score
// does not lift a word's entry); then, among the analyser's forms and derived words, derived words
// first; stable. Then, among words a text in kana reaches through their readings alone, a word
// readers clearly meet more often, or one of an easier JLPT level not clearly met less often
// (`lookup_terms` knows the frequency ranks and the levels), moves ahead of those before it.
// `ranks` runs parallel to `entries`.
//
// Then the names: a name that covers more of the text than every word entry stays in its place
// (the text is a name: 田中 before the word 田); every other name follows all the word entries,
// at most kMaxNamesAfterWords of them, so that a single kanji or a katakana word does not pull in
// long lists of names that merely share its reading.
void order_entries(std::vector<TermEntry>& entries, std::span<const MatchRank> ranks,
                   std::span<const DictInfo> enabled);

// Whether an entry is a name: every definition carries a tag of the category "name".
bool is_name_entry(const TermEntry& entry);
// Whether a tag is EDICT's marker of common words: "P", or 常用, the name the shipped EDICT archive
// gives it.
bool is_common_tag(std::string_view name);
// Whether an entry is a common word: one of its definitions carries that marker.
bool is_common_entry(const TermEntry& entry);
// Whether one of an entry's senses is marked as usually written in kana on that sense alone: the
// shipped EDICT archive sets a sense's own markers in brackets before its gloss, in Chinese
// ("(常寫假名) while (e.g. one is young)", "(の形容詞、常寫假名) …"); EDICT's code where another
// archive keeps codes ("(uk) …").
bool has_sense_usually_in_kana(const TermEntry& entry);

// Among entries of one headword and length, brings first the one read as the analyser reads a
// number and its counter at the start of the looked-up text (`tokens`: its tokens, offsets from its
// start), with the sounds the two take where they meet (五 + 分: ごふん; 十 + 分: じゅっぷん); a
// reading the dictionary marks rare or old stays where it is. The lookup does this with the tokens
// of the text alone, where only a common word comes forward (十分 alone stays じゅうぶん); a caller
// that knows the words before the text does it again with the tokens the analyser gives in that
// context (`in_sentence`: あと十分 is じゅっぷん), where an uncommon reading comes forward too unless
// a common reading first has the same meaning (一人 stays ひとり). Words the number and counter
// spell that count something else go behind the number: a clock time within hours (二時 of 二時間),
// and in a sentence the fractions of 分 where the dictionary has no minutes of that number (四分
// しぶん, 九分 くぶ).
void prefer_counted_reading(std::vector<TermEntry>& entries, std::span<const Token> tokens, bool in_sentence);
// Whether `prefer_counted_reading` can move any of the entries, whatever the tokens: only where two
// entries of one length share a headword (one of them a reading of a number and counter) or a
// headword ends in 分 or 時 (a count of minutes or a clock time). Where not, a caller need not read
// the text's tokens for it.
bool counted_reading_may_move(std::span<const TermEntry> entries);

// The readings the analyser gives the first `span` characters of a text whose tokens are `tokens`
// where it reads them as a number and its counter (一 + 本), in hiragana, with the sounds the two
// take where they meet (いっぽん beside いちほん); none where it reads no number and counter there.
std::vector<std::string> readings_of_count(std::span<const Token> tokens, size_t span);

// The entries for `text` and the number of characters of `text` that the longest match covers.
// Without a leading Japanese character or without enabled dictionaries: no entries, length 0, and
// the database is not touched. A failing terms or metadata query or tag load is returned as the
// error; an analyser failure is logged ("tokenize failed: …") and the query goes on without tokens.
// `cache` (the connection's own, see meta.h) spares reading the tag table at every call; without
// one the tags are read for this call alone. `levels` (the engine's JLPT levels, when it has them)
// bring a word of an easier level forward and keep two words of one level in the dictionary's
// order (see `order_entries`). Without `pitches` the metadata query reads the frequency rows alone
// and the entries carry no pitch accents, which neither the entries found nor their order read.
// With `kept`, the metadata rows of a headword that an earlier lookup with it read are taken from
// it, and those read now are kept there.
common::Result<std::pair<std::vector<TermEntry>, size_t>> lookup_terms(common::sql::Database& db,
                                                                       const Analyzer* analyzer,
                                                                       std::span<const DictInfo> enabled,
                                                                       std::string_view text,
                                                                       LookupCache* cache = nullptr,
                                                                       const JlptLevels* levels = nullptr,
                                                                       bool pitches = true,
                                                                       MetaRowsKept* kept = nullptr);

// ---- shared row reading of the engine's term lookup and completion ----

// The next row as (column 0, column 1), both text, or none when the rows are exhausted or a
// failure occurred (a step failure, or a column that is not text, NULL included); a failure
// replaces whatever `failure` held.
std::optional<std::pair<std::string, std::string>> next_text_pair_row(common::sql::Statement& rows,
                                                                      std::optional<common::Error>& failure);

}  // namespace engine::ja::lookup
