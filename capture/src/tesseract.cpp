// The Tesseract recognizer: LSTM engines for "eng+jpn", "jpn" and "eng", each loaded once for the
// recognizer's life.
//
// The strip is first brought to dark text on white (whatever its colours), then the text line
// under the point is cut out alone, with a white margin, and given to the engine as one line.
// Reading the whole strip took several times as long (its page layout analysis and every other
// line) and was no more accurate. A reading the engine is unsure of (small text, Japanese after a
// Latin word read as Latin letters) or that has one unsure word is read again at twice the size
// by the Japanese engine alone, and the surer reading is kept: that second pass runs on few
// requests and mends most misreadings.
// The characters' boxes are then placed on the ink of the cut. The measurements behind these
// choices are in the text recognition benchmark (capture_ocr_bench).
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

constexpr const char* kOcrLog = "capture::ocr";
// Screen pixels per inch, which the engine uses to judge text sizes.
constexpr int kScreenDpi = 96;
// A reading whose mean word confidence (0 to 100) is below this, or that has a word whose own
// confidence is below the second, is read a second time. A single misread word in a long line
// (Japanese in an English sentence read as Latin letters at small sizes) hardly lowers the mean.
constexpr int kSureReading = 85;
constexpr int kSureWord = 80;
// The second reading's enlargement.
constexpr double kSecondScale = 2;
// The engine places a Japanese character's box late, by about this share of the line's height
// (its position is where the network emitted the character, near the glyph's right side). The
// boxes are placed on the ink afterwards, starting from the corrected positions. Measured on the
// benchmark's strips.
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
        common::log::debug(kOcrLog, "{}", error_);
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

    // No ink at or near the point: no line lies under it. The strip reaches half its width either
    // side of the point; a side that reaches less was clipped at the screen's edge, which cuts no
    // character.
    const CutEdges edges{focus.x >= kRegionWidth / 2 - 1, w - focus.x >= kRegionWidth / 2 - 1};
    const std::optional<LineImage> cut = line_at(gray, int(std::floor(focus.x)), int(std::floor(focus.y)), edges);
    if (!cut) return std::vector<OcrLine>{};
    const GrayImage& g = cut->image;
    PixPtr line_pix(pixCreate(g.width, g.height, 8));
    if (!line_pix) return common::fail("Tesseract: out of memory for the image");
    for (int y = 0; y < g.height; ++y) {
      l_uint32* row = pixGetData(line_pix.get()) + y * pixGetWpl(line_pix.get());
      for (int x = 0; x < g.width; ++x) SET_DATA_BYTE(row, x, g.at(x, y));
    }

    auto reading = run(primary_, line_pix.get(), 1);
    if (!reading) {
      common::log::debug(kOcrLog, "eng+jpn failed: {}", common::error_text(reading.error()));
      reading = run(fallback_, line_pix.get(), 1);
      if (!reading) return common::fail(fmt::format("Tesseract: {}", common::error_text(reading.error())));
    } else if (reading->confidence < kSureReading || reading->weakest_word < kSureWord) {
      auto second = run(second_, line_pix.get(), kSecondScale);
      if (!second) common::log::debug(kOcrLog, "jpn failed: {}", common::error_text(second.error()));
      else if (second->confidence > reading->confidence) reading = std::move(second);
    }

    // The characters' boxes on the cut's ink, then back from the cut to the image's pixels.
    std::vector<double> ink(size_t(g.width), 0);
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) ink[size_t(x)] += 255 - g.at(x, y);
    for (OcrLine& line : reading->lines) {
      fit_boxes_to_ink(line, ink);
      line.rect.x += cut->left;
      line.rect.y += cut->top;
      for (Rect& b : line.boxes) {
        b.x += cut->left;
        b.y += cut->top;
      }
    }
    return std::move(reading->lines);
  }

  common::Result<void> preload() {
    KV_TRYV(primary_.get());
    KV_TRYV(second_.get());
    return {};
  }

 private:
  // The lines of one reading and the engine's mean confidence in its words.
  struct Reading {
    std::vector<OcrLine> lines;
    int confidence = 0;
    int weakest_word = 100;  // the least confidence in one word
  };

  // Reads `image` enlarged by `scale`; the boxes come back in the image's own pixels.
  common::Result<Reading> run(Engine& engine, Pix* image, double scale) {
    tesseract::TessBaseAPI* api = KV_TRY(engine.get());
    PixPtr scaled;
    if (scale != 1) {
      scaled.reset(pixScaleGrayLI(image, float(scale), float(scale)));
      if (!scaled) return common::fail("out of memory for the enlarged image");
      image = scaled.get();
    }
    api->SetImage(image);
    api->SetSourceResolution(kScreenDpi);
    if (api->Recognize(nullptr) != 0) {
      api->Clear();
      return common::fail("recognition failed");
    }
    Reading out{read_lines(*api), api->MeanTextConf()};
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (it) {
      it->Begin();
      do {
        if (!it->Empty(tesseract::RIL_WORD))
          out.weakest_word = std::min(out.weakest_word, int(it->Confidence(tesseract::RIL_WORD)));
      } while (it->Next(tesseract::RIL_WORD));
    }
    it.reset();
    api->Clear();
    if (scale != 1) {
      auto back = [&](Rect& r) { r = Rect{r.x / scale, r.y / scale, r.w / scale, r.h / scale}; };
      for (OcrLine& line : out.lines) {
        back(line.rect);
        for (Rect& b : line.boxes) back(b);
      }
    }
    return out;
  }

  // English first: the engine reads a line with its first language and reads again with the
  // next one only the words it is unsure of. Japanese first read English words as sure but run
  // together ("overthe", "rememberto"), while Japanese words read by the English model come out
  // unsure and go to the Japanese one.
  Engine primary_{"eng+jpn"};
  Engine fallback_{"eng"};
  Engine second_{"jpn"};
};
std::unique_ptr<Recognizer> make_tesseract_recognizer() { return std::make_unique<TesseractRecognizer>(); }

common::Result<void> preload_recognizer(Recognizer& recognizer) {
  if (auto* t = dynamic_cast<TesseractRecognizer*>(&recognizer)) return t->preload();
  return {};
}

}  // namespace capture
