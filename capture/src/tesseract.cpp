// The Tesseract recognizer: LSTM engines for "jpn+eng" and "eng", each loaded once.
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <fmt/format.h>

#include "capture/ocr.h"
#include "common/log.h"
#include "common/text.h"

namespace capture {

namespace {

constexpr const char* kLogTarget = "capture::ocr";
// Screen pixels per inch, which the engine uses to judge text sizes.
constexpr int kScreenDpi = 96;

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
        api->SetPageSegMode(tesseract::PSM_AUTO);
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

  common::Result<std::vector<OcrLine>> recognize(const std::filesystem::path& png) override {
    PixPtr pix(pixRead(png.c_str()));
    if (!pix) return common::fail("Tesseract: cannot read the screenshot");
    // Screen text is read at its own size: enlarging it made the engine take Japanese lines for
    // English ones.
    PixPtr gray(pixConvertRGBToLuminance(pix.get()));
    Pix* image = gray ? gray.get() : pix.get();

    auto first = run(primary_, image);
    if (first) return first;
    common::log::debug(kLogTarget, "jpn+eng failed: {}", common::error_text(first.error()));
    auto second = run(fallback_, image);
    if (second) return second;
    return common::fail(fmt::format("Tesseract: {}", common::error_text(second.error())));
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
