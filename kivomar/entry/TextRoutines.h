// Small text routines of the entry renderer and its neighbours: aligning a word's reading with the
// word for furigana (`splitRuby`), telling Japanese script apart (`containsJapanese`,
// `japaneseOnly`), the kanji test of head-word cells, the search for a run of characters, and the
// split of a reading into morae for the pitch-accent drawing. Pure functions, any thread.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "toolkit/Chars.h"

#include <optional>
#include <span>

namespace kivomar::entry {

// One run of a word with the furigana written over it; none (or empty) for runs that are kana.
struct RubySegment {
  QString base;
  std::optional<QString> ruby;

  bool hasRuby() const { return ruby && !ruby->isEmpty(); }
  bool operator==(const RubySegment&) const = default;
};

// Splits `word` into runs of kanji and runs of other characters and aligns the kana `reading` with
// them, so that each kanji run carries its part of the reading and other runs carry none. Both texts
// are compared after NFC normalisation and with katakana folded to hiragana; the ruby keeps the
// script of the reading. None when the word has no kanji or the reading cannot be aligned.
std::optional<QList<RubySegment>> splitRuby(const QString& word, const QString& reading);

// A kanji for the furigana split: U+3400–U+9FFF, U+F900–U+FAFF, 々, 〆 or ヶ.
bool isRubyKanji(char32_t scalar);

// Japanese script is told apart by the toolkit's one rule (toolkit/Chars.h).
using kivomar::containsJapanese;
// The scalars of `text` that `containsJapanese` accepts, in their order.
QString japaneseOnly(const QString& text);

// True when the first scalar of `character` lies in U+3400–U+9FFF or U+F900–U+FAFF: the clickable
// characters of a head word (kana, Latin letters and 々 are not).
bool isKanjiCharacter(const QString& character);

// The smallest index i >= start at which `characters` continues with `run`, or none; none for an
// empty run or one longer than the characters.
std::optional<qsizetype> firstIndexOfRun(std::span<const char32_t> run, qsizetype start,
                                         std::span<const char32_t> characters);

// The morae of a kana reading: a small kana (ゃゅょぁぃぅぇぉ and their katakana) joins the mora before
// it; every other character, っ and ー included, starts a new mora; a small kana at the start is a
// mora of its own.
QStringList splitMorae(const QString& reading);

// Whether a reading is too long to stand over its base as furigana: more than twice the base's
// characters and more than kMaxRubyOverhang. Such a reading (a hostile one of thousands of kana)
// would make one unbreakable cell far wider than the popup; it is shown after the base in
// brackets instead, where the text wraps it.
inline constexpr qsizetype kMaxRubyOverhang = 24;
bool rubyTooLong(const QString& base, const QString& reading);


// The user-perceived characters (grapheme clusters) of a text, in order.
QStringList graphemes(const QString& text);

// `text` kept on one line ("拼音: mian3"): its spaces become no-break spaces and a word joiner
// (U+2060) stands between its other characters, so a line never breaks inside it. Both read as
// the plain text when copied (`withoutGlue`).
QString keptTogether(const QString& text);
// The text as copied: word joiners removed, no-break spaces made plain spaces.
QString withoutGlue(QString text);

// Japanese line breaking, as the sentence view applies it between its word cells (which the
// text's own line breaking cannot see into): a line never starts with a closing bracket or quote,
// a comma or full stop (、。，．,.), ・：；？！ and their ASCII forms, a leader (‥ …), a small kana,
// the long-vowel mark ー or an iteration mark (ゝゞヽヾ々〻); and never ends with an opening bracket
// or quote.
bool noLineStart(char32_t c);
bool noLineEnd(char32_t c);

// The name a dictionary's chip shows for its title: the title before its first bracketed
// qualifier ("EDICT (Japanese-English)" gives "EDICT", "Jitendex.org [2024-01-01]" "Jitendex.org",
// "詞頻與重音（報紙）" "詞頻與重音"; a half-width bracket counts after a space), the whole title
// when it has none or nothing stands before it. A name of 15 characters or more is cut to its
// first 13 and "…". The chip's tool tip carries the whole title.
QString dictionaryChipText(const QString& title);

}  // namespace kivomar::entry
