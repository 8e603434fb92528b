// Text recognition on real screens: runs the capture helper's recognition road (the strip, the
// image preparation, Tesseract, the line and character picks) over every case of the test set and
// reports, per style and text size, the share of strips where the answer is the right line with
// the right word and character at the cursor, the share where the whole visible line was read
// exactly, and the median time of one request.
//
// The screen grab is replaced by the drawn strip, written as a PNG into the screenshot file as the
// X11 grabber writes it; everything after that is the helper's own code.
//
//   capture_ocr_bench [--only PREFIX] [--every N] [--misses] [--write DIR]
//     --only   cases whose name ("style/px/font/line") starts with PREFIX
//     --every  every Nth case only, for quick trials
//     --misses print every case that missed, with what was read, and every other case whose line
//              was misread
//     --write  also write each strip as DIR/<name>.png and the expectations as DIR/cases.json
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "capture/ocr.h"
#include "common/error.h"
#include "common/text.h"
#include "ocr_set/ocr_cases.h"

namespace {

// Serves the current case's strip as the screenshot.
class StripGrabber final : public capture::ScreenGrabber {
 public:
  QByteArray png;
  common::Result<capture::Rect> grab(const capture::Region&, int fd) override {
    const char* p = png.constData();
    size_t left = size_t(png.size());
    while (left > 0) {
      const ssize_t n = ::write(fd, p, left);
      if (n <= 0) return common::fail_errno();
      p += n;
      left -= size_t(n);
    }
    return capture::Rect{0, 0, ocr_set::kStripWidth, ocr_set::kStripHeight};
  }
};

// Text as the line metric compares it: compatibility forms folded, white space collapsed, and no
// white space next to a Japanese character (the recognizer's word breaks there are not spaces).
std::u32string comparable(const QString& text) {
  const std::u32string in = common::to_u32(text.normalized(QString::NormalizationForm_KC).toStdString());
  std::u32string out;
  for (size_t i = 0; i < in.size(); ++i) {
    const char32_t ch = in[i];
    if (common::is_white_space(ch)) {
      if (out.empty() || out.back() == U' ' || capture::is_japanese_char(out.back())) continue;
      size_t j = i;
      while (j < in.size() && common::is_white_space(in[j])) ++j;
      if (j == in.size() || capture::is_japanese_char(in[j])) continue;
      out.push_back(U' ');
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

struct Outcome {
  bool hit = false;   // right line, right word and character at the cursor
  bool line = false;  // the visible part of the line read exactly
  double ms = 0;
  std::string got;
};

Outcome judge(const ocr_set::Case& c, const ocr_set::Drawn& d, const capture::ReadOutcome& out,
              const capture::Region& region) {
  Outcome o;
  if (!out) {
    o.got = "error: " + common::error_text(out.error());
    return o;
  }
  if (!*out) {
    o.got = "no text";
    return o;
  }
  const capture::Hit& hit = **out;
  const std::u32string text = common::to_u32(hit.text);
  o.got = hit.text + " @" + std::to_string(hit.cursor_offset);
  if (hit.cursor_offset < text.size())
    o.got += " '" + QString::fromUcs4(&text[hit.cursor_offset], 1).toStdString() + "'";

  // The right line: the answered rectangle's middle lies within the target line's box.
  const capture::Rect r = hit.rect.value_or(capture::Rect{});
  const double middle = r.y - region.oy + r.h / 2;
  const bool right_line = std::abs(middle - d.line_box.center().y()) <= d.line_box.height() / 2;

  // The right word and character: the word occurs in the text with the cursor on the same
  // character of it as in the drawing.
  const std::u32string word = common::to_u32(c.word.toStdString());
  const size_t in_word = size_t(c.char_index - c.text.indexOf(c.word));
  bool right_char = false;
  if (hit.cursor_offset >= in_word) {
    const size_t start = hit.cursor_offset - in_word;
    right_char = text.compare(start, word.size(), word) == 0;
  }
  o.hit = right_line && right_char;

  // The line: equal to the visible part, allowing a stray mark for a character cut at an edge.
  QString core = d.visible;
  if (d.cut_left) core.remove(0, 1);
  if (d.cut_right) core.chop(1);
  const std::u32string read = comparable(QString::fromStdString(hit.text)), want = comparable(core);
  const size_t slack = (d.cut_left ? 2 : 0) + (d.cut_right ? 2 : 0);
  o.line = right_line && read.find(want) != std::u32string::npos && read.size() <= want.size() + slack;
  return o;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double pct(int part, int whole) { return whole ? 100.0 * part / whole : 0; }

struct Tally {
  int cases = 0, hits = 0, lines = 0;
  std::vector<double> ms;
  void add(const Outcome& o) {
    ++cases;
    hits += o.hit;
    lines += o.line;
    ms.push_back(o.ms);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Recognize on one thread, as the helper does (it sets the same limit before the OpenMP runtime
  // reads it, by starting itself again).
  if (!std::getenv("OMP_THREAD_LIMIT")) {
    ::setenv("OMP_THREAD_LIMIT", "1", 1);
    ::execv("/proc/self/exe", argv);
  }
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);

  QString only, write_dir;
  int every = 1;
  bool misses = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--only" && i + 1 < argc) only = argv[++i];
    else if (a == "--every" && i + 1 < argc) every = std::max(1, std::atoi(argv[++i]));
    else if (a == "--misses") misses = true;
    else if (a == "--write" && i + 1 < argc) write_dir = argv[++i];
    else {
      std::fprintf(stderr, "usage: capture_ocr_bench [--only PREFIX] [--every N] [--misses] [--write DIR]\n");
      return 2;
    }
  }
  for (const QString& f : ocr_set::kFonts)
    if (!ocr_set::font_available(f))
      std::fprintf(stderr, "capture_ocr_bench: font \"%s\" (regular) is missing; run scripts/setup\n",
                   qPrintable(f));

  char folder_template[] = "/tmp/kivomar-ocr-bench.XXXXXX";
  if (!::mkdtemp(folder_template)) {
    std::perror("capture_ocr_bench: mkdtemp");
    return 1;
  }
  const std::filesystem::path folder = folder_template;
  StripGrabber grabber;
  auto recognizer = capture::make_tesseract_recognizer();
  if (auto loaded = capture::preload_recognizer(*recognizer); !loaded) {
    std::fprintf(stderr, "capture_ocr_bench: %s\n", common::error_text(loaded.error()).c_str());
    return 1;
  }
  capture::OcrReader reader(grabber, *recognizer, [&]() -> common::Result<std::filesystem::path> { return folder; });

  if (!write_dir.isEmpty()) QDir().mkpath(write_dir);
  QJsonArray manifest;
  // The point asked about; its strip's origin is this minus the strip's centre.
  const int32_t x = 1000, y = 500;
  const capture::Region region = capture::capture_region(x, y);

  std::map<std::pair<int, int>, Tally> cells;  // (style, px)
  std::map<int, Tally> styles;
  Tally all;
  const std::vector<ocr_set::Case> cases = ocr_set::all_cases();
  int n = 0;
  for (const ocr_set::Case& c : cases) {
    if (!c.name.startsWith(only) || n++ % every != 0) continue;
    const ocr_set::Drawn d = ocr_set::draw(c);
    grabber.png.clear();
    QBuffer buffer(&grabber.png);
    buffer.open(QIODevice::WriteOnly);
    d.image.save(&buffer, "PNG");

    const auto t0 = std::chrono::steady_clock::now();
    const capture::ReadOutcome out = reader.ocr_at_point(x, y);
    const auto t1 = std::chrono::steady_clock::now();
    Outcome o = judge(c, d, out, region);
    o.ms = std::chrono::duration<double, std::milli>(t1 - t0).count();

    const int style = int(ocr_set::kStyles.indexOf(c.style));
    cells[{style, c.px}].add(o);
    styles[style].add(o);
    all.add(o);
    if (misses && !o.hit)
      std::printf("# miss %s: want %s (%s) got %s\n", qPrintable(c.name), qPrintable(c.word),
                  qPrintable(c.text.mid(c.char_index, 1)), o.got.c_str());
    else if (misses && !o.line)
      std::printf("# misread %s: want %s got %s\n", qPrintable(c.name), qPrintable(d.visible), o.got.c_str());
    if (!write_dir.isEmpty()) {
      QString file = c.name;
      file.replace('/', '-');
      d.image.save(write_dir + "/" + file + ".png");
      QJsonObject m;
      m["name"] = c.name;
      m["file"] = file + ".png";
      m["line"] = c.text;
      m["visible"] = d.visible;
      m["word"] = c.word;
      m["char"] = c.text.mid(c.char_index, 1);
      m["point"] = QJsonArray{d.point.x(), d.point.y()};
      m["lineBox"] = QJsonArray{d.line_box.x(), d.line_box.y(), d.line_box.width(), d.line_box.height()};
      m["hit"] = o.hit;
      m["read"] = QString::fromStdString(o.got);
      manifest.append(m);
    }
  }
  std::filesystem::remove_all(folder);
  if (!write_dir.isEmpty()) {
    QFile f(write_dir + "/cases.json");
    if (f.open(QIODevice::WriteOnly)) f.write(QJsonDocument(manifest).toJson());
  }

  // The table: one row per style and size.
  std::printf("# %-10s %4s %6s %7s %7s %9s\n", "style", "px", "cases", "hit %", "line %", "median ms");
  for (const auto& [key, t] : cells)
    std::printf("# %-10s %4d %6d %7.1f %7.1f %9.1f\n", qPrintable(ocr_set::kStyles[key.first]), key.second, t.cases,
                pct(t.hits, t.cases), pct(t.lines, t.cases), median(t.ms));
  for (const auto& [key, t] : cells) {
    const std::string name = "ocr_" + ocr_set::kStyles[key.first].toStdString() + "_" + std::to_string(key.second) + "px";
    std::printf("%s_hit_pct: %.1f\n", name.c_str(), pct(t.hits, t.cases));
    std::printf("%s_line_pct: %.1f\n", name.c_str(), pct(t.lines, t.cases));
    std::printf("%s_median_ms: %.1f\n", name.c_str(), median(t.ms));
  }
  for (const auto& [style, t] : styles) {
    const std::string name = "ocr_" + ocr_set::kStyles[style].toStdString();
    std::printf("%s_hit_pct: %.1f\n", name.c_str(), pct(t.hits, t.cases));
    std::printf("%s_median_ms: %.1f\n", name.c_str(), median(t.ms));
  }
  std::printf("ocr_cases: %d\n", all.cases);
  std::printf("ocr_hit_pct: %.1f\n", pct(all.hits, all.cases));
  std::printf("ocr_line_pct: %.1f\n", pct(all.lines, all.cases));
  std::printf("ocr_median_ms: %.1f\n", median(all.ms));
  return 0;
}
