// The Tesseract recognizer: LSTM engines for "jpn+eng" and "eng", each loaded once.
//
// The strip is first brought to dark text on white (whatever its colours), then only the band of
// the text line under the point is given to the engine, read as one line. Reading the whole strip
// took several times as long (its page layout analysis and every other line) and was no more
// accurate; enlarging small text was measured too and made it worse. The measurements are in the
// text recognition benchmark (capture_ocr_bench).
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "capture/ocr.h"
#include "capture/text_image.h"
#include "common/log.h"
#include "common/text.h"

namespace capture {

namespace {

constexpr const char* kLogTarget = "capture::ocr";
// Screen pixels per inch, which the engine uses to judge text sizes.
constexpr int kScreenDpi = 96;
// Rows kept above and below the ink of the line under the point, as a share of its height: room
// for accents and descenders the ink search missed, too little for the neighbouring lines.
constexpr double kBandMargin = 0.25;
// The engine places a Japanese character's box late, by about this share of the line's height
// (its position is where the network emitted the character, near the glyph's right side); Latin
// letters are separate blobs and placed exactly. Measured on the benchmark's strips.
constexpr double kJapaneseBoxLag = 0.3;

struct PixDeleter {
  void operator()(Pix* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

class Engine {
 public:
  explicit Engine(std::string languages) : languages_(std::move(languages)) {}

  common::Result<tesseract::TessBaseAPI*> get() {
    if (!tried_) {
      tried_ = true;
      auto api = std::make_unique<tesseract::TessBaseAPI>();
      // Keep the engine's own diagnostics off the helper's standard error.
      api->SetVariable("debug_file", "/dev/null");
      if (api->Init(nullptr, languages_.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
        error_ = fmt::format("cannot load the language data \"{}\"", languages_);
        common::log::debug(kLogTarget, "{}", error_);
      } else {
        api->SetVariable("debug_file", "/dev/null");
        api->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
        api_ = std::move(api);
      }
    }
    if (!api_) return common::fail(error_);
    return api_.get();
  }

 private:
  std::string languages_;
  bool tried_ = false;
  std::string error_;
  std::unique_ptr<tesseract::TessBaseAPI> api_;
};

Rect box_of(tesseract::ResultIterator& it, tesseract::PageIteratorLevel level) {
  int l = 0, t = 0, r = 0, b = 0;
  if (!it.BoundingBox(level, &l, &t, &r, &b)) return {};
  return Rect{double(l), double(t), double(r - l), double(b - t)};
}

std::string utf8_text(tesseract::ResultIterator& it, tesseract::PageIteratorLevel level) {
  char* s = it.GetUTF8Text(level);
  std::string out = s ? s : "";
  delete[] s;
  return out;
}

// The recognised lines in the engine's reading order, in image pixels.
std::vector<OcrLine> read_lines(tesseract::TessBaseAPI& api) {
  std::vector<OcrLine> lines;
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it) return lines;
  std::vector<OcrSymbol> symbols;
  Rect line_rect;
  auto finish = [&] {
    if (symbols.empty()) return;
    OcrLine line = assemble_line(symbols, line_rect);
    if (!common::trim_whitespace(line.text).empty()) lines.push_back(std::move(line));
    symbols.clear();
  };
  it->Begin();
  do {
    if (it->Empty(tesseract::RIL_SYMBOL)) continue;
    if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
      finish();
      line_rect = box_of(*it, tesseract::RIL_TEXTLINE);
    }
    symbols.push_back(OcrSymbol{utf8_text(*it, tesseract::RIL_SYMBOL), box_of(*it, tesseract::RIL_SYMBOL),
                                it->IsAtBeginningOf(tesseract::RIL_WORD)});
    OcrSymbol& sym = symbols.back();
    const std::u32string chars = common::to_u32(sym.text);
    if (!chars.empty() && is_japanese_char(chars.front())) sym.box.x -= kJapaneseBoxLag * line_rect.h;
  } while (it->Next(tesseract::RIL_SYMBOL));
  finish();
  return lines;
}

}  // namespace

class TesseractRecognizer final : public Recognizer {
 public:
  TesseractRecognizer() {
    // Leptonica reports its own errors on standard error; they come back to us as failures.
    setMsgSeverity(L_SEVERITY_NONE);
  }

  common::Result<std::vector<OcrLine>> recognize(const std::filesystem::path& png, Point focus) override {
    PixPtr pix(pixRead(png.c_str()));
    PixPtr rgb(pix ? pixConvertTo32(pix.get()) : nullptr);
    if (!rgb) return common::fail("Tesseract: cannot read the screenshot");
    const int w = int(pixGetWidth(rgb.get())), h = int(pixGetHeight(rgb.get()));
    RgbImage image{w, h, std::vector<uint32_t>(size_t(w) * size_t(h))};
    for (int y = 0; y < h; ++y) {
      const l_uint32* row = pixGetData(rgb.get()) + y * pixGetWpl(rgb.get());
      // Leptonica keeps a pixel as 0xRRGGBBAA.
      for (int x = 0; x < w; ++x) image.pixels[size_t(y) * size_t(w) + size_t(x)] = row[x] >> 8;
    }
    const GrayImage gray = flatten_background(image);

    // No ink at or near the point: no line lies under it.
    const RowSpan rows = text_rows_at(gray, int(std::floor(focus.x)), int(std::floor(focus.y)));
    if (rows.height() <= 0) return std::vector<OcrLine>{};
    const int margin = int(std::ceil(kBandMargin * rows.height()));
    const int top = std::max(0, rows.top - margin), bottom = std::min(h, rows.bottom + margin);
    PixPtr band(pixCreate(w, bottom - top, 8));
    if (!band) return common::fail("Tesseract: out of memory for the image");
    for (int y = top; y < bottom; ++y) {
      l_uint32* row = pixGetData(band.get()) + (y - top) * pixGetWpl(band.get());
      for (int x = 0; x < w; ++x) SET_DATA_BYTE(row, x, gray.at(x, y));
    }

    auto lines = run(primary_, band.get());
    if (!lines) {
      common::log::debug(kLogTarget, "jpn+eng failed: {}", common::error_text(lines.error()));
      lines = run(fallback_, band.get());
      if (!lines) return common::fail(fmt::format("Tesseract: {}", common::error_text(lines.error())));
    }
    // Back from the band to the image's pixels.
    for (OcrLine& line : *lines) {
      line.rect.y += top;
      for (Rect& b : line.boxes) b.y += top;
    }
    return lines;
  }

  void preload() { (void)primary_.get(); }

 private:
  common::Result<std::vector<OcrLine>> run(Engine& engine, Pix* image) {
    tesseract::TessBaseAPI* api = KV_TRY(engine.get());
    api->SetImage(image);
    api->SetSourceResolution(kScreenDpi);
    if (api->Recognize(nullptr) != 0) {
      api->Clear();
      return common::fail("recognition failed");
    }
    std::vector<OcrLine> lines = read_lines(*api);
    api->Clear();
    return lines;
  }

  Engine primary_{"jpn+eng"};
  Engine fallback_{"eng"};
};

std::unique_ptr<Recognizer> make_tesseract_recognizer() { return std::make_unique<TesseractRecognizer>(); }

void preload_recognizer(Recognizer& recognizer) {
  if (auto* t = dynamic_cast<TesseractRecognizer*>(&recognizer)) t->preload();
}

}  // namespace capture
