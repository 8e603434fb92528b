#include "capture/ocr.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

namespace capture {
namespace {

namespace fs = std::filesystem;

OcrLine line_at(const char* text, Rect rect, std::vector<Rect> boxes = {}) {
  return OcrLine{text, std::move(boxes), rect};
}

// Boxes of `n` cells of width `w` from x0 on the line's row.
std::vector<Rect> cells(size_t n, double x0, double w, double y = 60, double h = 20) {
  std::vector<Rect> out;
  for (size_t i = 0; i < n; ++i) out.push_back(Rect{x0 + w * double(i), y, w, h});
  return out;
}

TEST(CaptureRegion, CentresTheStripOnThePoint) {
  Region r = capture_region(340, 500);
  EXPECT_EQ(r.ox, -20);
  EXPECT_EQ(r.oy, 430);
  r = capture_region(INT32_MIN, INT32_MAX);
  EXPECT_EQ(r.ox, double(INT32_MIN) - 360);
  EXPECT_EQ(r.oy, double(INT32_MAX) - 70);
}

TEST(PickLine, ChoosesTheNearestLineWithinItsSlack) {
  const std::vector<OcrLine> lines = {
      line_at("upper", Rect{100, 40, 300, 20}),  // centre 50
      line_at("lower", Rect{100, 64, 300, 20}),  // centre 74
      line_at("same as upper", Rect{100, 40, 300, 20}),
  };
  EXPECT_EQ(pick_line(lines, 360, 70), 1u);  // both hit; the lower centre is nearer
  EXPECT_EQ(pick_line(lines, 360, 62), 0u);  // equal distance: the first listed stays
  EXPECT_EQ(pick_line(lines, 360, 36), 0u);  // 4 above the line still hits
  EXPECT_EQ(pick_line(lines, 360, 35.9), std::nullopt);
  EXPECT_EQ(pick_line(lines, 80, 50), 0u);    // left slack is the line's height
  EXPECT_EQ(pick_line(lines, 79.9, 50), std::nullopt);
  EXPECT_EQ(pick_line(lines, 420, 50), 0u);  // and the same on the right
  EXPECT_EQ(pick_line({}, 360, 70), std::nullopt);
}

TEST(PickChar, UsesBoxesThenTheNearestCentreThenSkipsWhiteSpace) {
  OcrLine l = line_at("ab cd ", Rect{100, 60, 120, 20}, cells(6, 100, 20));
  struct Case {
    double px;
    size_t index;
  } cases[] = {
      {105, 0},  // in the first box
      {119.9, 0},
      {120, 1},  // box edges: left included, right not
      {145, 3},  // over the space: the next character
      {50, 0},   // left of the line: the nearest box
      {215, 5},  // over the trailing space, the last index: stays
      {400, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(pick_char(l, c.px), c.index) << c.px;

  // Boxes with a gap: nearest centre, ties keep the earlier box.
  OcrLine gap = line_at("xy", Rect{0, 0, 100, 10}, {Rect{0, 0, 10, 10}, Rect{20, 0, 10, 10}});
  EXPECT_EQ(pick_char(gap, 15), 0u);
  EXPECT_EQ(pick_char(gap, 16), 1u);
}

TEST(PickChar, EstimatesWithoutBoxes) {
  OcrLine l = line_at("日本語の文", Rect{100, 60, 100, 20});  // five characters of 20
  EXPECT_EQ(pick_char(l, 150), 2u);
  EXPECT_EQ(pick_char(l, 0), 0u);
  EXPECT_EQ(pick_char(l, 1000), 4u);
  OcrLine mismatched = line_at("abc", Rect{0, 0, 30, 10}, cells(2, 0, 10));  // wrong count: estimate
  EXPECT_EQ(pick_char(mismatched, 25), 2u);
  EXPECT_EQ(pick_char(line_at("", Rect{0, 0, 0, 0}), 5), 0u);
  OcrLine thin = line_at("a b", Rect{10, 0, 0, 10});  // a zero width counts as 1
  EXPECT_EQ(pick_char(thin, 10.4), 2u);              // estimate 1 is a space: moves right
}

TEST(AssembleLine, JoinsWordsWithSpacesExceptBetweenJapanese) {
  const std::vector<OcrSymbol> symbols = {
      {"日", Rect{0, 0, 10, 12}, true},  {"本", Rect{10, 0, 10, 12}, false},
      {"語", Rect{22, 0, 10, 12}, true},  // a word break inside Japanese: no space
      {"is", Rect{40, 2, 8, 10}, true},   // a two-character symbol shares its box
      {"A", Rect{56, 2, 4, 10}, true},
  };
  OcrLine l = assemble_line(symbols, Rect{0, 0, 60, 14});
  EXPECT_EQ(l.text, "日本語 is A");
  ASSERT_EQ(l.boxes.size(), 8u);
  EXPECT_EQ(l.boxes[2], (Rect{22, 0, 10, 12}));
  EXPECT_EQ(l.boxes[3], (Rect{32, 0, 8, 14}));  // the space fills the gap, line high
  EXPECT_EQ(l.boxes[4], (Rect{40, 2, 4, 10}));
  EXPECT_EQ(l.boxes[5], (Rect{44, 2, 4, 10}));
  EXPECT_EQ(l.boxes[6], (Rect{48, 0, 8, 14}));
  EXPECT_EQ(l.rect, (Rect{0, 0, 60, 14}));
  EXPECT_TRUE(is_japanese_char(U'。'));

  // A box that runs over the following characters ends where the next one starts; one that
  // overlaps nothing still ends within the line and within a line's height per character.
  const std::vector<OcrSymbol> overrun = {
      {"c", Rect{0, 0, 8, 12}, true},   {"t", Rect{9, 0, 200, 12}, false},  // to the line's end
      {"で", Rect{20, 0, 14, 14}, true}, {"画", Rect{18, 0, 60, 14}, true},  // starts before its predecessor
  };
  OcrLine o = assemble_line(overrun, Rect{0, 0, 100, 14});
  EXPECT_EQ(o.text, "ct で画");
  ASSERT_EQ(o.boxes.size(), 5u);
  EXPECT_EQ(o.boxes[1], (Rect{9, 0, 11, 12}));
  EXPECT_EQ(o.boxes[3], (Rect{20, 0, 14, 14}));  // the next box starts earlier: its own right stays
  EXPECT_EQ(o.boxes[4], (Rect{18, 0, 14, 14}));  // capped at the line's height
  EXPECT_FALSE(is_japanese_char(U'\u3000'));
  EXPECT_FALSE(is_japanese_char(U'a'));

  // A quotation mark read inside the box of the letter beside it (a capital T's bar at small
  // sizes) is the same ink read twice: dropped, its word start passed on. One with ink of its own
  // stays.
  const std::vector<OcrSymbol> twice = {
      {"‘", Rect{10, 0, 1, 9}, true},  {"T", Rect{10, 1, 6, 9}, false},  {"o", Rect{17, 3, 5, 7}, false},
      {"’", Rect{22, 0, 2, 4}, false}, {"s", Rect{25, 3, 5, 7}, true},   {"’", Rect{26, 0, 1, 3}, false},
  };
  OcrLine q = assemble_line(twice, Rect{10, 0, 20, 10});
  EXPECT_EQ(q.text, "To’ s");
  ASSERT_EQ(q.boxes.size(), 5u);
  EXPECT_EQ(q.boxes[0].x, 10);
}

// A column ink profile of `columns` columns with `level` in each [from, to) run.
struct Run {
  int from, to;
  double level = 1000;
};
std::vector<double> profile(std::initializer_list<Run> runs, int columns = 720) {
  std::vector<double> ink(size_t(columns), 0);
  for (const Run& r : runs)
    for (int x = r.from; x < r.to; ++x) ink[size_t(x)] = r.level;
  return ink;
}

// Boxes that start at the given places, each ending where the next starts.
std::vector<Rect> starting_at(std::initializer_list<double> xs, double end, double y = 0, double h = 20) {
  std::vector<Rect> out;
  const std::vector<double> v(xs);
  for (size_t i = 0; i < v.size(); ++i) out.push_back(Rect{v[i], y, (i + 1 < v.size() ? v[i + 1] : end) - v[i], h});
  return out;
}

TEST(FitBoxesToInk, LatinLettersAreCutInTheGapsBetweenTheirInk) {
  // "remember" at 16 px as the recognizer reads it: the word's ends are right, its letters drift
  // up to most of a letter left ("b" starts at 349, its ink at 356). "r" and "e" touch, with a
  // faint column between them.
  const std::vector<double> ink = profile({{303, 308}, {308, 309, 100}, {309, 317}, {318, 331}, {332, 340},
                                           {342, 355}, {356, 365}, {366, 374}, {375, 381}});
  OcrLine l = line_at("remember", Rect{303, 0, 78, 20}, starting_at({303, 314, 318, 333, 342, 349, 357, 366}, 381));
  fit_boxes_to_ink(l, ink);
  const struct {
    double px;
    size_t index;
  } cases[] = {{305, 0}, {313, 1}, {324, 2}, {336, 3}, {348, 4}, {360, 5}, {370, 6}, {378, 7}};
  for (const auto& c : cases) EXPECT_EQ(pick_char(l, c.px), c.index) << c.px;
  // The cut between the touching letters lies at their faint column.
  EXPECT_GE(l.boxes[1].x, 308);
  EXPECT_LE(l.boxes[1].x, 309);
  EXPECT_EQ(l.boxes.back().x + l.boxes.back().w, 381);
}

TEST(FitBoxesToInk, JapaneseCharactersKeepTheirEmAndSpacesHoldNoInk) {
  // Six characters of 14 px from x = 100, each inked one pixel inside its cell; the third ("語")
  // is two blobs with a white gap, the last ("。") a small mark at its cell's left. The recognizer
  // places every character late, by more than half of it.
  const std::vector<double> ink = profile({{101, 113}, {115, 127}, {129, 134}, {136, 141}, {143, 155},
                                           {157, 169}, {171, 175}});
  OcrLine l = line_at("日本語の文。", Rect{101, 0, 74, 20}, starting_at({108, 122, 136, 150, 164, 178}, 184));
  fit_boxes_to_ink(l, ink);
  for (size_t k = 0; k < 6; ++k) EXPECT_EQ(pick_char(l, 100 + 14 * double(k) + 7), k) << k;

  // Two words with a space between them: the space takes the gap, the letters their ink.
  const std::vector<double> words = profile({{10, 16}, {17, 23}, {33, 39}, {40, 46}});
  OcrLine w = line_at("ab cd", Rect{10, 0, 36, 20}, starting_at({10, 14, 22, 30, 37}, 46));
  fit_boxes_to_ink(w, words);
  EXPECT_EQ(pick_char(w, 20), 1u);
  EXPECT_EQ(pick_char(w, 28), 3u);  // in the gap: the space, then the next character
  EXPECT_EQ(pick_char(w, 36), 3u);
  EXPECT_EQ(pick_char(w, 44), 4u);
  // The space lies in the gap; the letters beside it keep all their ink.
  EXPECT_GE(w.boxes[2].x, 23);
  EXPECT_LE(w.boxes[2].x + w.boxes[2].w, 33);
  EXPECT_GT(w.boxes[2].w, 0);
}

TEST(FitBoxesToInk, MonospacedLettersTakeOneCellEach) {
  // "git commit" in a terminal's cells of 8 pixels from x = 100: narrow letters ("i", "t") sit in
  // the middle of their cells, wide ones ("m") fill them.
  const std::vector<double> ink = profile({{101, 107}, {111, 114}, {117, 123}, {133, 139}, {141, 147},
                                           {148, 155}, {156, 163}, {167, 170}, {173, 179}});
  OcrLine l = line_at("git commit", Rect{101, 0, 78, 20},
                      starting_at({101, 106, 113, 121, 130, 139, 146, 153, 162, 169}, 179));
  fit_boxes_to_ink(l, ink);
  for (size_t k = 0; k < 10; ++k) {
    if (k != 3) {
      EXPECT_EQ(pick_char(l, 100 + 8 * double(k) + 4), k) << k;
    }
  }
  EXPECT_EQ(pick_char(l, 128), 4u);  // the space's cell: on to the next word
}

TEST(FitBoxesToInk, LinesThatCannotBeFittedKeepTheirBoxes) {
  const std::vector<double> ink = profile({{10, 40}});
  const struct {
    const char* name;
    OcrLine line;
    std::vector<double> ink;
  } cases[] = {
      {"a box missing", line_at("abc", Rect{10, 0, 30, 20}, cells(2, 10, 10, 0)), ink},
      {"no ink", line_at("abc", Rect{10, 0, 30, 20}, cells(3, 10, 10, 0)), profile({})},
      {"no ink under the line", line_at("abc", Rect{100, 0, 30, 20}, cells(3, 100, 10, 0)), ink},
      {"too many characters for the ink", line_at("abcdefghijklmnopqrstuvwxyz", Rect{10, 0, 5, 20},
                                                  cells(26, 10, 0.2, 0)),
       profile({{10, 15}})},
      {"an empty profile", line_at("abc", Rect{10, 0, 30, 20}, cells(3, 10, 10, 0)), {}},
  };
  for (const auto& c : cases) {
    OcrLine l = c.line;
    fit_boxes_to_ink(l, c.ink);
    EXPECT_EQ(l.boxes, c.line.boxes) << c.name;
  }
}

class FakeGrabber final : public ScreenGrabber {
 public:
  common::Result<Rect> part = Rect{0, 0, 720, 140};
  Region seen;
  common::Result<Rect> grab(const Region& region, int fd) override {
    seen = region;
    if (part) (void)!write(fd, "png", 3);
    return part;
  }
};

class FakeRecognizer final : public Recognizer {
 public:
  common::Result<std::vector<OcrLine>> lines = std::vector<OcrLine>{};
  fs::path seen;
  int mode = 0;
  std::string contents;
  Point focus;
  common::Result<std::vector<OcrLine>> recognize(const fs::path& png, Point at) override {
    seen = png;
    focus = at;
    struct stat st {};
    if (stat(png.c_str(), &st) == 0) mode = int(st.st_mode & 0777);
    std::ifstream in(png);
    std::getline(in, contents);
    return lines;
  }
};

class OcrReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("kv-capture-ocr-" + std::to_string(getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  OcrReader reader() {
    return OcrReader(grabber, recognizer, [this]() -> common::Result<fs::path> { return folder; });
  }
  bool folder_empty() const { return fs::is_empty(folder); }

  fs::path folder;
  FakeGrabber grabber;
  FakeRecognizer recognizer;
};

TEST_F(OcrReaderTest, AnswersTheLineUnderThePointInScreenCoordinates) {
  // The strip of (1000, 500) is clipped: only its part from (40, 10) lies on the screen.
  grabber.part = Rect{40, 10, 680, 130};
  recognizer.lines = std::vector<OcrLine>{
      line_at("far line", Rect{0, 0, 200, 16}, cells(8, 0, 25, 0, 16)),
      line_at("The quick", Rect{280, 52, 180, 20}, cells(9, 280, 20, 52)),
  };
  OcrReader r = reader();
  ReadOutcome out = r.ocr_at_point(1000, 500);
  ASSERT_TRUE(out && *out);
  const Hit& h = **out;
  EXPECT_EQ(h.text, "The quick");
  EXPECT_EQ(h.cursor_offset, 2u);  // region point (360, 70) is image x 320: "e"
  EXPECT_EQ(h.source, "ocr");
  EXPECT_EQ(h.rect, (Rect{640 + 40 + 280, 430 + 10 + 52, 180, 20}));
  EXPECT_EQ(grabber.seen.ox, 640);
  EXPECT_EQ(recognizer.focus.x, 320);  // the point in the image's own pixels
  EXPECT_EQ(recognizer.focus.y, 60);
  EXPECT_EQ(recognizer.mode, 0600);
  EXPECT_EQ(recognizer.contents, "png");
  EXPECT_TRUE(recognizer.seen.filename().string().starts_with("kivomar-ocr-" + std::to_string(getpid()) + "-"));
  EXPECT_TRUE(folder_empty());
}

// The strip is cut to the window under the point, so a line never runs on into the window beside
// it; without a window there the whole strip is grabbed.
TEST_F(OcrReaderTest, TheGrabStaysInsideTheWindowUnderThePoint) {
  std::vector<std::pair<int32_t, int32_t>> asked;
  std::optional<Rect> window = Rect{900, 480, 300, 40};
  OcrReader r(grabber, recognizer, [this]() -> common::Result<fs::path> { return folder; },
              [&](int32_t x, int32_t y) {
                asked.emplace_back(x, y);
                return window;
              });
  (void)r.ocr_at_point(1000, 500);
  EXPECT_EQ(asked, (std::vector<std::pair<int32_t, int32_t>>{{1000, 500}}));
  EXPECT_EQ(grabber.seen.within, window);
  window.reset();
  (void)r.ocr_at_point(1000, 500);
  EXPECT_EQ(grabber.seen.within, std::nullopt);
  (void)reader().ocr_at_point(1000, 500);
  EXPECT_EQ(grabber.seen.within, std::nullopt);
}

TEST_F(OcrReaderTest, FilesAreRemovedAndNamesNeverReusedOnEveryPath) {
  OcrReader r = reader();
  ReadOutcome none = r.ocr_at_point(10, 10);  // no lines: no text
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  const fs::path first = recognizer.seen;
  EXPECT_TRUE(folder_empty());

  grabber.part = common::fail("cannot open X display \":99\"");
  ReadOutcome failed = r.ocr_at_point(10, 10);
  ASSERT_FALSE(failed);
  EXPECT_EQ(common::error_text(failed.error()), "screen capture failed (cannot open X display \":99\")");
  EXPECT_TRUE(folder_empty());

  grabber.part = Rect{0, 0, 720, 140};
  recognizer.lines = common::fail("Tesseract: recognition failed");
  ReadOutcome refused = r.ocr_at_point(10, 10);
  ASSERT_FALSE(refused);
  EXPECT_EQ(common::error_text(refused.error()), "Tesseract: recognition failed");
  EXPECT_TRUE(folder_empty());

  // The counter went on through the failed capture: three names, all different, in order.
  auto counter = [](const fs::path& p) {
    std::string s = p.stem().string();
    return std::stoul(s.substr(s.rfind('-') + 1));
  };
  EXPECT_EQ(counter(recognizer.seen), counter(first) + 2);
}

TEST_F(OcrReaderTest, AnExistingFileIsNeitherOverwrittenNorRemoved) {
  // Learn the counter from one capture, then plant a file under the next name.
  OcrReader r = reader();
  (void)r.ocr_at_point(10, 10);
  std::string s = recognizer.seen.stem().string();
  const unsigned long next = std::stoul(s.substr(s.rfind('-') + 1)) + 1;
  const fs::path planted = folder / ("kivomar-ocr-" + std::to_string(getpid()) + "-" + std::to_string(next) + ".png");
  { std::ofstream(planted) << "keep"; }
  ReadOutcome out = r.ocr_at_point(10, 10);
  ASSERT_FALSE(out);
  EXPECT_TRUE(common::error_text(out.error()).starts_with("create screenshot file kivomar-ocr-"));
  std::ifstream in(planted);
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "keep");
}

TEST(OcrTempPath, NamesCarryThePidAndACounter) {
  const fs::path a = ocr_temp_path("/run/x"), b = ocr_temp_path("/run/x");
  EXPECT_EQ(a.parent_path(), "/run/x");
  EXPECT_EQ(a.extension(), ".png");
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace capture
