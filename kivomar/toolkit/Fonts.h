// The fonts of the front end, set up once here. Japanese text is set in "Noto Sans CJK JP" (where
// the original design names Hiragino Sans), Chinese and the interface in "Noto Sans CJK TC" (for
// PingFang TC and the system font), emoji in "Noto Color Emoji"; every font falls back to the others
// so that mixed text never shows empty boxes.
//
// Sizes are in the front end's points: one point is one device-independent pixel, the unit every
// window geometry uses, so a font of size 14 stands as tall on every screen as a 14-point layout
// expects. Main thread only (QFont is not shared across threads here).
#pragma once

#include <QFont>
#include <QString>

namespace kivomar::fonts {

inline constexpr char kJapaneseFamily[] = "Noto Sans CJK JP";
inline constexpr char kChineseFamily[] = "Noto Sans CJK TC";
inline constexpr char kEmojiFamily[] = "Noto Color Emoji";
inline constexpr char kMonospaceFamily[] = "Noto Sans Mono CJK TC";

// Sets the application's default font (the interface font at 13 points) and the family fallbacks.
// Called once, after the application object exists.
void installApplicationFonts();

// Japanese text ("Hiragino Sans W3" regular, W6 bold).
QFont japanese(qreal size, QFont::Weight weight = QFont::Normal);
// Chinese text ("PingFang TC").
QFont chinese(qreal size, QFont::Weight weight = QFont::Normal);
// The interface (system) font.
QFont system(qreal size, QFont::Weight weight = QFont::Normal);
// Monospaced digits and code.
QFont monospace(qreal size, QFont::Weight weight = QFont::Normal);

// Sets `font`'s size in points as defined above (rounded to whole pixels, at least 1).
void setSize(QFont& font, qreal size);

}  // namespace kivomar::fonts
