// Plain text wrapped in lines as the windows' text labels lay it out and draw it. The lines break
// where Qt's line breaking allows (after a word, between Chinese or Japanese characters, never
// before closing punctuation nor after opening punctuation; inside a word only where the word is
// longer than the line), with two rules of ours for Chinese text:
//   * a short term in corner brackets (「執行中」, at most six characters between them) is never cut
//     in two: a line that would end inside it ends before its 「, and the term starts the next
//     line, where it fits (a label may then take a line more);
//   * a paragraph never ends on a line that holds one character alone, with or without its
//     punctuation (「會」。」 under a full line). The line before such a line hands it its last
//     character (or word) where that leaves every line within the width, the line count unchanged
//     and no short term cut; where it does not, the lines stay as they fell.
//
// Where the text says so (`ChineseBreaks::BetweenWords`, the status and error lines), a line breaks
// between two Chinese or Japanese words, never inside one ("磁碟讀 / 寫出錯"), unless the word is
// longer than the line; the words are told by ICU's dictionary of those languages.
//
// No widget here: the labels call it for their height and their painting. Main thread (fonts).
#pragma once

#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QStringView>

class QPainter;
class QTextLayout;

namespace kivomar {

// Whether `line` holds at most one character besides punctuation and white space: "現。",
// "會」。", "「好」" do, "出現。" and "F1" do not.
bool isLoneLine(QStringView line);

// Where a line may break inside Chinese and Japanese text: between any two of its characters, as
// Qt breaks it, or only between its words.
enum class ChineseBreaks { BetweenCharacters, BetweenWords };

// `text` with a word joiner (U+2060) between the characters of each of its Chinese and Japanese
// words, so that a line breaks between them and not inside one: 磁碟 + 讀寫 + 出錯.
QString joinedWithinWords(const QString& text);

// Lays `text` (its line feeds kept as line breaks) out in `layout` with `font`, in lines `width`
// wide (at least 1), aligned by `alignment`'s horizontal part, the font's leading between them,
// from y 0. Returns the height of the lines.
qreal layOutWrapped(QTextLayout& layout, const QString& text, const QFont& font, Qt::Alignment alignment, qreal width,
                    ChineseBreaks breaks = ChineseBreaks::BetweenCharacters);

// The texts of the lines of a laid-out `layout` (a line break of the text ends its line), without
// the joiners of `joinedWithinWords`.
QStringList wrappedLines(const QTextLayout& layout);

// Draws `text` wrapped as above inside `area` with the painter's pen, at its top, or centred
// vertically when `alignment` says so and the area is taller than the lines.
void drawWrapped(QPainter& painter, const QRectF& area, const QString& text, const QFont& font, Qt::Alignment alignment,
                 ChineseBreaks breaks = ChineseBreaks::BetweenCharacters);

}  // namespace kivomar
