#include "capture/accessibility.h"

#include <vector>

#include "common/text.h"

namespace capture {

namespace {

Hit selection_hit(std::string text, std::optional<Rect> rect) {
  return Hit{std::move(text), 0, "selection", rect};
}

Hit window_hit(const CharWindow& window, std::optional<Rect> rect) {
  return Hit{window.text, window.offset, "accessibility", rect};
}

// The character at index `ci` of the text; 0 past its end.
char32_t char_at(std::string_view text, size_t ci) {
  for (char32_t c : common::Chars(text)) {
    if (ci-- == 0) return c;
  }
  return 0;
}

// An element's text up to this many units is read whole to see whether it is placeholders only.
constexpr int64_t kPlaceholderScan = 512;

bool placeholder_at(Accessible& element, int64_t offset) {
  std::optional<std::string> ch = element.text_in_range({offset, 1});
  return ch && char_at(*ch, 0) == kObjectReplacement;
}

// A short text that holds placeholders and nothing else but white space: a document or a section
// made only of embedded blocks.
bool only_placeholders(Accessible& element) {
  std::optional<int64_t> count = element.character_count();
  if (!count || *count <= 0 || *count > kPlaceholderScan) return false;
  std::optional<std::string> text = element.text_in_range({0, *count});
  if (!text || has_real_text(*text)) return false;
  for (char32_t c : common::Chars(*text))
    if (c == kObjectReplacement) return true;
  return false;
}

// The element whose own text holds the character at the point: while the character there is a
// placeholder, or the element's text is nothing but placeholders, the embedded child at the point
// stands in for it.
std::unique_ptr<Accessible> past_placeholders(std::unique_ptr<Accessible> element, int32_t x, int32_t y) {
  for (int depth = 0; depth < kEmbedDepth; ++depth) {
    const std::optional<int64_t> at = element->offset_at_point(x, y);
    const int64_t offset = at && *at >= 0 ? *at : -1;
    // The whole text is read only when the element names no character at the point.
    if (offset >= 0 ? !placeholder_at(*element, offset) : !only_placeholders(*element)) break;
    std::unique_ptr<Accessible> child = element->embedded_child(offset, x, y);
    if (!child) break;
    element = std::move(child);
  }
  return element;
}

// The element's own text range around the character at the point, or its selection when the
// point lies inside it.
std::optional<Hit> text_by_range(Accessible& element, int32_t x, int32_t y) {
  std::optional<int64_t> at = element.offset_at_point(x, y);
  if (!at || *at < 0) return std::nullopt;
  const int64_t idx = *at;

  if (auto sel = element.selected_range(); sel && sel->length >= 1 && sel->start <= idx &&
                                           idx < sel->start + sel->length) {
    if (auto text = element.text_in_range(*sel)) {
      std::string trimmed = trimmed_string(*text);
      if (has_real_text(trimmed)) return selection_hit(std::move(trimmed), usable_rect(element.bounds_of_range(*sel)));
    }
  }

  const int64_t count = element.character_count().value_or(INT64_MAX);
  if (count <= idx) return std::nullopt;
  const int64_t start = idx >= kFetchBefore ? idx - kFetchBefore : 0;
  const int64_t end = std::min(count, idx + kFetchAfter);
  std::optional<std::string> text = element.text_in_range({start, end - start});
  if (!text || !has_real_text(*text)) return std::nullopt;

  const size_t ci = unit_to_char_index(*text, size_t(idx - start), element.unit());
  if (char_at(*text, ci) == kObjectReplacement) return std::nullopt;
  CharWindow window = char_window(*text, ci);

  std::optional<Rect> rect = usable_rect(element.bounds_of_range({idx, 1}));
  if (rect) {
    const double left = rect->x - kBoundsSlack, top = rect->y - kBoundsSlack;
    const double right = left + (rect->w + 2 * kBoundsSlack), bottom = top + (rect->h + 2 * kBoundsSlack);
    if (x < left || x > right || y < top || y > bottom) return std::nullopt;
  }
  return window_hit(window, rect);
}

// A selection of the element whose bounds contain the point.
std::optional<Hit> selection_by_marker(Accessible& element, int32_t x, int32_t y) {
  std::optional<TextRange> sel = element.selected_range();
  if (!sel) return std::nullopt;
  std::optional<Rect> rect = usable_rect(element.bounds_of_range(*sel));
  if (!rect) return std::nullopt;
  if (!(rect->x <= x && x <= rect->x + rect->w && rect->y <= y && y <= rect->y + rect->h)) return std::nullopt;
  std::optional<std::string> text = element.text_in_range(*sel);
  if (!text) return std::nullopt;
  std::string trimmed = trimmed_string(*text);
  if (!has_real_text(trimmed)) return std::nullopt;
  return selection_hit(std::move(trimmed), rect);
}

// The line of the element at the point, cut to a window around the character at the point.
std::optional<Hit> line_by_marker(Accessible& element, int32_t x, int32_t y) {
  std::optional<int64_t> at = element.offset_at_point(x, y);
  if (!at || *at < 0) return std::nullopt;
  std::optional<TextRange> line = element.line_range_at(*at);
  if (!line) return std::nullopt;
  std::optional<std::string> line_text = element.text_in_range(*line);
  if (!line_text || !has_real_text(*line_text)) return std::nullopt;

  size_t p = 0;
  if (std::optional<int64_t> line_start = element.line_start_at(*at); line_start && *line_start <= *at) {
    std::optional<std::string> prefix = element.text_in_range({*line_start, *at - *line_start});
    if (prefix && line_text->starts_with(*prefix)) p = common::char_count(*prefix);
  }
  if (common::char_count(*line_text) <= p || char_at(*line_text, p) == kObjectReplacement) return std::nullopt;
  CharWindow window = char_window(*line_text, p);
  return window_hit(window, usable_rect(element.bounds_of_range(*line)));
}

// A binary search of the element's whole text for the character whose bounds hold the point;
// rows are compared before columns.
std::optional<Hit> text_by_value_search(Accessible& element, int32_t x, int32_t y) {
  std::optional<std::string> value = element.value();
  if (!value || !has_real_text(*value)) return std::nullopt;
  const int64_t m = int64_t(unit_length(*value, element.unit()));
  if (m == 0) return std::nullopt;
  int64_t lo = 0, hi = m - 1;
  while (lo <= hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    std::optional<Rect> rect = usable_rect(element.bounds_of_range({mid, 1}));
    if (!rect) return std::nullopt;
    if (y < rect->y)
      hi = mid - 1;
    else if (y > rect->y + rect->h)
      lo = mid + 1;
    else if (x < rect->x)
      hi = mid - 1;
    else if (x > rect->x + rect->w)
      lo = mid + 1;
    else {
      const size_t ci = unit_to_char_index(*value, size_t(mid), element.unit());
      if (char_at(*value, ci) == kObjectReplacement) return std::nullopt;
      return window_hit(char_window(*value, ci), rect);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<Rect> usable_rect(const std::optional<Rect>& rect) {
  if (rect && (rect->w > 0 || rect->h > 0)) return rect;
  return std::nullopt;
}

bool has_real_text(std::string_view text) {
  for (char32_t c : common::Chars(text))
    if (c != kObjectReplacement && !common::is_white_space(c)) return true;
  return false;
}

ReadOutcome AccessibilityReader::word_at_point(int32_t x, int32_t y) {
  // Before the first lookup, so that an application that builds its tree only for an assistive
  // tool has it by the time the point is read.
  std::call_once(switched_on_, [this] { backend_.switch_accessibility_on(); });
  std::unique_ptr<Accessible> element = past_placeholders(KV_TRY(backend_.element_at(x, y)), x, y);

  if (auto hit = text_by_range(*element, x, y)) return hit;

  std::vector<std::unique_ptr<Accessible>> chain;
  chain.push_back(std::move(element));
  while (chain.size() < kChainLength) {
    std::unique_ptr<Accessible> parent = chain.back()->parent();
    if (!parent) break;
    chain.push_back(std::move(parent));
  }

  for (auto& e : chain)
    if (auto hit = selection_by_marker(*e, x, y)) return hit;
  for (auto& e : chain)
    if (auto hit = line_by_marker(*e, x, y)) return hit;
  if (auto hit = text_by_value_search(*chain.front(), x, y)) return hit;
  return std::nullopt;
}

}  // namespace capture
