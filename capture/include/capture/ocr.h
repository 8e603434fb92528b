// The text recognition fallback: the text under a screen point read from the pixels of a
// 720 x 140 strip centred on the point.
//
// `OcrReader::ocr_at_point` grabs the strip (clipped at the screen's edges, and at the edges of the
// window under the point, so that a line never runs on into the window beside it) into a PNG file
// in the private runtime folder, runs the recognizer on it, picks the recognised line under the
// point and the character under the point within that line, and answers the whole line. The file
// is created exclusively (mode 0600) and removed on every path.
//
// Region coordinates: pixels relative to the strip's top-left corner, x to the right, y down.
// Screen coordinates are X11 root-window pixels, so a region's origin plus region coordinates
// gives screen coordinates.
//
// The grabber and the recognizer are interfaces so tests can replace them; the program uses the
// X11 grabber and the Tesseract recognizer. Used from one thread; the file-name counter is atomic.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "capture/protocol.h"
#include "common/error.h"

namespace capture {

inline constexpr double kRegionWidth = 720;
inline constexpr double kRegionHeight = 140;
// Slack of the line pick above and below a line; left and right it is the line's height.
inline constexpr double kLineSlack = 4;

// The strip around a point: its top-left corner in screen coordinates, and the screen rectangle
// (the window under the point) outside which nothing of it is grabbed, when there is one.
struct Region {
  double ox = 0, oy = 0;
  std::optional<Rect> within;
};
Region capture_region(int32_t x, int32_t y);

// One recognised line, in region coordinates.
struct OcrLine {
  std::string text;
  std::vector<Rect> boxes;  // one per character of `text`, or empty when unknown
  Rect rect;
};

// One recognised symbol as the recognizer gives it, in image coordinates.
struct OcrSymbol {
  std::string text;
  Rect box;
  bool word_start = false;  // the first symbol of a word
};

// Builds a line from its symbols: words are joined by one space whose box fills the gap between
// them, except between two Japanese characters, where the recognizer's word break is no space.
// Symbols of several characters share their box out evenly. A quotation mark whose box lies
// within its neighbour's is that neighbour's ink read twice (a capital T's bar at small sizes
// reads as "‘T") and is left out.
OcrLine assemble_line(const std::vector<OcrSymbol>& symbols, Rect line_rect);

// Places the character boxes of a recognised line on the ink of its image. The recognizer's boxes
// are where its network emitted each character, off by up to a character's width; the ink shows
// where the characters really are: they lie side by side, mostly with white columns between them,
// each about as wide as the character's usual advance (a Japanese character one em, Latin letters
// their own share of it in a proportional font, one cell each in a monospaced one). The fit
// chooses the boundaries that cut the least ink and give every character its usual width, near the
// recognizer's own positions, with whichever kind of font fits better; spaces hold no ink. `ink[x]` is
// the darkness of column x of the line's image, in the coordinates of the boxes. A line without
// one box per character, or that cannot be fitted, keeps its boxes.
void fit_boxes_to_ink(OcrLine& line, std::span<const double> ink);

// True for characters of Japanese script (kana, CJK ideographs, CJK and full-width punctuation).
bool is_japanese_char(char32_t c);

// The line under the point (px, py), in region coordinates: index into `lines`, or nullopt.
std::optional<size_t> pick_line(const std::vector<OcrLine>& lines, double px, double py);
// The character under horizontal position px within the line.
size_t pick_char(const OcrLine& line, double px);

// A fresh screenshot path in `folder`: "kivomar-ocr-<pid>-<counter>.png".
std::filesystem::path ocr_temp_path(const std::filesystem::path& folder);

// Grabs screen pixels.
class ScreenGrabber {
 public:
  virtual ~ScreenGrabber() = default;
  // Writes a PNG of the part of the region that lies on the screen (and within `region.within`) to
  // `fd` and returns that part in region coordinates. An error says why nothing could be grabbed.
  virtual common::Result<Rect> grab(const Region& region, int fd) = 0;
};

// A point in image pixels.
struct Point {
  double x = 0, y = 0;
};

// Recognises text lines in an image file.
class Recognizer {
 public:
  virtual ~Recognizer() = default;
  // The lines of the image in its own pixel coordinates, in reading order. `focus` is the point
  // the text is wanted for, in the same coordinates; the recognizer may prepare the image around
  // it (to judge the size of the text there), but reports every line it reads.
  virtual common::Result<std::vector<OcrLine>> recognize(const std::filesystem::path& png, Point focus) = 0;
};

// The screen rectangle of the window under a point, or none (no window there, or none known).
using WindowAt = std::function<std::optional<Rect>(int32_t x, int32_t y)>;

class OcrReader {
 public:
  // `folder` gives the private folder the screenshot files go to; `window_at` the window the strip
  // is cut to (none: the whole strip).
  OcrReader(ScreenGrabber& grabber, Recognizer& recognizer,
            std::function<common::Result<std::filesystem::path>()> folder, WindowAt window_at = {});

  // A hit with source "ocr" and the line's screen rectangle, no text, or an error.
  ReadOutcome ocr_at_point(int32_t x, int32_t y);

 private:
  ScreenGrabber& grabber_;
  Recognizer& recognizer_;
  std::function<common::Result<std::filesystem::path>()> folder_;
  WindowAt window_at_;
};

// The program's grabber: an X11 image of the root window.
std::unique_ptr<ScreenGrabber> make_x11_grabber();

// The program's recognizer: Tesseract (LSTM) with Japanese and English, then English alone when
// that fails. Each engine is loaded once and kept for the recognizer's life (the program holds
// the recognizer only while recognition is in use, see LazyRecognizer).
class TesseractRecognizer;
std::unique_ptr<Recognizer> make_tesseract_recognizer();
// Loads the engines now, rather than at the recognitions that first need them; an error when the
// language data cannot be loaded (missing, or the memory for it).
common::Result<void> preload_recognizer(Recognizer& recognizer);

}  // namespace capture
