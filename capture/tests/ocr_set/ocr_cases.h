// The text recognition test set: screen strips drawn by Qt in the styles people really read on
// (black on white, dark themes, selections, a partly selected word, coloured panels), at text sizes
// from 11 to 28 pixels, in Noto Sans CJK JP and Noto Serif CJK JP.
//
// Each case is one 720 x 140 strip, the size the capture helper grabs, with the target line through
// its middle and neighbouring lines above and below, laid out so that the point the helper is asked
// about, the strip's centre (360, 70), lies over a known character of a known word. The set is
// fixed: the same cases, drawn the same way, on every run.
//
// Used by the recognition benchmark (every case) and the end-to-end test window (a few hard ones).
// Needs a QGuiApplication (the offscreen platform will do). Main thread only.
#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

namespace ocr_set {

inline constexpr int kStripWidth = 720;
inline constexpr int kStripHeight = 140;

// The styles of the set.
inline const QStringList kStyles = {"light", "dark", "selection", "partial", "panel"};
// Text sizes, in pixels.
inline const std::vector<int> kSizes = {11, 12, 14, 16, 20, 24, 28};
// Font families (Noto Serif CJK JP's regular weight comes with fonts-noto-cjk-extra).
inline const QStringList kFonts = {"Noto Sans CJK JP", "Noto Serif CJK JP"};

// One case: how to draw it and what the helper should answer.
struct Case {
  QString style;
  int px = 0;
  QString font;
  int line = 0;         // index of the target line in the set's lines
  QString name;         // "style/px/sans|serif/line"
  QString text;         // the whole target line
  QString word;         // the word under the point
  int char_index = 0;   // index (characters) in `text` of the character under the point
};

// What drawing a case produced: the strip and where things landed in it.
struct Drawn {
  QImage image;            // kStripWidth x kStripHeight, RGB32
  QString visible;         // the part of the target line whose characters lie wholly in the strip
  int visible_start = 0;   // index in the line of the first visible character
  bool cut_left = false;   // the line runs past the strip's left edge
  bool cut_right = false;  // or past its right edge
  QRectF line_box;         // the target line's box (advance and font height) in strip pixels
  QPointF point;           // the character's centre; always (360, 70) in a strip of its own
};

// Every case of the set, in a fixed order: style, size, font, line.
std::vector<Case> all_cases();
// One case by style, size, font (0 sans, 1 serif) and line index.
Case make_case(const QString& style, int px, int font, int line);
// Number of target lines in the set.
int line_count();

// Draws `c` into a strip whose centre lies over the character under the point.
Drawn draw(const Case& c);

// True when the family is installed in its regular weight, so the set is drawn as meant.
bool font_available(const QString& family);

}  // namespace ocr_set
