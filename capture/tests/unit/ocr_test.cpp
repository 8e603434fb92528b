#include "capture/ocr.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
