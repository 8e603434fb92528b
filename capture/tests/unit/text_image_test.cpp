#include "capture/text_image.h"

#include <gtest/gtest.h>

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
  const GrayImage g = flatten_background(img);
  EXPECT_TRUE(all_at_least(g, 24, 14, 12, 12, 255));
  EXPECT_LE(at(g, 21, 11), 32);
  EXPECT_LE(at(g, 38, 28), 32);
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

}  // namespace
}  // namespace capture
