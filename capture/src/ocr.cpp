#include "capture/ocr.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <limits>
#include <algorithm>

#include <fmt/format.h>

#include "common/text.h"

namespace capture {

using common::Error;
using common::Result;

namespace {

std::atomic<uint32_t> g_file_counter{0};

// Closes the screenshot's descriptor and removes the file, on every path out.
struct ScreenshotFile {
  std::filesystem::path path;
  int fd = -1;
  ~ScreenshotFile() {
    close_fd();
    if (!path.empty()) ::unlink(path.c_str());
  }
  void close_fd() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

}  // namespace

Region capture_region(int32_t x, int32_t y) {
  return Region{std::round(double(x) - kRegionWidth / 2), std::round(double(y) - kRegionHeight / 2)};
}

bool is_japanese_char(char32_t c) {
  return (c >= 0x3000 && c <= 0x303F && c != 0x3000) ||  // CJK symbols and punctuation (not the space)
         (c >= 0x3040 && c <= 0x30FF) ||                  // hiragana, katakana
         (c >= 0x31F0 && c <= 0x31FF) ||                  // katakana phonetic extensions
         (c >= 0x3400 && c <= 0x4DBF) ||                  // CJK extension A
         (c >= 0x4E00 && c <= 0x9FFF) ||                  // CJK unified ideographs
         (c >= 0xF900 && c <= 0xFAFF) ||                  // CJK compatibility ideographs
         (c >= 0xFF01 && c <= 0xFF9F) ||                  // full-width forms, half-width katakana
         (c >= 0x1B000 && c <= 0x1B16F) ||                // kana supplement and extension
         (c >= 0x20000 && c <= 0x3134F);                  // CJK extensions B to G
}

namespace {

// Quotation marks and apostrophes: the marks the recognizer reads into the top of a neighbouring
// letter (a capital T's bar at small sizes comes out as "‘T").
bool is_quote_mark(char32_t c) {
  return c == U'\'' || c == U'"' || c == U'`' || c == U'\u00B4' || (c >= U'\u2018' && c <= U'\u201F');
}

// A quotation mark read inside the box of the letter next to it: the same ink read twice.
bool inside_neighbour(const std::vector<OcrSymbol>& symbols, size_t i) {
  const std::u32string chars = common::to_u32(symbols[i].text);
  if (chars.size() != 1 || !is_quote_mark(chars[0])) return false;
  const Rect& b = symbols[i].box;
  auto covers = [&](size_t k) {
    const Rect& o = symbols[k].box;
    return !symbols[k].text.empty() && o.w > b.w && o.x <= b.x && b.x + b.w <= o.x + o.w;
  };
  return (i + 1 < symbols.size() && covers(i + 1)) || (i > 0 && covers(i - 1));
}

}  // namespace

OcrLine assemble_line(const std::vector<OcrSymbol>& input, Rect line_rect) {
  std::vector<OcrSymbol> symbols;
  bool carry_start = false;  // the word start of a dropped symbol, for the one after it
  for (size_t i = 0; i < input.size(); ++i) {
    if (inside_neighbour(input, i)) {
      carry_start = carry_start || input[i].word_start;
      continue;
    }
    symbols.push_back(input[i]);
    symbols.back().word_start = symbols.back().word_start || carry_start;
    carry_start = false;
  }
  OcrLine line;
  line.rect = line_rect;
  char32_t prev = 0;
  double prev_right = line_rect.x;
  bool first = true;
  for (size_t i = 0; i < symbols.size(); ++i) {
    const OcrSymbol& sym = symbols[i];
    const std::u32string chars = common::to_u32(sym.text);
    if (chars.empty()) continue;
    // The recognizer's left edges are sound, its right edges often run over the following
    // characters (a word's last one can reach the end of the line): a box ends where the next
    // one starts, and no later than the line.
    Rect box = sym.box;
    double right = std::min({box.x + box.w, line_rect.x + line_rect.w, box.x + line_rect.h * double(chars.size())});
    for (size_t k = i + 1; k < symbols.size(); ++k) {
      if (symbols[k].text.empty()) continue;
      if (symbols[k].box.x > box.x) right = std::min(right, symbols[k].box.x);
      break;
    }
    box.w = std::max(0.0, right - box.x);
    if (!first && sym.word_start && !(is_japanese_char(prev) && is_japanese_char(chars.front()))) {
      line.text.push_back(' ');
      line.boxes.push_back(Rect{prev_right, line_rect.y, std::max(0.0, box.x - prev_right), line_rect.h});
    }
    const double w = box.w / double(chars.size());
    for (size_t j = 0; j < chars.size(); ++j) {
      common::append_utf8(line.text, chars[j]);
      line.boxes.push_back(Rect{box.x + w * double(j), box.y, w, box.h});
    }
    prev = chars.back();
    prev_right = box.x + box.w;
    first = false;
  }
  return line;
}

namespace {

// Advance widths of the printable ASCII characters ('!' to '~') in hundredths of an em, in common
// proportional screen fonts (the Latin of Noto Sans CJK and Noto Serif CJK, averaged).
constexpr uint8_t kAsciiAdvance[] = {
    32, 43, 56, 55, 92, 73, 24, 35, 35, 47, 57, 30, 35, 30, 37, 56, 51, 56, 56, 56, 56, 56, 55, 56,
    56, 30, 30, 57, 57, 57, 45, 93, 66, 66, 66, 73, 62, 59, 72, 79, 35, 47, 69, 58, 89, 76, 75, 64,
    75, 68, 58, 63, 76, 64, 97, 64, 61, 60, 34, 37, 34, 57, 56, 52, 56, 63, 52, 62, 55, 36, 57, 64,
    30, 29, 58, 31, 95, 64, 60, 63, 61, 43, 47, 37, 63, 53, 82, 53, 54, 49, 36, 29, 36, 57,
};

// The usual advance of a character, in em, and how far it may stray from it (in em).
struct Advance {
  double width = 0, tolerance = 0;
};
// In a monospaced font (terminals) every Latin character takes one cell: 0.6 of an em of the font,
// and a Japanese character two cells or one em of its own font.
Advance usual_advance(char32_t c, bool monospaced) {
  if (c >= 0xFF61 && c <= 0xFF9F) return {0.5, 0.1};  // half-width katakana
  if (is_japanese_char(c)) return {1.0, 0.15};
  if (c >= U'!' && c <= U'~') return monospaced ? Advance{0.55, 0.15} : Advance{kAsciiAdvance[c - U'!'] / 100.0, 0.3};
  return {0.6, 0.4};
}

// Weights of the fit's costs: a cut through a typical stroke column, a character one tolerance
// wider or narrower than usual, a boundary one em from the recognizer's, and ink inside a space
// as much as a typical column.
constexpr double kCutWeight = 3;
constexpr double kWidthWeight = 1;
constexpr double kPriorWeight = 1;
constexpr double kSpaceInkWeight = 3;

}  // namespace

void fit_boxes_to_ink(OcrLine& line, std::span<const double> ink) {
  const std::u32string chars = common::to_u32(line.text);
  const size_t n = chars.size();
  if (n == 0 || line.boxes.size() != n || ink.empty()) return;
  const int columns = int(ink.size());

  // The typical ink of a column that holds some, and what counts as none.
  std::vector<double> inked;
  for (double v : ink)
    if (v > 0) inked.push_back(v);
  if (inked.empty()) return;
  std::nth_element(inked.begin(), inked.begin() + inked.size() / 2, inked.end());
  const double typical = std::max(1.0, inked[inked.size() / 2]);
  const double none = 0.02 * typical;

  // The line's ink, from its first to its last inked column near the recognizer's rectangle.
  const int reach = 2;
  int left = std::max(0, int(std::floor(line.rect.x)) - reach);
  int right = std::min(columns, int(std::ceil(line.rect.x + line.rect.w)) + reach);
  while (left < right && ink[size_t(left)] <= none) ++left;
  while (right > left && ink[size_t(right - 1)] <= none) --right;
  const int span = right - left;
  if (span <= 0) return;

  std::vector<double> sum(size_t(span) + 1, 0);  // ink of columns [left, left + i)
  for (int i = 0; i < span; ++i) sum[size_t(i) + 1] = sum[size_t(i)] + ink[size_t(left + i)];
  auto cut_cost = [&](int j) {  // a boundary before column left + j
    if (j <= 0 || j >= span) return 0.0;
    return kCutWeight * std::min(ink[size_t(left + j - 1)], ink[size_t(left + j)]) / typical;
  };

  // The least costly boundaries with the usual advances of a proportional or a monospaced font:
  // the start of every character within the span, and the span's end; nothing when none fit.
  struct Fit {
    double cost = 0;
    std::vector<int> starts;
  };
  auto fit = [&](bool monospaced) -> std::optional<Fit> {
    // The em in pixels: the ink's width less the gaps of the spaces, over the characters' usual
    // advances.
    double usual = 0, gaps = 0;
    for (size_t k = 0; k < n; ++k) {
      if (common::is_white_space(chars[k])) gaps += line.boxes[k].w;
      else usual += usual_advance(chars[k], monospaced).width;
    }
    if (usual <= 0 || span - gaps <= 0) return std::nullopt;
    const double em = (span - gaps) / usual;

    // The widths a character may take, and the cost of one taking [a, b).
    struct Limits {
      int low = 0, high = 0;
    };
    std::vector<Limits> limits(n);
    long low_total = 0, high_total = 0;
    for (size_t k = 0; k < n; ++k) {
      if (common::is_white_space(chars[k])) {
        limits[k] = {0, int(std::ceil(2 * line.boxes[k].w + em)) + 2};
      } else {
        const double w = usual_advance(chars[k], monospaced).width * em;
        limits[k] = {std::max(1, int(std::floor(0.3 * w))), int(std::ceil(2.2 * w)) + 2};
      }
      low_total += limits[k].low;
      high_total += limits[k].high;
    }
    if (low_total > span || high_total < span) return std::nullopt;
    auto char_cost = [&](size_t k, int a, int b) {
      const double w = b - a;
      if (common::is_white_space(chars[k])) {
        const double d = (w - line.boxes[k].w) / (0.3 * em);
        return kSpaceInkWeight * (sum[size_t(b)] - sum[size_t(a)]) / typical + kWidthWeight * d * d;
      }
      const Advance adv = usual_advance(chars[k], monospaced);
      const double d = (w - adv.width * em) / (adv.tolerance * em);
      return kWidthWeight * d * d;
    };
    auto prior_cost = [&](size_t k, int j) {
      const double d = (left + j - line.boxes[k].x) / em;
      return kPriorWeight * d * d;
    };

    // cost[k][j]: the least cost of the first k characters with character k starting at left + j.
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const size_t width = size_t(span) + 1;
    std::vector<double> cost(n * width, kInf);
    std::vector<int> from(n * width, -1);
    cost[0] = 0;
    for (size_t k = 1; k < n; ++k) {
      const Limits lim = limits[k - 1];
      for (int j = 1; j < span; ++j) {
        double best = kInf;
        int best_from = -1;
        for (int a = std::max(0, j - lim.high); a <= j - lim.low; ++a) {
          const double c = cost[(k - 1) * width + size_t(a)];
          if (c == kInf) continue;
          const double total = c + char_cost(k - 1, a, j);
          if (total < best) {
            best = total;
            best_from = a;
          }
        }
        if (best_from < 0) continue;
        cost[k * width + size_t(j)] = best + cut_cost(j) + prior_cost(k, j);
        from[k * width + size_t(j)] = best_from;
      }
    }
    Fit out{kInf, std::vector<int>(n + 1)};
    int last = -1;
    for (int a = std::max(0, span - limits[n - 1].high); a <= span - limits[n - 1].low; ++a) {
      const double c = cost[(n - 1) * width + size_t(a)];
      if (c == kInf) continue;
      const double total = c + char_cost(n - 1, a, span);
      if (total < out.cost) {
        out.cost = total;
        last = a;
      }
    }
    if (last < 0) return std::nullopt;
    out.starts[n] = span;
    out.starts[n - 1] = last;
    for (size_t k = n - 1; k > 0; --k) out.starts[k - 1] = from[k * width + size_t(out.starts[k])];
    return out;
  };

  std::optional<Fit> best = fit(false);
  if (std::any_of(chars.begin(), chars.end(), [](char32_t c) { return c >= U'!' && c <= U'~'; })) {
    std::optional<Fit> cells = fit(true);
    if (cells && (!best || cells->cost < best->cost)) best = std::move(cells);
  }
  if (!best) return;
  for (size_t k = 0; k < n; ++k) {
    Rect& b = line.boxes[k];
    b.x = left + best->starts[k];
    b.w = best->starts[k + 1] - best->starts[k];
    b.y = line.rect.y;
    b.h = line.rect.h;
  }
}

std::optional<size_t> pick_line(const std::vector<OcrLine>& lines, double px, double py) {
  std::optional<size_t> chosen;
  double best = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Rect& r = lines[i].rect;
    const bool hit = py >= r.y - kLineSlack && py <= r.y + r.h + kLineSlack && px >= r.x - r.h &&
                     px <= r.x + r.w + r.h;
    if (!hit) continue;
    const double distance = std::abs(r.y + r.h / 2 - py);
    if (!chosen || distance < best) {
      chosen = i;
      best = distance;
    }
  }
  return chosen;
}

size_t pick_char(const OcrLine& line, double px) {
  const std::u32string chars = common::to_u32(line.text);
  const size_t n = chars.size();
  size_t index = 0;
  if (line.boxes.size() == n) {
    bool found = false;
    for (size_t i = 0; i < n; ++i) {
      const Rect& b = line.boxes[i];
      if (b.x <= px && px < b.x + b.w) {
        index = i;
        found = true;
        break;
      }
    }
    if (!found && n > 0) {
      double best = std::abs(line.boxes[0].x + line.boxes[0].w / 2 - px);
      for (size_t i = 1; i < n; ++i) {
        const double d = std::abs(line.boxes[i].x + line.boxes[i].w / 2 - px);
        if (d < best) {
          best = d;
          index = i;
        }
      }
    }
  } else if (n > 0) {
    const double estimate = std::floor((px - line.rect.x) / std::max(line.rect.w, 1.0) * double(n));
    index = estimate <= 0 ? 0 : estimate >= double(n - 1) ? n - 1 : size_t(estimate);
  }
  if (index < n && common::is_white_space(chars[index]) && index + 1 < n) ++index;
  return index;
}

std::filesystem::path ocr_temp_path(const std::filesystem::path& folder) {
  const uint32_t k = g_file_counter.fetch_add(1, std::memory_order_relaxed);
  return folder / fmt::format("kivomar-ocr-{}-{}.png", ::getpid(), k);
}

OcrReader::OcrReader(ScreenGrabber& grabber, Recognizer& recognizer,
                     std::function<Result<std::filesystem::path>()> folder, WindowAt window_at)
    : grabber_(grabber), recognizer_(recognizer), folder_(std::move(folder)), window_at_(std::move(window_at)) {}

ReadOutcome OcrReader::ocr_at_point(int32_t x, int32_t y) {
  Region region = capture_region(x, y);
  if (window_at_) region.within = window_at_(x, y);
  const double px = double(x) - region.ox, py = double(y) - region.oy;

  std::filesystem::path folder = KV_TRY_CTX(folder_(), "screenshot folder");
  ScreenshotFile file{ocr_temp_path(folder)};
  file.fd = ::open(file.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (file.fd < 0) {
    const int e = errno;
    const std::string name = file.path.filename().string();
    file.path.clear();  // not made by us: never remove it
    return common::fail(Error::os(e).context(fmt::format("create screenshot file {}", name)));
  }

  Result<Rect> part = grabber_.grab(region, file.fd);
  if (!part) return common::fail(fmt::format("screen capture failed ({})", common::error_text(part.error())));
  file.close_fd();

  std::vector<OcrLine> lines = KV_TRY(recognizer_.recognize(file.path, Point{px - part->x, py - part->y}));
  for (OcrLine& line : lines) {
    line.rect.x += part->x;
    line.rect.y += part->y;
    for (Rect& b : line.boxes) {
      b.x += part->x;
      b.y += part->y;
    }
  }
  std::optional<size_t> chosen = pick_line(lines, px, py);
  if (!chosen) return std::nullopt;
  const OcrLine& line = lines[*chosen];
  return Hit{line.text, pick_char(line, px), "ocr",
             Rect{region.ox + line.rect.x, region.oy + line.rect.y, line.rect.w, line.rect.h}};
}

}  // namespace capture
