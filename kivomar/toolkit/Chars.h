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

// Whether `c` is a Japanese scalar: kana (U+3040–U+30FF), CJK ideographs (U+3400–U+9FFF and
// U+F900–U+FAFF) or 々 〆 〇 (U+3005–U+3007).
bool isJapaneseScalar(char32_t c);
// Whether `text` holds at least one Japanese scalar; false for the empty text.
bool containsJapanese(const QString& text);

}  // namespace kivomar
