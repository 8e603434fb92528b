#include "capture/text_image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace capture {

namespace {

// A pixel is background when every pixel within this many pixels of it has nearly its colour.
// Text strokes at screen sizes are thinner than the 5 x 5 window, so they never count.
constexpr int kFlatRadius = 2;
// Largest difference in any channel between pixels of one even patch (antialiasing and
// compression noise stay below it, text edges do not).
constexpr int kFlatTolerance = 12;
// Steps of the search for a pixel's background: across a row costs as much as twenty steps up or
// down a column.
constexpr int kStepAcross = 20, kStepDown = 1, kStepDiagonal = 20;
// The power of the stored values in which text renderers blend glyph edges (Qt's default; sRGB
// proper is near 2.2, plain blending of the stored values 1).
constexpr double kBlendGamma = 1.7;
// Distances from the background up to this are noise, not ink.
constexpr double kNoise = 14;
// Weakest contrast that is stretched to black: fainter differences stay grey.
constexpr double kMinContrast = 64;
// Share of a background's ink pixels that must be at least as strong as its contrast estimate.
constexpr double kContrastShare = 0.12;
// A grey value below this counts as ink in the flattened image.
constexpr int kInkLevel = 160;

int red(uint32_t p) { return int((p >> 16) & 0xff); }
int green(uint32_t p) { return int((p >> 8) & 0xff); }
int blue(uint32_t p) { return int(p & 0xff); }

// Distance of two colours in the space where text renderers blend a glyph's edge into its
// background (a power of the stored value): there an edge pixel's distance from the background is
// in proportion to how much of it the glyph covers, whether the text is darker or lighter than its
// background. Measured on the stored values, light text on a dark background looks a third bolder
// than dark text on white.
double blend_distance(uint32_t a, uint32_t b) {
  static const std::array<double, 256> level = [] {
    std::array<double, 256> t{};
    for (int v = 0; v < 256; ++v) t[size_t(v)] = 255 * std::pow(v / 255.0, kBlendGamma);
    return t;
  }();
  const double dr = level[size_t(red(a))] - level[size_t(red(b))];
  const double dg = level[size_t(green(a))] - level[size_t(green(b))];
  const double db = level[size_t(blue(a))] - level[size_t(blue(b))];
  return std::sqrt(dr * dr + dg * dg + db * db);
}

// Minimum and maximum of one channel over the (2rx+1) x (2ry+1) window of every pixel, clipped at
// the image's edges; separable, one row pass and one column pass.
void window_range(const RgbImage& img, int shift, int rx, int ry, std::vector<uint8_t>& lo,
                  std::vector<uint8_t>& hi) {
  const int w = img.width, h = img.height;
  std::vector<uint8_t> row_lo(img.pixels.size()), row_hi(img.pixels.size());
  for (int y = 0; y < h; ++y) {
    const uint32_t* src = &img.pixels[size_t(y) * size_t(w)];
    for (int x = 0; x < w; ++x) {
      int mn = 255, mx = 0;
      for (int k = std::max(0, x - rx); k <= std::min(w - 1, x + rx); ++k) {
        const int v = int((src[k] >> shift) & 0xff);
        mn = std::min(mn, v);
        mx = std::max(mx, v);
      }
      row_lo[size_t(y) * size_t(w) + size_t(x)] = uint8_t(mn);
      row_hi[size_t(y) * size_t(w) + size_t(x)] = uint8_t(mx);
    }
  }
  lo.assign(img.pixels.size(), 0);
  hi.assign(img.pixels.size(), 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int mn = 255, mx = 0;
      for (int k = std::max(0, y - ry); k <= std::min(h - 1, y + ry); ++k) {
        const size_t i = size_t(k) * size_t(w) + size_t(x);
        mn = std::min(mn, int(row_lo[i]));
        mx = std::max(mx, int(row_hi[i]));
      }
      lo[size_t(y) * size_t(w) + size_t(x)] = uint8_t(mn);
      hi[size_t(y) * size_t(w) + size_t(x)] = uint8_t(mx);
    }
  }
}

bool same_colour(uint32_t a, uint32_t b) {
  return std::abs(red(a) - red(b)) <= kFlatTolerance / 2 && std::abs(green(a) - green(b)) <= kFlatTolerance / 2 &&
         std::abs(blue(a) - blue(b)) <= kFlatTolerance / 2;
}

// Marks highlight rectangles as background. A selection drawn behind a word is a rectangle of one
// colour that spans the line's full height, so its top and bottom rows hold no text; but at small
// sizes it is too small to hold an even 5 x 5 patch, and the text may touch its sides. A rectangle
// counts when its top row is a whole run of one colour, its second row nearly so, and its bottom
// row has that colour at both ends and in three quarters of it (descenders may cross it), with
// other colours right above and below them, at least a third of its inside has that colour too,
// and no even patch of another colour lies inside it (which tells it from a glyph such as a
// square round its counter). Every pixel inside a highlight gets the highlight's colour in
// `inside`; the others keep kOutside.
constexpr uint32_t kOutside = 0xffffffff;
void mark_highlights(const RgbImage& img, std::vector<uint8_t>& flat, std::vector<uint32_t>& inside) {
  const int w = img.width, h = img.height;
  auto px = [&](int x, int y) { return img.pixels[size_t(y) * size_t(w) + size_t(x)] & 0xffffff; };
  // Runs of one colour to the right of every pixel.
  std::vector<int> right(img.pixels.size());
  for (int y = 0; y < h; ++y)
    for (int x = w - 1; x >= 0; --x) {
      const size_t i = size_t(y) * size_t(w) + size_t(x);
      right[i] = x + 1 < w && same_colour(px(x + 1, y), px(x, y)) ? right[i + 1] + 1 : 1;
    }
  // True when no pixel of row y in [x0, x1] has colour c.
  auto row_free_of = [&](int y, int x0, int x1, uint32_t c) {
    for (int x = x0; x <= x1; ++x)
      if (same_colour(px(x, y), c)) return false;
    return true;
  };
  // How many pixels of row y in [x0, x1] have colour c.
  auto count_of = [&](int y, int x0, int x1, uint32_t c) {
    int k = 0;
    for (int x = x0; x <= x1; ++x) k += same_colour(px(x, y), c);
    return k;
  };
  constexpr int kMinWidth = 6, kMinHeight = 9, kMaxHeight = 100;
  for (int y0 = 0; y0 + kMinHeight <= h; ++y0)
    for (int x0 = 0; x0 < w;) {
      const int rw = right[size_t(y0) * size_t(w) + size_t(x0)];
      const int x1 = x0 + rw - 1;
      const uint32_t c = px(x0, y0);
      const int start = x0;
      x0 += rw;
      if (rw < kMinWidth || (start > 0 && same_colour(px(start - 1, y0), c))) continue;
      if (y0 > 0 && !row_free_of(y0 - 1, start, x1, c)) continue;
      // A highlight has room above its text: its second row is of its colour too. A glyph round
      // its counters (日, 口 at small sizes) has a counter right under its top stroke.
      if (10 * count_of(y0 + 1, start, x1, c) < 9 * rw) continue;
      int y1 = -1;
      for (int y = y0 + kMinHeight - 1; y < std::min(h, y0 + kMaxHeight); ++y) {
        if (!same_colour(px(start, y), c) || !same_colour(px(x1, y), c)) continue;
        if (start > 0 && same_colour(px(start - 1, y), c)) continue;
        if (x1 + 1 < w && same_colour(px(x1 + 1, y), c)) continue;
        if (y + 1 < h && !row_free_of(y + 1, start, x1, c)) continue;
        if (4 * count_of(y, start, x1, c) < 3 * rw) continue;
        y1 = y;
        break;
      }
      // A highlight is at least half as wide as it is high (one selected character); a narrow
      // run of the page's colour between the glyphs of several lines is none.
      if (y1 < 0 || 2 * rw < y1 - y0 + 1) continue;
      int same = 0, area = 0;
      bool other_patch = false;
      for (int y = y0 + 1; y < y1 && !other_patch; ++y)
        for (int x = start; x <= x1; ++x) {
          const size_t i = size_t(y) * size_t(w) + size_t(x);
          ++area;
          if (same_colour(img.pixels[i] & 0xffffff, c)) {
            ++same;
          } else if (flat[i]) {
            other_patch = true;
            break;
          }
        }
      if (other_patch || 3 * same < area) continue;
      for (int y = y0; y <= y1; ++y)
        for (int x = start; x <= x1; ++x) {
          const size_t i = size_t(y) * size_t(w) + size_t(x);
          if (same_colour(img.pixels[i] & 0xffffff, c)) flat[i] = 1;
          inside[i] = c;
        }
    }
}

// Grows the even patches into narrower even stretches connected to them: the few rows between two
// lines of small text, which a 5 x 5 window never fits, and the one or two rows of page between a
// highlight and the next line's text, which not even a 3 x 3 window fits. Only pixels whose 3 x 3
// window or whose run of 7 along their row is even, and that touch a patch of their own colour,
// join; so the inside of a stroke (even at large sizes but enclosed by other colours) never does.
void grow_background(const RgbImage& img, std::vector<uint8_t>& flat) {
  const int w = img.width, h = img.height;
  std::vector<uint8_t> square(img.pixels.size(), 1), row(img.pixels.size(), 1), lo, hi;
  for (int shift : {16, 8, 0}) {
    window_range(img, shift, 1, 1, lo, hi);
    for (size_t i = 0; i < square.size(); ++i)
      if (hi[i] - lo[i] > kFlatTolerance) square[i] = 0;
    window_range(img, shift, 3, 0, lo, hi);
    for (size_t i = 0; i < row.size(); ++i)
      if (hi[i] - lo[i] > kFlatTolerance) row[i] = 0;
  }
  std::vector<uint8_t> even(img.pixels.size());
  for (size_t i = 0; i < even.size(); ++i) even[i] = square[i] || row[i];
  std::vector<size_t> queue;
  for (size_t i = 0; i < flat.size(); ++i)
    if (flat[i]) queue.push_back(i);
  while (!queue.empty()) {
    const size_t i = queue.back();
    queue.pop_back();
    const int x = int(i % size_t(w)), y = int(i / size_t(w));
    const int nx[] = {x - 1, x + 1, x, x}, ny[] = {y, y, y - 1, y + 1};
    for (int k = 0; k < 4; ++k) {
      if (nx[k] < 0 || nx[k] >= w || ny[k] < 0 || ny[k] >= h) continue;
      const size_t j = size_t(ny[k]) * size_t(w) + size_t(nx[k]);
      if (flat[j] || !even[j] || !same_colour(img.pixels[j] & 0xffffff, img.pixels[i] & 0xffffff)) continue;
      flat[j] = 1;
      queue.push_back(j);
    }
  }
}

// The most common colour of the image: the background when no patch of it is even.
uint32_t most_common_colour(const RgbImage& img) {
  std::unordered_map<uint32_t, int> counts;
  for (uint32_t p : img.pixels) ++counts[p & 0xffffff];
  uint32_t best = 0xffffff;
  int best_count = -1;
  for (const auto& [colour, count] : counts)
    if (count > best_count || (count == best_count && colour < best)) {
      best = colour;
      best_count = count;
    }
  return best;
}

}  // namespace

GrayImage flatten_background(const RgbImage& img) {
  const int w = img.width, h = img.height;
  const size_t n = size_t(w) * size_t(h);
  GrayImage out{w, h, std::vector<uint8_t>(n, 255)};
  if (n == 0) return out;

  // 1. Even patches: pixels whose window varies by at most the tolerance in every channel.
  std::vector<uint8_t> flat(n, 1);
  {
    std::vector<uint8_t> lo, hi;
    for (int shift : {16, 8, 0}) {
      window_range(img, shift, kFlatRadius, kFlatRadius, lo, hi);
      for (size_t i = 0; i < n; ++i)
        if (hi[i] - lo[i] > kFlatTolerance) flat[i] = 0;
    }
  }

  std::vector<uint32_t> inside(n, kOutside);
  mark_highlights(img, flat, inside);
  grow_background(img, flat);

  // 2. Every pixel's background: the colour of the nearest even pixel (two-pass chamfer distance),
  //    looked for up and down its column first. A line's background shows right above and below
  //    its text, and a highlight spans the line's whole height; sideways, the nearest even pixel
  //    may lie across a highlight's edge (a letter next to a selection would be judged against
  //    the selection's colour, and its white counter would turn to ink).
  constexpr int kFar = std::numeric_limits<int>::max() / 2;
  std::vector<int> dist(n, kFar);
  std::vector<uint32_t> bg(n, 0);
  bool any_flat = false;
  for (size_t i = 0; i < n; ++i)
    if (flat[i]) {
      dist[i] = 0;
      bg[i] = img.pixels[i] & 0xffffff;
      any_flat = true;
    }
  if (!any_flat) {
    std::fill(bg.begin(), bg.end(), most_common_colour(img));
  } else {
    auto relax = [&](size_t i, int x2, int y2, int step) {
      if (x2 < 0 || x2 >= w || y2 < 0 || y2 >= h) return;
      const size_t j = size_t(y2) * size_t(w) + size_t(x2);
      if (dist[j] + step < dist[i]) {
        dist[i] = dist[j] + step;
        bg[i] = bg[j];
      }
    };
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const size_t i = size_t(y) * size_t(w) + size_t(x);
        relax(i, x - 1, y, kStepAcross);
        relax(i, x - 1, y - 1, kStepDiagonal);
        relax(i, x, y - 1, kStepDown);
        relax(i, x + 1, y - 1, kStepDiagonal);
      }
    for (int y = h - 1; y >= 0; --y)
      for (int x = w - 1; x >= 0; --x) {
        const size_t i = size_t(y) * size_t(w) + size_t(x);
        relax(i, x + 1, y, kStepAcross);
        relax(i, x + 1, y + 1, kStepDiagonal);
        relax(i, x, y + 1, kStepDown);
        relax(i, x - 1, y + 1, kStepDiagonal);
      }
  }
  // Inside a highlight the background is the highlight, even where its text touches the page
  // beyond it (a descender through its bottom row).
  for (size_t i = 0; i < n; ++i)
    if (inside[i] != kOutside) bg[i] = inside[i];

  // 3. Each pixel's distance from its background, and per background colour the contrast of its
  //    text: the distance that the strongest share of its ink pixels reach.
  std::vector<float> d(n);
  constexpr int kBuckets = 64;  // distances up to 443 in steps of 7
  std::unordered_map<uint32_t, std::array<int, kBuckets>> hist;
  for (size_t i = 0; i < n; ++i) {
    d[i] = float(blend_distance(img.pixels[i], bg[i]));
    // A pixel next to an even patch of its own colour is background too: this keeps the edge
    // between two backgrounds (a highlight's side) from reading as ink.
    if (d[i] > kNoise && !flat[i] && inside[i] == kOutside) {
      const int x = int(i % size_t(w)), y = int(i / size_t(w));
      for (int yy = std::max(0, y - kFlatRadius); yy <= std::min(h - 1, y + kFlatRadius) && d[i] > 0; ++yy)
        for (int xx = std::max(0, x - kFlatRadius); xx <= std::min(w - 1, x + kFlatRadius); ++xx) {
          const size_t j = size_t(yy) * size_t(w) + size_t(xx);
          if (flat[j] && same_colour(img.pixels[j] & 0xffffff, img.pixels[i] & 0xffffff)) {
            d[i] = 0;
            break;
          }
        }
    }
    if (d[i] > kNoise) {
      auto [it, fresh] = hist.try_emplace(bg[i] & 0xf0f0f0);
      if (fresh) it->second.fill(0);
      ++it->second[std::min(kBuckets - 1, int(d[i] / 7))];
    }
  }
  std::unordered_map<uint32_t, double> contrast;
  for (const auto& [key, buckets] : hist) {
    int total = 0;
    for (int c : buckets) total += c;
    const int wanted = std::max(1, int(total * kContrastShare));
    int seen = 0, b = kBuckets - 1;
    for (; b > 0; --b) {
      seen += buckets[size_t(b)];
      if (seen >= wanted) break;
    }
    contrast[key] = std::max(kMinContrast, b * 7.0);
  }

  // 4. Darkness in proportion to the distance, full at the background's contrast.
  for (size_t i = 0; i < n; ++i) {
    if (d[i] <= kNoise) continue;
    const double c = contrast[bg[i] & 0xf0f0f0];
    const double dark = std::min(1.0, (d[i] - kNoise) / (c - kNoise));
    out.pixels[i] = uint8_t(std::lround(255 * (1 - dark)));
  }
  return out;
}

RowSpan text_rows_at(const GrayImage& img, int x, int y) {
  if (img.width <= 0 || img.height <= 0 || y < 0 || y >= img.height) return {y, y};
  // Columns around the point: wide enough to reach past a gap between words.
  constexpr int kHalfWindow = 48;
  const int x0 = std::max(0, x - kHalfWindow), x1 = std::min(img.width, x + kHalfWindow + 1);
  auto inked = [&](int row) {
    for (int c = x0; c < x1; ++c)
      if (img.at(c, row) < kInkLevel) return true;
    return false;
  };
  // The point may sit just above or below the ink of its line (between a letter's top and the
  // line's top): look a few rows either way, nearest first.
  constexpr int kReach = 4;
  int start = -1;
  for (int k = 0; k <= kReach && start < 0; ++k) {
    if (y - k >= 0 && inked(y - k)) start = y - k;
    else if (y + k < img.height && inked(y + k)) start = y + k;
  }
  if (start < 0) return {y, y};
  int top = start, bottom = start + 1;
  while (top > 0 && inked(top - 1)) --top;
  while (bottom < img.height && inked(bottom)) ++bottom;
  return {top, bottom};
}

namespace {

// A grey value below this belongs to a mark (antialiased edges included).
constexpr int kMarkLevel = 224;
// White margin round the cut line, as a share of its height, and at least this many pixels.
constexpr double kCutMargin = 0.35;
constexpr int kMinCutMargin = 4;
// Marks taller than this many times the rows at the point are rules or frames, not text.
constexpr double kMaxMarkHeight = 3;
// A mark whose darkest pixel is lighter than this is a stroke thinner than a pixel (the voicing
// marks of a thin font at small sizes: "で" then reads as "て"); it is darkened until that pixel
// is black, as the eye sees it.
constexpr int kFaintMark = 128;

struct Mark {
  int top = std::numeric_limits<int>::max(), bottom = -1;  // rows [top, bottom]
  int left = std::numeric_limits<int>::max(), right = -1;  // columns [left, right]
  int darkest = 255;                                       // its darkest grey value
  void add(int x, int y, int grey) {
    top = std::min(top, y);
    bottom = std::max(bottom, y);
    left = std::min(left, x);
    right = std::max(right, x);
    darkest = std::min(darkest, grey);
  }
};

int find_root(std::vector<int>& parent, int i) {
  while (parent[size_t(i)] != i) {
    parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
    i = parent[size_t(i)];
  }
  return i;
}

// Labels the 8-connected marks of the image: label[i] is -1 for background, else the mark's index.
std::vector<Mark> label_marks(const GrayImage& img, std::vector<int>& label) {
  const int w = img.width, h = img.height;
  label.assign(img.pixels.size(), -1);
  std::vector<int> parent;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(y) * size_t(w) + size_t(x);
      if (img.pixels[i] >= kMarkLevel) continue;
      int own = -1;
      const int nx[] = {x - 1, x - 1, x, x + 1}, ny[] = {y, y - 1, y - 1, y - 1};
      for (int k = 0; k < 4; ++k) {
        if (nx[k] < 0 || nx[k] >= w || ny[k] < 0) continue;
        const int other = label[size_t(ny[k]) * size_t(w) + size_t(nx[k])];
        if (other < 0) continue;
        if (own < 0) {
          own = find_root(parent, other);
        } else {
          const int a = find_root(parent, own), b = find_root(parent, other);
          if (a != b) parent[size_t(std::max(a, b))] = std::min(a, b);
          own = std::min(a, b);
        }
      }
      if (own < 0) {
        own = int(parent.size());
        parent.push_back(own);
      }
      label[i] = own;
    }
  // Number the roots densely and gather each mark's rows.
  std::vector<int> index(parent.size(), -1);
  std::vector<Mark> marks;
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] < 0) continue;
    const int root = find_root(parent, label[i]);
    if (index[size_t(root)] < 0) {
      index[size_t(root)] = int(marks.size());
      marks.emplace_back();
    }
    label[i] = index[size_t(root)];
    marks[size_t(label[i])].add(int(i % size_t(w)), int(i / size_t(w)), img.pixels[i]);
  }
  return marks;
}

}  // namespace

std::optional<LineImage> line_at(const GrayImage& img, int x, int y, CutEdges cut) {
  const RowSpan core = text_rows_at(img, x, y);
  if (core.height() <= 0) return std::nullopt;
  std::vector<int> label;
  const std::vector<Mark> marks = label_marks(img, label);

  // The line's marks: those reaching into the rows at the point, then the small ones within the
  // rows they span.
  const double max_height = kMaxMarkHeight * core.height();
  std::vector<uint8_t> keep(marks.size(), 0);
  auto cut_off = [&](const Mark& mk) {
    return (cut.left && mk.left == 0) || (cut.right && mk.right == img.width - 1);
  };
  RowSpan ink = core;
  for (size_t m = 0; m < marks.size(); ++m) {
    const Mark& mk = marks[m];
    if (cut_off(mk)) continue;
    if (mk.bottom < core.top || mk.top >= core.bottom || mk.bottom - mk.top + 1 > max_height) continue;
    keep[m] = 1;
    ink.top = std::min(ink.top, mk.top);
    ink.bottom = std::max(ink.bottom, mk.bottom + 1);
  }
  for (size_t m = 0; m < marks.size(); ++m)
    if (!keep[m] && !cut_off(marks[m]) && marks[m].top >= ink.top && marks[m].bottom < ink.bottom) keep[m] = 1;

  // The columns of the kept marks: the recognizer's time grows with the image's width, and a
  // line is often shorter than the strip.
  int left = img.width, right = -1;
  for (size_t m = 0; m < marks.size(); ++m)
    if (keep[m]) {
      left = std::min(left, marks[m].left);
      right = std::max(right, marks[m].right);
    }
  if (right < left) {
    left = 0;
    right = img.width - 1;
  }

  const int margin = std::max(kMinCutMargin, int(std::lround(kCutMargin * ink.height())));
  LineImage out;
  out.ink = ink;
  out.left = left - margin;
  out.top = ink.top - margin;
  out.image.width = right - left + 1 + 2 * margin;
  out.image.height = ink.height() + 2 * margin;
  out.image.pixels.assign(size_t(out.image.width) * size_t(out.image.height), 255);
  for (int yy = std::max(0, out.top); yy < std::min(img.height, out.top + out.image.height); ++yy)
    for (int xx = std::max(0, out.left); xx < std::min(img.width, out.left + out.image.width); ++xx) {
      const size_t i = size_t(yy) * size_t(img.width) + size_t(xx);
      if (label[i] >= 0 && !keep[size_t(label[i])]) continue;
      int v = img.pixels[i];
      if (label[i] >= 0) {
        const int darkest = marks[size_t(label[i])].darkest;
        if (darkest > kFaintMark) v = 255 - int(std::lround((255 - v) * 255.0 / (255 - darkest)));
      }
      out.image.pixels[size_t(yy - out.top) * size_t(out.image.width) + size_t(xx - out.left)] = uint8_t(v);
    }
  return out;
}

}  // namespace capture
