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
      if (!trimmed.empty()) return selection_hit(std::move(trimmed), usable_rect(element.bounds_of_range(*sel)));
    }
  }

  const int64_t count = element.character_count().value_or(INT64_MAX);
  if (count <= idx) return std::nullopt;
  const int64_t start = idx >= kFetchBefore ? idx - kFetchBefore : 0;
  const int64_t end = std::min(count, idx + kFetchAfter);
  std::optional<std::string> text = element.text_in_range({start, end - start});
  if (!text || common::trim_whitespace(*text).empty()) return std::nullopt;

  const size_t ci = unit_to_char_index(*text, size_t(idx - start), element.unit());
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
  if (trimmed.empty()) return std::nullopt;
  return selection_hit(std::move(trimmed), rect);
}

// The line of the element at the point, cut to a window around the character at the point.
std::optional<Hit> line_by_marker(Accessible& element, int32_t x, int32_t y) {
  std::optional<int64_t> at = element.offset_at_point(x, y);
  if (!at || *at < 0) return std::nullopt;
  std::optional<TextRange> line = element.line_range_at(*at);
  if (!line) return std::nullopt;
  std::optional<std::string> line_text = element.text_in_range(*line);
  if (!line_text || common::trim_whitespace(*line_text).empty()) return std::nullopt;

  size_t p = 0;
  if (std::optional<int64_t> line_start = element.line_start_at(*at); line_start && *line_start <= *at) {
    std::optional<std::string> prefix = element.text_in_range({*line_start, *at - *line_start});
    if (prefix && line_text->starts_with(*prefix)) p = common::char_count(*prefix);
  }
  if (common::char_count(*line_text) <= p) return std::nullopt;
  CharWindow window = char_window(*line_text, p);
  return window_hit(window, usable_rect(element.bounds_of_range(*line)));
}

// A binary search of the element's whole text for the character whose bounds hold the point;
// rows are compared before columns.
std::optional<Hit> text_by_value_search(Accessible& element, int32_t x, int32_t y) {
  std::optional<std::string> value = element.value();
  if (!value || common::trim_whitespace(*value).empty()) return std::nullopt;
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

void AccessibilityReader::enable_manual_accessibility(Accessible& element) {
  std::optional<int32_t> pid = element.process_id();
  if (!pid || *pid < 1) return;
  std::lock_guard lock(pids_mutex_);
  if (pids_.insert(*pid).second) backend_.request_manual_accessibility(*pid);
}

ReadOutcome AccessibilityReader::word_at_point(int32_t x, int32_t y) {
  std::unique_ptr<Accessible> element = KV_TRY(backend_.element_at(x, y));
  enable_manual_accessibility(*element);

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
