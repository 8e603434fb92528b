#include "capture/accessibility.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "common/text.h"

namespace capture {
namespace {

// What one fake element answers; an empty member means the query fails. Text offsets count
// UTF-16 units, as Qt's do.
struct FakeNode {
  std::optional<std::string> text;
  std::function<std::optional<int64_t>(int32_t, int32_t)> offset_at;
  std::optional<TextRange> selection;
  // Screen bounds of the UTF-16 range (start, length).
  std::function<std::optional<Rect>(TextRange)> bounds;
  std::function<std::optional<TextRange>(int64_t)> line;
  std::function<std::optional<int64_t>(int64_t)> line_start;
  bool answers_count = true;
  bool answers_value = true;
  std::optional<int32_t> pid;
  FakeNode* parent = nullptr;
};

struct Calls {
  int parent = 0;
  int offset_at = 0;
  std::vector<const FakeNode*> parents_asked;
};

std::u16string to_u16(const std::string& s) {
  std::u16string out;
  for (char32_t c : common::Chars(s)) {
    if (c > 0xFFFF) {
      c -= 0x10000;
      out.push_back(char16_t(0xD800 + (c >> 10)));
      out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(char16_t(c));
    }
  }
  return out;
}

std::string from_u16(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    common::append_utf8(out, c);
  }
  return out;
}

class FakeElement final : public Accessible {
 public:
  FakeElement(FakeNode& node, Calls& calls) : n_(node), calls_(calls) {}
  OffsetUnit unit() override { return OffsetUnit::Utf16; }
  std::optional<int32_t> process_id() override { return n_.pid; }
  std::optional<int64_t> offset_at_point(int32_t x, int32_t y) override {
    ++calls_.offset_at;
    return n_.offset_at ? n_.offset_at(x, y) : std::nullopt;
  }
  std::optional<TextRange> selected_range() override { return n_.selection; }
  std::optional<int64_t> character_count() override {
    if (!n_.text || !n_.answers_count) return std::nullopt;
    return int64_t(to_u16(*n_.text).size());
  }
  std::optional<std::string> text_in_range(TextRange r) override {
    if (!n_.text) return std::nullopt;
    std::u16string u = to_u16(*n_.text);
    if (r.start < 0 || size_t(r.start) > u.size()) return std::nullopt;
    return from_u16(u.substr(size_t(r.start), size_t(r.length)));
  }
  std::optional<Rect> bounds_of_range(TextRange r) override { return n_.bounds ? n_.bounds(r) : std::nullopt; }
  std::optional<TextRange> line_range_at(int64_t o) override { return n_.line ? n_.line(o) : std::nullopt; }
  std::optional<int64_t> line_start_at(int64_t o) override { return n_.line_start ? n_.line_start(o) : std::nullopt; }
  std::optional<std::string> value() override { return n_.answers_value ? n_.text : std::nullopt; }
  std::unique_ptr<Accessible> parent() override {
    ++calls_.parent;
    calls_.parents_asked.push_back(&n_);
    if (!n_.parent) return nullptr;
    return std::make_unique<FakeElement>(*n_.parent, calls_);
  }

 private:
  FakeNode& n_;
  Calls& calls_;
};

class FakeBackend final : public AccessibilityBackend {
 public:
  FakeNode* at = nullptr;
  Calls calls;
  std::vector<int32_t> manual_requests;
  common::Result<std::unique_ptr<Accessible>> element_at(int32_t, int32_t) override {
    if (!at) return common::fail("no element at position (no window; is accessibility enabled?)");
    return std::make_unique<FakeElement>(*at, calls);
  }
  void request_manual_accessibility(int32_t pid) override { manual_requests.push_back(pid); }
};

// A single-line text laid out in 10 x 20 cells from (100, 50), one cell per UTF-16 unit.
FakeNode grid_text(std::string text) {
  FakeNode n;
  n.text = std::move(text);
  n.offset_at = [](int32_t x, int32_t) -> std::optional<int64_t> { return (x - 100) / 10; };
  n.bounds = [](TextRange r) -> std::optional<Rect> {
    return Rect{100.0 + 10.0 * double(r.start), 50, 10.0 * double(r.length), 20};
  };
  return n;
}

Hit hit_of(const ReadOutcome& r) {
  EXPECT_TRUE(r) << common::error_text(r.error());
  EXPECT_TRUE(r && *r);
  return r && *r ? **r : Hit{};
}

TEST(WordAtPoint, SelectionContainingThePointWins) {
  FakeNode n = grid_text("see  the selected words here");
  n.selection = TextRange{4, 14};  // "  the selected" (trimmed in the answer)
  FakeBackend b;
  b.at = &n;
  AccessibilityReader reader(b);
  Hit h = hit_of(reader.word_at_point(100 + 10 * 7 + 5, 55));
  EXPECT_EQ(h.text, "the selected");
  EXPECT_EQ(h.cursor_offset, 0u);
  EXPECT_EQ(h.source, "selection");
  EXPECT_EQ(h.rect, (Rect{140, 50, 140, 20}));

  // Outside the selection: the window around the character.
  h = hit_of(reader.word_at_point(100 + 10 * 20 + 5, 55));
  EXPECT_EQ(h.source, "accessibility");
  EXPECT_EQ(h.text, "see  the selected words here");
  EXPECT_EQ(h.cursor_offset, 20u);
  EXPECT_EQ(h.rect, (Rect{300, 50, 10, 20}));
}

TEST(WordAtPoint, WhiteSpaceSelectionIsIgnored) {
  FakeNode n = grid_text("ab   cd");
  n.selection = TextRange{2, 3};
  FakeBackend b;
  b.at = &n;
  AccessibilityReader reader(b);
  Hit h = hit_of(reader.word_at_point(100 + 10 * 3 + 1, 55));
  EXPECT_EQ(h.source, "accessibility");
  EXPECT_EQ(h.cursor_offset, 3u);
}

TEST(WordAtPoint, WindowCountsCharactersOfAstralText) {
  // Eight astral characters (two units each) before "が".
  FakeNode n = grid_text("𠮟𠮟𠮟𠮟𠮟𠮟𠮟𠮟がx");
  n.answers_count = false;  // an unknown count is unlimited
  FakeBackend b;
  b.at = &n;
  AccessibilityReader reader(b);
  Hit h = hit_of(reader.word_at_point(100 + 10 * 16 + 2, 55));
  EXPECT_EQ(h.text, "𠮟𠮟𠮟𠮟𠮟𠮟𠮟𠮟がx");
  EXPECT_EQ(h.cursor_offset, 8u);
}

TEST(WordAtPoint, FetchesOnlyAWindowOfLongText) {
  std::string text;
  for (int i = 0; i < 200; ++i) text.push_back(char('a' + i % 26));
  FakeNode n = grid_text(text);
  FakeBackend b;
  b.at = &n;
  AccessibilityReader reader(b);
  Hit h = hit_of(reader.word_at_point(100 + 10 * 100 + 5, 55));
  EXPECT_EQ(h.text, text.substr(76, 44));
  EXPECT_EQ(h.cursor_offset, 24u);
}

TEST(WordAtPoint, PointOutsideTheCharacterFallsToTheLineOfAnAncestor) {
  // The element reports the last character for a point far right of the line's end.
  FakeNode n = grid_text("short");
  n.offset_at = [](int32_t, int32_t) -> std::optional<int64_t> { return 4; };
  FakeNode parent;
  parent.text = "first line\nsecond line here";
  parent.offset_at = [](int32_t, int32_t) -> std::optional<int64_t> { return 18; };  // "l" of "line"
  parent.line = [](int64_t) -> std::optional<TextRange> { return TextRange{11, 16}; };
  parent.line_start = [](int64_t) -> std::optional<int64_t> { return 11; };
  parent.bounds = [](TextRange r) -> std::optional<Rect> {
    if (r.start == 11 && r.length == 16) return Rect{0, 70, 160, 20};
    return std::nullopt;
  };
  n.parent = &parent;
  FakeBackend b;
  b.at = &n;
  AccessibilityReader reader(b);
  Hit h = hit_of(reader.word_at_point(400, 55));
  EXPECT_EQ(h.source, "accessibility");
  EXPECT_EQ(h.text, "second line here");
  EXPECT_EQ(h.cursor_offset, 7u);
  EXPECT_EQ(h.rect, (Rect{0, 70, 160, 20}));

  // Without the line start the cursor is at the line's first character.
  parent.line_start = nullptr;
  EXPECT_EQ(hit_of(reader.word_at_point(400, 55)).cursor_offset, 0u);
}

TEST(WordAtPoint, MarkerAtTheEndOfALineMovesOnToTheNextElement) {
  FakeNode n;  // no text at all
  FakeNode mid;
  mid.text = "abc\nnext";
  mid.offset_at = [](int32_t, int32_t) -> std::optional<int64_t> { return 3; };  // after "abc"
  mid.line = [](int64_t) -> std::optional<TextRange> { return TextRange{0, 3}; };
  mid.line_start = [](int64_t) -> std::optional<int64_t> { return 0; };
  FakeNode top;
  top.text = "outer text";
  top.offset_at = [](int32_t, int32_t) -> std::optional<int64_t> { return 6; };
  top.line = [](int64_t) -> std::optional<TextRange> { return TextRange{0, 10}; };
  top.line_start = [](int64_t) -> std::optional<int64_t> { return 0; };
  n.parent = &mid;
  mid.parent = &top;
  FakeBackend b;
  b.at = &n;
  AccessibilityReader reader(b);
  Hit h = hit_of(reader.word_at_point(1, 1));
  EXPECT_EQ(h.text, "outer text");
  EXPECT_EQ(h.cursor_offset, 6u);
  EXPECT_FALSE(h.rect);
}

TEST(WordAtPoint, SelectionOfAnAncestorNeedsItsBoundsToHoldThePoint) {
  FakeNode n;
  FakeNode parent;
  parent.text = "  picked words ";
  parent.selection = TextRange{0, 15};
  parent.bounds = [](TextRange) -> std::optional<Rect> { return Rect{10, 10, 100, 20}; };
  n.parent = &parent;
  FakeBackend b;
  b.at = &n;
  AccessibilityReader reader(b);
  Hit h = hit_of(reader.word_at_point(110, 30));  // on the corner: edges count
  EXPECT_EQ(h.text, "picked words");
  EXPECT_EQ(h.source, "selection");
  EXPECT_EQ(h.rect, (Rect{10, 10, 100, 20}));
  const ReadOutcome outside = reader.word_at_point(111, 30);
  ASSERT_TRUE(outside);
  EXPECT_FALSE(*outside);
}

TEST(WordAtPoint, ChainStopsAfterSevenAncestors) {
  std::vector<FakeNode> nodes(12);
  for (size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i].parent = &nodes[i + 1];
  bool deep_asked = false;
  nodes[8].offset_at = [&](int32_t, int32_t) -> std::optional<int64_t> {
    deep_asked = true;
    return 0;
  };
  FakeBackend b;
  b.at = &nodes[0];
  AccessibilityReader reader(b);
  const ReadOutcome r = reader.word_at_point(0, 0);
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
  EXPECT_FALSE(deep_asked);
  EXPECT_EQ(b.calls.parent, 7);
  EXPECT_EQ(b.calls.parents_asked.back(), &nodes[6]);
}

TEST(WordAtPoint, ValueSearchFindsTheCharacterByItsBounds) {
  // Two lines of 8 cells each; only the value and per-character bounds are answered.
  FakeNode n;
  n.text = "abcdefghijklmnop";
  n.bounds = [](TextRange r) -> std::optional<Rect> {
    if (r.length != 1) return std::nullopt;
    return Rect{10.0 * double(r.start % 8), 30.0 * double(r.start / 8), 10, 20};
  };
  FakeBackend b;
  b.at = &n;
  AccessibilityReader reader(b);
  Hit h = hit_of(reader.word_at_point(35, 40));  // second line, fourth cell: "l"
  EXPECT_EQ(h.text, "abcdefghijklmnop");
  EXPECT_EQ(h.cursor_offset, 11u);
  EXPECT_EQ(h.rect, (Rect{30, 30, 10, 20}));

  const ReadOutcome between = reader.word_at_point(35, 25);  // between the lines
  ASSERT_TRUE(between);
  EXPECT_FALSE(*between);

  n.bounds = [](TextRange) -> std::optional<Rect> { return Rect{0, 0, 0, 0}; };  // empty bounds end it
  const ReadOutcome empty = reader.word_at_point(35, 40);
  ASSERT_TRUE(empty);
  EXPECT_FALSE(*empty);
}

TEST(WordAtPoint, ManualAccessibilityIsRequestedOncePerProcess) {
  FakeNode n = grid_text("abc");
  n.pid = 42;
  FakeNode other = grid_text("abc");
  other.pid = 7;
  FakeNode none = grid_text("abc");
  none.pid = 0;
  FakeBackend b;
  AccessibilityReader reader(b);
  for (FakeNode* node : {&n, &n, &other, &none, &n}) {
    b.at = node;
    (void)reader.word_at_point(101, 55);
  }
  EXPECT_EQ(b.manual_requests, (std::vector<int32_t>{42, 7}));
}

TEST(WordAtPoint, NoElementIsTheOnlyErrorAndRunsNoStrategy) {
  FakeBackend b;
  AccessibilityReader reader(b);
  const ReadOutcome r = reader.word_at_point(1, 2);
  ASSERT_FALSE(r);
  EXPECT_EQ(common::error_text(r.error()), "no element at position (no window; is accessibility enabled?)");
  EXPECT_EQ(b.calls.offset_at, 0);
}

}  // namespace
}  // namespace capture
