#include "capture/text_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace capture {
namespace {

constexpr uint32_t kWhite = 0xffffff, kBlack = 0x000000;

RgbImage filled(int w, int h, uint32_t colour) {
  return RgbImage{w, h, std::vector<uint32_t>(size_t(w) * size_t(h), colour)};
}

void fill(RgbImage& img, int x, int y, int w, int h, uint32_t colour) {
  for (int yy = y; yy < y + h; ++yy)
    for (int xx = x; xx < x + w; ++xx) img.pixels[size_t(yy) * size_t(img.width) + size_t(xx)] = colour;
}

// Glyph-like strokes: a row of 2-pixel-wide bars, 10 high, every 6 pixels, from x for n bars.
void strokes(RgbImage& img, int x, int y, int n, uint32_t colour) {
  for (int i = 0; i < n; ++i) fill(img, x + 6 * i, y, 2, 10, colour);
  fill(img, x, y + 4, 6 * (n - 1) + 2, 2, colour);  // a crossbar joining them, as strokes do
}

uint8_t at(const GrayImage& g, int x, int y) { return g.at(x, y); }

// Every pixel of the rectangle is at least `level` (background) or at most it (ink).
bool all_at_least(const GrayImage& g, int x, int y, int w, int h, int level) {
  for (int yy = y; yy < y + h; ++yy)
    for (int xx = x; xx < x + w; ++xx)
      if (g.at(xx, yy) < level) return false;
  return true;
}

TEST(FlattenBackground, TextOfAnyColourOnAnyBackgroundBecomesDarkOnWhite) {
  struct Case {
    const char* name;
    uint32_t background, text;
  } cases[] = {
      {"black on white", kWhite, kBlack},
      {"light grey on a dark theme", 0x1e1e1e, 0xd4d4d4},
      {"white on a selection blue", 0x3584e4, kWhite},
      {"red on green of the same lightness", 0x00a000, 0xff4040},
      {"yellow on dark slate", 0x37474f, 0xffeb3b},
  };
  for (const Case& c : cases) {
    RgbImage img = filled(120, 40, c.background);
    strokes(img, 20, 15, 10, c.text);
    const GrayImage g = flatten_background(img);
    ASSERT_EQ(g.width, 120) << c.name;
    EXPECT_LE(at(g, 20, 15), 32) << c.name;  // a stroke is black
    EXPECT_LE(at(g, 26, 20), 32) << c.name;
    EXPECT_EQ(at(g, 23, 15), 255) << c.name;  // between strokes: white
    EXPECT_TRUE(all_at_least(g, 0, 0, 120, 12, 255)) << c.name;
  }
}

TEST(FlattenBackground, AHighlightInsideALineLeavesNoEdgesAndKeepsItsText) {
  // A white page with black text, and a blue highlight 16 high (too small for an even 5 x 5
  // patch between its strokes) whose white text touches its left side.
  RgbImage img = filled(160, 40, kWhite);
  strokes(img, 4, 13, 6, kBlack);
  fill(img, 50, 10, 60, 16, 0x308cc6);
  fill(img, 51, 13, 2, 10, kWhite);  // next to the highlight's side
  strokes(img, 56, 13, 8, kWhite);
  strokes(img, 116, 13, 6, kBlack);
  const GrayImage g = flatten_background(img);
  EXPECT_LE(at(g, 4, 15), 32);    // text before the highlight
  EXPECT_LE(at(g, 56, 15), 32);   // white text on it
  EXPECT_LE(at(g, 51, 15), 32);   // even where it touches the edge
  EXPECT_LE(at(g, 116, 15), 32);  // text after it
  // The highlight itself and its edges are background.
  EXPECT_TRUE(all_at_least(g, 48, 8, 64, 3, 255));   // across its top edge
  EXPECT_TRUE(all_at_least(g, 48, 24, 64, 4, 255));  // and its bottom edge
  EXPECT_TRUE(all_at_least(g, 108, 10, 5, 3, 255));  // its right side, above the text
  EXPECT_EQ(at(g, 54, 15), 255);                     // between strokes on it
}

TEST(FlattenBackground, AGlyphRoundItsCounterIsNotTakenForAHighlight) {
  // A large square glyph (20 x 20, strokes 3 wide) on white: its counter must stay white.
  RgbImage img = filled(60, 40, kWhite);
  fill(img, 20, 10, 20, 3, kBlack);
  fill(img, 20, 27, 20, 3, kBlack);
  fill(img, 20, 10, 3, 20, kBlack);
  fill(img, 37, 10, 3, 20, kBlack);
  // And a small 日 (8 x 10, strokes 1 wide), whose counters are too small for even patches.
  fill(img, 46, 12, 8, 10, kBlack);
  fill(img, 47, 13, 6, 3, kWhite);
  fill(img, 47, 17, 6, 4, kWhite);
  const GrayImage g = flatten_background(img);
  EXPECT_TRUE(all_at_least(g, 24, 14, 12, 12, 255));
  EXPECT_LE(at(g, 21, 11), 32);
  EXPECT_LE(at(g, 38, 28), 32);
  EXPECT_TRUE(all_at_least(g, 47, 13, 6, 3, 224));
  EXPECT_TRUE(all_at_least(g, 47, 17, 6, 4, 224));
  EXPECT_LE(at(g, 46, 12), 32);
  EXPECT_LE(at(g, 50, 16), 32);
}

TEST(FlattenBackground, ALetterBesideAHighlightKeepsItsCounterWhite) {
  // A black letter "o" (8 x 10, strokes 2 wide, its top and bottom rows shorter) right against the
  // left side of a selection 20 high: the selection is nearer to the counter than the page above.
  RgbImage img = filled(100, 40, kWhite);
  fill(img, 20, 16, 8, 8, kBlack);
  fill(img, 22, 15, 4, 10, kBlack);
  fill(img, 22, 17, 4, 6, kWhite);
  fill(img, 28, 10, 60, 20, 0x3584e4);
  strokes(img, 34, 15, 8, kWhite);
  const GrayImage g = flatten_background(img);
  EXPECT_TRUE(all_at_least(g, 22, 17, 4, 6, 224));  // the counter
  EXPECT_LE(at(g, 20, 20), 32);                     // the letter
  EXPECT_LE(at(g, 27, 20), 32);
  EXPECT_LE(at(g, 34, 17), 32);  // the selected text
}

TEST(FlattenBackground, AHighlightWhoseBottomRowADescenderCrossesAboveTheNextLine) {
  // A selection 16 high with 3 rows below its text and 3 above: too few for an even 5 x 5 patch;
  // a descender runs through its bottom row, and the next line's text starts 2 rows below it, as
  // in a terminal, where the cells of two lines touch.
  RgbImage img = filled(140, 40, kWhite);
  fill(img, 20, 10, 80, 16, 0x3daee9);
  strokes(img, 24, 13, 12, kWhite);
  fill(img, 54, 13, 2, 13, kWhite);  // the descender, down to the highlight's bottom row
  strokes(img, 20, 28, 16, kBlack);
  const GrayImage g = flatten_background(img);
  EXPECT_TRUE(all_at_least(g, 16, 23, 36, 3, 255));  // the rows under the text: no bar
  EXPECT_TRUE(all_at_least(g, 58, 23, 46, 3, 255));
  EXPECT_TRUE(all_at_least(g, 16, 26, 88, 2, 255));  // nor on the page below the highlight
  EXPECT_TRUE(all_at_least(g, 16, 7, 88, 6, 255));   // nor above it
  EXPECT_LE(at(g, 54, 21), 32);                      // the descender
  EXPECT_LE(at(g, 24, 15), 32);                      // the selected text
  EXPECT_LE(at(g, 20, 30), 32);                      // the next line
}

TEST(FlattenBackground, APocketOfPageThroughSeveralLinesIsNoHighlight) {
  // A selected line between two black lines whose glyphs leave a 6 pixel wide pocket of page,
  // closed at its top in the line above and at its bottom in the line below, straight through the
  // selection: the pocket is taller than wide, not a highlight, and must not split the real one.
  RgbImage img = filled(90, 60, kWhite);
  for (int y : {3, 47}) {
    fill(img, 8, y, 22, 11, kBlack);   // glyphs left of the pocket
    fill(img, 36, y, 30, 11, kBlack);  // and right of it
  }
  fill(img, 28, 3, 10, 1, kBlack);   // the stroke that closes the pocket above
  fill(img, 28, 57, 10, 1, kBlack);  // and below
  fill(img, 10, 20, 70, 15, 0x3584e4);
  strokes(img, 14, 23, 11, kWhite);  // selected text, one stroke inside the pocket's columns
  const GrayImage g = flatten_background(img);
  EXPECT_TRUE(all_at_least(g, 30, 20, 6, 3, 224));  // the selection above its text, in the pocket
  EXPECT_TRUE(all_at_least(g, 30, 33, 6, 2, 224));  // and below it
  EXPECT_LE(at(g, 32, 25), 32);                     // the selected stroke there
  EXPECT_LE(at(g, 14, 25), 32);
}

TEST(FlattenBackground, LightTextOnADarkThemeComesOutAsHeavyAsDarkTextOnWhite) {
  // The same glyph edges drawn in both themes, blended as text renderers blend them (in a power of
  // the stored values): an edge pixel a third covered looks lighter on white than on a dark theme.
  const double coverage[] = {0.15, 0.35, 1, 1, 0.65, 0.3};
  auto blend = [](uint32_t text, uint32_t bg, double a) {
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
      const double t = std::pow(((text >> shift) & 0xff) / 255.0, 1.7),
                   b = std::pow(((bg >> shift) & 0xff) / 255.0, 1.7);
      out |= uint32_t(std::lround(255 * std::pow(a * t + (1 - a) * b, 1 / 1.7))) << shift;
    }
    return out;
  };
  auto weight = [&](uint32_t bg, uint32_t text) {
    RgbImage img = filled(120, 40, bg);
    for (int stem = 0; stem < 12; ++stem)
      for (int i = 0; i < 6; ++i) fill(img, 10 + 8 * stem + i, 14, 1, 12, blend(text, bg, coverage[i]));
    const GrayImage g = flatten_background(img);
    double ink = 0;
    for (uint8_t v : g.pixels) ink += 255 - v;
    return ink;
  };
  const double light = weight(kWhite, kBlack), dark = weight(0x1e1e1e, 0xd4d4d4);
  EXPECT_GT(light, 0);
  EXPECT_NEAR(dark / light, 1.0, 0.1);
}

TEST(FlattenBackground, EvenAndEmptyImages) {
  const GrayImage even = flatten_background(filled(30, 20, 0x204060));
  EXPECT_TRUE(all_at_least(even, 0, 0, 30, 20, 255));
  const GrayImage empty = flatten_background(RgbImage{});
  EXPECT_EQ(empty.width, 0);
  EXPECT_TRUE(empty.pixels.empty());
  // Nothing even anywhere (a fine checkerboard): still an image of the same size.
  RgbImage noise = filled(8, 8, kWhite);
  for (int i = 0; i < 64; ++i)
    if ((i + i / 8) % 2) noise.pixels[size_t(i)] = kBlack;
  EXPECT_EQ(flatten_background(noise).pixels.size(), 64u);
}

TEST(TextRowsAt, FindsTheInkOfTheLineUnderThePoint) {
  GrayImage g{100, 60, std::vector<uint8_t>(6000, 255)};
  auto ink = [&](int x, int y0, int y1) {
    for (int y = y0; y < y1; ++y) g.pixels[size_t(y) * 100 + size_t(x)] = 0;
  };
  ink(50, 10, 20);  // a line of ink rows 10..19
  ink(52, 30, 42);  // and one of rows 30..41
  EXPECT_EQ(text_rows_at(g, 50, 15).top, 10);
  EXPECT_EQ(text_rows_at(g, 50, 15).bottom, 20);
  EXPECT_EQ(text_rows_at(g, 10, 35).top, 30);   // ink a few dozen columns away counts
  EXPECT_EQ(text_rows_at(g, 50, 23).bottom, 20);  // just below the ink: the nearest line
  EXPECT_EQ(text_rows_at(g, 50, 25).height(), 0);  // in the gap, beyond reach
  EXPECT_EQ(text_rows_at(g, 50, 55).height(), 0);
  EXPECT_EQ(text_rows_at(g, 50, -1).height(), 0);
  EXPECT_EQ(text_rows_at(g, 50, 60).height(), 0);
}

TEST(LineAt, CutsOutTheLineUnderThePointAlone) {
  // Three lines of marks. The middle one's x-height runs over rows 30..41; an ascender reaches up
  // to row 26, a descender down to 45, and a dot (a mark of its own) sits at rows 27..28. The upper
  // line's descender ends at row 24 and the lower line's ascender starts at row 44; a rule runs
  // down the whole image.
  GrayImage g{200, 100, std::vector<uint8_t>(20000, 255)};
  auto mark = [&](int x0, int x1, int y0, int y1, uint8_t v = 0) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) g.pixels[size_t(y) * 200 + size_t(x)] = v;
  };
  for (int x = 10; x < 180; x += 8) mark(x, x + 5, 10, 22);  // the upper line
  mark(60, 62, 22, 25);
  for (int x = 10; x < 180; x += 8) mark(x, x + 5, 30, 42);  // the middle line
  mark(100, 102, 26, 30);
  mark(140, 142, 42, 46);
  mark(120, 122, 27, 29);
  mark(121, 122, 29, 30, 240);  // a faint pixel below the dot: not a mark, kept as it is
  for (int x = 10; x < 180; x += 8) mark(x, x + 5, 50, 62);  // the lower line
  mark(80, 82, 44, 50);
  mark(190, 192, 0, 100);  // the rule

  const std::optional<LineImage> cut = line_at(g, 30, 35);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->ink.top, 26);
  EXPECT_EQ(cut->ink.bottom, 46);
  const int margin = 7;  // a third of the line's height, and more
  // From the line's first column (10) to its last (182), not the image's width.
  EXPECT_EQ(cut->left, 10 - margin);
  EXPECT_EQ(cut->top, 26 - margin);
  ASSERT_EQ(cut->image.width, 173 + 2 * margin);
  ASSERT_EQ(cut->image.height, 20 + 2 * margin);
  auto in_cut = [&](int x, int y) { return cut->image.at(x - cut->left, y - cut->top); };
  EXPECT_EQ(in_cut(30, 35), 0);    // the line's own marks
  EXPECT_EQ(in_cut(100, 26), 0);   // its ascender
  EXPECT_EQ(in_cut(140, 45), 0);   // its descender
  EXPECT_EQ(in_cut(120, 27), 0);   // the dot
  EXPECT_EQ(in_cut(121, 29), 240);
  EXPECT_EQ(in_cut(60, 22), 255);  // the upper line's descender
  EXPECT_EQ(in_cut(12, 20), 255);  // the upper line itself
  EXPECT_EQ(in_cut(80, 45), 255);  // the lower line's ascender
  EXPECT_LE(cut->left + cut->image.width, 190);  // the rule lies beyond the cut
  EXPECT_TRUE(all_at_least(cut->image, 0, 0, margin, cut->image.height, 255));  // the margins
  EXPECT_TRUE(all_at_least(cut->image, 173 + margin, 0, margin, cut->image.height, 255));

  EXPECT_FALSE(line_at(g, 20, 95));  // nothing near the point
}

TEST(LineAt, DarkensAMarkThatIsFaintThroughout) {
  // A letter with an antialiased edge, and beside it a hairline mark that never gets darker than
  // 200 (a voicing mark of a thin font at small sizes).
  GrayImage g{60, 30, std::vector<uint8_t>(1800, 255)};
  auto set = [&](int x, int y, uint8_t v) { g.pixels[size_t(y) * 60 + size_t(x)] = v; };
  for (int y = 10; y < 20; ++y) {
    set(20, y, 0);
    set(21, y, 150);
  }
  set(24, 10, 200);
  set(24, 11, 220);
  const std::optional<LineImage> cut = line_at(g, 20, 15);
  ASSERT_TRUE(cut);
  auto in_cut = [&](int x, int y) { return int(cut->image.at(x - cut->left, y - cut->top)); };
  EXPECT_EQ(in_cut(20, 12), 0);
  EXPECT_EQ(in_cut(21, 12), 150);  // a dark mark's edge stays as it is
  EXPECT_EQ(in_cut(24, 10), 0);
  EXPECT_EQ(in_cut(24, 11), 93);  // in proportion: 35 of 55 below white becomes 162 of 255
}

TEST(LineAt, LeavesOutCharactersCutByTheStripsOwnEdges) {
  // A line of marks across the whole image: the first touches column 0, the last column 99.
  GrayImage g{100, 30, std::vector<uint8_t>(3000, 255)};
  auto mark = [&](int x0, int x1) {
    for (int y = 10; y < 20; ++y)
      for (int x = x0; x < x1; ++x) g.pixels[size_t(y) * 100 + size_t(x)] = 0;
  };
  for (int x = 6; x < 90; x += 8) mark(x, x + 5);  // columns 6 to 90
  mark(0, 3);
  mark(95, 100);
  const int margin = 4;
  struct Want {
    CutEdges cut;
    int first, last;  // the first and last columns of ink kept
  };
  for (const Want& w : {Want{{false, false}, 0, 99}, Want{{true, true}, 6, 90}, Want{{true, false}, 6, 99},
                        Want{{false, true}, 0, 90}}) {
    const std::optional<LineImage> cut = line_at(g, 50, 15, w.cut);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->left, w.first - margin) << w.cut.left << w.cut.right;
    EXPECT_EQ(cut->image.width, w.last - w.first + 1 + 2 * margin) << w.cut.left << w.cut.right;
  }
}

}  // namespace
}  // namespace capture
