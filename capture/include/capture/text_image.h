// Brings a screenshot strip to what the recognizer reads best: dark text on a white background.
//
// Screens show text in every colour on every background: light grey on a dark theme, white on a
// selection highlight that covers part of a line, coloured text on a coloured panel. The
// recognizer is trained on dark print on white paper and misreads the rest. `flatten_background`
// finds the background around every pixel (the colour of the nearest patch of even colour, which
// text strokes at screen sizes are too thin to form, looked for up and down the pixel's column
// first) and writes each pixel's distance from that colour as darkness, measured as renderers
// blend glyph edges and stretched so the strongest text of each background is black. Whatever the
// colours and wherever a highlight starts or ends, the text comes out dark on white, anti-aliased
// edges included, as heavy on a dark theme as on white, and the backgrounds and the highlight's
// edges vanish.
//
// Pure functions on plain pixel buffers; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace capture {

// An RGB image, 0xRRGGBB per pixel, row by row from the top.
struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// An 8-bit grey image, row by row from the top.
struct GrayImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Dark text on white, of the same size as `image`.
GrayImage flatten_background(const RgbImage& image);

// The rows [top, bottom) of the text line through row `y` near column `x` of a flattened image:
// the run of rows with ink around `y` in a window of columns around `x`. Empty (top == bottom)
// when row `y` has no ink there and neither has a row within a few pixels of it.
struct RowSpan {
  int top = 0, bottom = 0;
  int height() const { return bottom - top; }
};
RowSpan text_rows_at(const GrayImage& image, int x, int y);

// The text line under a point of a flattened image, cut out alone for the recognizer: the marks
// that reach into the rows of ink at the point (`text_rows_at`) and the small marks within the
// rows those span (dots, accents, punctuation), on white, with a white margin all round, from the
// first kept mark's column to the last. Marks of the neighbouring lines, of other text higher or
// lower and rules across several lines are left out, so the recognizer sees exactly one line and
// room round it, as on a page. A mark that is faint throughout (a stroke thinner than a pixel) is
// darkened until its darkest pixel is black.
struct LineImage {
  GrayImage image;
  int left = 0, top = 0;  // the flattened image's coordinates of the cut's (0, 0); the margin
                          // makes them negative at the flattened image's edges
  RowSpan ink;            // the rows of the line's marks, in the flattened image
};
// The sides where the image's edge cuts through the text around it (the strip's own edges, as
// opposed to the screen's): a mark touching such an edge is a character only partly in the image,
// which the recognizer would read as a stray letter or sign, so it is left out.
struct CutEdges {
  bool left = false, right = false;
};
// Nothing when no ink lies at or near the point.
std::optional<LineImage> line_at(const GrayImage& image, int x, int y, CutEdges cut = {});

}  // namespace capture
