#include "capture/ocr.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>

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

OcrLine assemble_line(const std::vector<OcrSymbol>& symbols, Rect line_rect) {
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
                     std::function<Result<std::filesystem::path>()> folder)
    : grabber_(grabber), recognizer_(recognizer), folder_(std::move(folder)) {}

ReadOutcome OcrReader::ocr_at_point(int32_t x, int32_t y) {
  const Region region = capture_region(x, y);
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
