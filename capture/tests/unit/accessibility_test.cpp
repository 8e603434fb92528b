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
  FakeNode* parent = nullptr;
  // The object a placeholder at an offset stands for (offset -1: asked by point only).
  std::function<FakeNode*(int64_t)> embedded;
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
  std::unique_ptr<Accessible> embedded_child(int64_t offset, int32_t, int32_t) override {
    FakeNode* child = n_.embedded ? n_.embedded(offset) : nullptr;
    if (!child) return nullptr;
    return std::make_unique<FakeElement>(*child, calls_);
  }

 private:
  FakeNode& n_;
  Calls& calls_;
};

class FakeBackend final : public AccessibilityBackend {
 public:
  FakeNode* at = nullptr;
  Calls calls;
  std::vector<std::string> events;  // "switch on" and "element at", in order
  common::Result<std::unique_ptr<Accessible>> element_at(int32_t, int32_t) override {
    events.push_back("element at");
    if (!at) return common::fail("no element at position (no window; is accessibility enabled?)");
    return std::make_unique<FakeElement>(*at, calls);
  }
  void switch_accessibility_on() override { events.push_back("switch on"); }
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

TEST(WordAtPoint, TheWindowHoldsTheSentencesOfTheLineAroundThePoint) {
  // One paragraph of an accessible text, as a browser exposes it: its wrapped lines are one line
  // of its text.
  const std::string paragraph =
      "We missed the bus. She ran to the station and looked up the timetable, but the last train "
      "had already left. So we walked home.";
  const std::string text = "Travel notes\n" + paragraph + "\nThe next day";
  FakeNode n = grid_text(text);
  FakeBackend b;
  b.at = &n;
  AccessibilityReader reader(b);
  // The paragraph's first word, words of its three sentences and a full stop.
  for (const char* word : {"We missed", "station", "timetable", "walked", "."}) {
    const size_t at = std::string_view(text).find(word, 13);
    Hit h = hit_of(reader.word_at_point(int32_t(100 + 10 * at + 5), 55));
    EXPECT_EQ(h.text, paragraph) << word;
    EXPECT_EQ(h.cursor_offset, at - 13) << word;
  }

  // A line longer than the window's reach: at most 400 characters either side, fetched around the
  // point rather than whole.
  std::string long_line;
  for (int i = 0; i < 3000; ++i) long_line.push_back(char('0' + i % 10));
  FakeNode l = grid_text(long_line);
  b.at = &l;
  Hit h = hit_of(reader.word_at_point(100 + 10 * 1500 + 5, 55));
  EXPECT_EQ(h.text, long_line.substr(1100, 801));
  EXPECT_EQ(h.cursor_offset, 400u);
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

TEST(WordAtPoint, AccessibilityIsSwitchedOnOnceBeforeTheFirstLookup) {
  FakeNode n = grid_text("abc");
  FakeBackend b;
  AccessibilityReader reader(b);
  (void)reader.word_at_point(101, 55);  // no element yet: the switch is on all the same
  b.at = &n;
  (void)reader.word_at_point(101, 55);
  (void)reader.word_at_point(111, 55);
  EXPECT_EQ(b.events, (std::vector<std::string>{"switch on", "element at", "element at", "element at"}));
}

// A browser's tree: the document's text is one placeholder per block, a paragraph's text has one
// where a link stands. Every element is laid out on the grid of `grid_text`.
TEST(WordAtPoint, PlaceholdersLeadIntoTheEmbeddedObjectAtThePoint) {
  const std::string obj = "\uFFFC";
  FakeNode link = grid_text("友達");
  link.offset_at = [](int32_t x, int32_t) -> std::optional<int64_t> { return (x - 130) / 10; };
  link.bounds = [](TextRange r) -> std::optional<Rect> { return Rect{130.0 + 10.0 * double(r.start), 50, 10, 20}; };
  FakeNode paragraph = grid_text("昨日は" + obj + "と新しい映画を見ました。");
  paragraph.embedded = [&](int64_t offset) { return offset == 3 ? &link : nullptr; };
  std::string blocks;
  for (int i = 0; i < 26; ++i) blocks += obj;
  FakeNode document = grid_text(blocks);
  document.offset_at = [](int32_t, int32_t) -> std::optional<int64_t> { return -1; };  // only by point
  document.embedded = [&](int64_t offset) { return offset == -1 ? &paragraph : nullptr; };
  paragraph.parent = &document;
  FakeBackend b;
  b.at = &document;
  AccessibilityReader reader(b);

  struct Case {
    int32_t x;
    std::string text;
    size_t offset;
  };
  const std::vector<Case> cases = {
      {100 + 10 * 9 + 5, "昨日は" + obj + "と新しい映画を見ました。", 9},  // 映, the paragraph's own text
      {135, "友達", 0},                                                  // the link's first character
  };
  for (const Case& c : cases) {
    Hit h = hit_of(reader.word_at_point(c.x, 55));
    EXPECT_EQ(h.source, "accessibility") << c.x;
    EXPECT_EQ(h.text, c.text) << c.x;
    EXPECT_EQ(h.cursor_offset, c.offset) << c.x;
  }

  // A placeholder without an object behind it is no text: every strategy passes it over.
  paragraph.embedded = nullptr;
  paragraph.line = [](int64_t) -> std::optional<TextRange> { return TextRange{0, 17}; };
  paragraph.line_start = [](int64_t) -> std::optional<int64_t> { return 0; };
  const ReadOutcome on_link = reader.word_at_point(135, 55);
  ASSERT_TRUE(on_link);
  EXPECT_FALSE(*on_link);
  document.embedded = nullptr;
  const ReadOutcome on_document = reader.word_at_point(135, 55);
  ASSERT_TRUE(on_document);
  EXPECT_FALSE(*on_document) << (*on_document)->text;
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
