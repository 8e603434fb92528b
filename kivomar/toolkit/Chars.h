// Counting and cutting text by characters as the engine counts them: Unicode scalar values, never
// UTF-16 units, so a cut never splits an emoji or a rare kanji in two. Pure functions.
#pragma once

#include <QString>

namespace kivomar {

// The number of Unicode scalar values in `text` (a lone surrogate counts as one).
qsizetype scalarCount(const QString& text);
// The first `count` scalar values of `text` (all of it when it has fewer; none for count <= 0).
QString scalarPrefix(const QString& text, qsizetype count);
// `count` scalar values of `text` from scalar position `start` (-1: to the end), clamped to the text.
QString scalarMid(const QString& text, qsizetype start, qsizetype count = -1);
// The UTF-16 index of scalar position `scalar` (the text's length past the end).
qsizetype utf16Index(const QString& text, qsizetype scalar);
// The scalar position of UTF-16 index `index` (an index inside a surrogate pair counts as its pair).
qsizetype scalarIndex(const QString& text, qsizetype index);

// `text` when it has at most `limit` characters, else its first `limit` − 1 characters and "…".
QString cutWithEllipsis(const QString& text, qsizetype limit);
// The longest tool tip shown, in characters; a longer one is cut with "…" (a dictionary's
// description of four million characters kept the main thread busy for seconds on a hover).
inline constexpr int kMaxToolTipCharacters = 500;

// U+2060 WORD JOINER: a line never breaks on either side of it, and it draws nothing.
inline constexpr char16_t kWordJoiner = 0x2060;

// Whether `c` changes the direction in which the text around it is shown: the marks and the
// embedding, override and isolate controls of the Unicode bidirectional algorithm (U+061C, U+200E,
// U+200F, U+202A–U+202E, U+2066–U+2069). A right-to-left override makes "gnp.exe" read "exe.png".
bool isDirectionControl(char32_t c);

// How text from a dictionary may run: one line (a title, a chip, a word) or several (a glossary,
// a tool tip), where line feeds and tabs stay.
enum class TextLines { One, Many };
// `text` as it may be shown: direction controls left out, a line feed, a carriage return, a tab or
// a line or paragraph separator (U+2028, U+2029) in one line shown as a space (over several lines
// all but the carriage return stay, and it goes), and every other control character (U+0000–U+001F, U+007F–U+009F) shown as U+FFFD
// "�", which every desktop's fonts can draw (the control pictures ␀ ␛ … are in few of them). Text
// without such characters comes back as it is.
QString visibleText(const QString& text, TextLines lines = TextLines::One);

// Whether `c` is a Japanese scalar: kana (U+3040–U+30FF), CJK ideographs (U+3400–U+9FFF and
// U+F900–U+FAFF) or 々 〆 〇 (U+3005–U+3007).
bool isJapaneseScalar(char32_t c);
// Whether `text` holds at least one Japanese scalar; false for the empty text.
bool containsJapanese(const QString& text);

}  // namespace kivomar
