// Deinflection: the search forms of a lookup text and the grammatical labels of inflections.
//
// `generate` turns the normalised lookup text and its analyser tokens into the list of forms the
// term query searches for: every leading piece of the text, and the dictionary forms of the verbs
// and adjectives in it, each with the characters it covers, the chain of steps from the dictionary
// form to what is written, and the rule class a matching dictionary term must carry.
// `conjugation_step`, `attached_steps` and `attaches` label inflections from the IPADIC
// conjugation fields; the sentence analysis uses them too.
//
// Everything here is pure, cannot fail and may run on any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ja/types.h"

namespace engine::ja {

// A step with a name and an optional description.
InflectionStep step(std::string_view name);
InflectionStep step(std::string_view name, std::string_view description);
// A list of that one step.
std::vector<InflectionStep> one_step(std::string_view name);
std::vector<InflectionStep> one_step(std::string_view name, std::string_view description);

}  // namespace engine::ja

namespace engine::ja::candidates {

// Where a candidate comes from, in the order its matches rank among equally long ones of the same
// dictionary priority: the text as written first, then a reading that corrects the analyser (a
// short causative-passive as its godan verb, 来る that the analyser read as another verb), then
// the analyser's dictionary forms and the words derived within them (the dictionary form of a
// token inside another word's inflection: 間に合わせる in 間に合わせた, 持っていく in 持っていった,
// a compound ない adjective: 仕方ない in 仕方なかった), these two by the score of their terms and a
// derived word first on a tie, then secondary readings (a potential as its godan verb).
enum class Origin { Analysed, Written, Corrected, Secondary, Derived };

// The rank of an origin: smaller comes first.
int origin_rank(Origin origin);
// The class of a rank: the analyser's dictionary forms and derived words share one, within which
// the terms' scores decide before the rank.
int origin_class(int rank);

// One search form of a lookup.
struct Candidate {
  // The form to search for: a leading piece of the normalised text or a dictionary form.
  std::string text;
  // Steps from `text` to what is written; empty for a leading piece.
  InflectionChain chain;
  // Rule classes of which a matching term must carry one ("v1", "v5", "vs", "vk", "adj-i");
  // empty when any term may match.
  std::vector<std::string> rules;
  // How many characters of the normalised text, from its start, the candidate stands for.
  size_t span = 0;
  Origin origin = Origin::Analysed;
  // Whether only a word the dictionary marks as one of respect matches it: the noun お + a verb's
  // stem in a frame of respect (お越し of おこしください).
  bool respect_noun = false;

  bool operator==(const Candidate&) const = default;
};

// The most leading pieces searched: pieces of 1 to 24 characters.
inline constexpr size_t kMaxLeadingPiece = 24;

// The candidates of a normalised text (its characters) and its tokens (possibly none), longest
// span first; among equal spans the leading piece first, then the dictionary forms in token order.
//
// Beyond the analyser's own dictionary forms, forms IPADIC reads in another way are tried too:
// the godan verb of a potential (書ける, 読めます → 書く, 読む, step "可能"), the godan verb of a short
// causative-passive (買わされる → 買う, step "使役"), 来る where IPADIC reads こす, 来す, こる, the
// godan 来る (きたる) or 来れる (こさせる, 来させる, こられる, 来られる, 来れる: step "可能" for the
// potential without its ら), する in したら, the そう of appearance after an adjective
// (高そう, よさそう → 高い, よい, step "様態"), and the verb of one kanji and する where IPADIC reads
// a godan verb in す or a noun (反して, 関した, 対しない, 配し → 反する, 関する, 対する, 配する; the
// leading piece of a text that is only the stem and し then counts as a derived word, not as the
// text as written). A verb whose stem needs something after it and has nothing (やま read as 止む's
// 未然形, こん of こんや as 込む's) gives no dictionary form. The frames of respect on a verb's
// 連用形 after お are that verb: お〜ください (おさがりください, お待ちください), お〜なく (お忘れなく),
// お〜になる (おかけになって) and お〜する or お〜いたす (おもちします), steps {"尊敬", "お〜ください"},
// {"尊敬", "お〜なく"}, {"尊敬", "お〜になる"}, {"謙譲", "お〜する"}, {"謙譲", "お〜いたす"} before the
// steps of the frame's own verb; and they are the noun お + stem where the dictionary marks it a
// word of respect (`respect_noun`: お越し of おこしください). A godan verb written in kana in its て
// form or past, which IPADIC cuts into other words (ある + いて), is looked for as that verb too.
std::vector<Candidate> generate(std::u32string_view chars, std::span<const Token> tokens);
std::vector<Candidate> generate(std::string_view text, std::span<const Token> tokens);

// The rule class of an IPADIC conjugation type: 一段 → v1, 五段 → v5, サ変 → vs, カ変 → vk,
// 形容詞 → adj-i (by prefix), anything else → none.
std::vector<std::string> rules_for_conjugation(std::string_view conjugation_type);

// The step of a word's own conjugation form, given the first token attached to it (or none):
// 命令…, 仮定… (none when the particle ば follows, as ば brings its own step) and 連用… (only when
// nothing is attached).
std::optional<InflectionStep> conjugation_step(std::string_view conjugation_form, const Token* next);

// The steps an attached token adds (none, one or two): auxiliary verbs, subsidiary verbs and
// suffixes, non-independent adjectives and conjunctive particles; a word of those parts of speech
// that has no label of its own gives one step named after itself.
std::vector<InflectionStep> attached_steps(const Token& token);

// Whether `token` belongs to the inflection of the word that `previous` ends: auxiliaries, verb
// suffixes and subsidiary verbs, non-independent adjectives, the conjunctive particles of
// inflection. No がる follows a verb (it makes verbs of adjectives' stems, nouns and たい), nothing
// follows an auxiliary that does not inflect (まい, う), and a conditional form takes ば alone; the
// auxiliaries of the classical language without a label (き, つ, り, じ) are no step; the stem of a
// past or て form takes only た and だ among the auxiliaries.
bool attaches(const Token& previous, const Token& token);

}  // namespace engine::ja::candidates
