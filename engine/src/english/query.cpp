// English query extraction from captured text.
#include "engine/english/query.h"

#include <algorithm>
#include <string>

#include "common/text.h"
#include "english/words.h"

namespace engine::english {

namespace {

using detail::is_latin_letter;
using detail::is_quote;
using detail::is_word_char;

bool is_upper(char32_t c) { return c >= U'A' && c <= U'Z'; }
bool is_lower(char32_t c) { return c >= U'a' && c <= U'z'; }
// A run stops at hyphens.
bool is_run_char(char32_t c) { return is_latin_letter(c) || is_quote(c); }
bool is_selection_char(char32_t c) {
  return is_latin_letter(c) || c == U' ' || is_quote(c) || c == U'-' || common::is_white_space(c);
}

std::u32string_view trim_non_letters(std::u32string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && !is_latin_letter(s[b])) ++b;
  while (e > b && !is_latin_letter(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::u32string_view trim_white(std::u32string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && common::is_white_space(s[b])) ++b;
  while (e > b && common::is_white_space(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// U+2019 to an apostrophe, then full lower-casing.
std::string fold_quotes_lower(std::u32string_view s) {
  std::u32string t(s);
  std::replace(t.begin(), t.end(), U'\u2019', U'\'');
  return common::to_lower(common::to_utf8(t));
}

// Trim non-letters, fold quotes, lower-case.
std::string normalise(std::u32string_view s) { return fold_quotes_lower(trim_non_letters(s)); }

size_t utf8_length(std::u32string_view s) {
  size_t n = 0;
  for (char32_t c : s) n += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  return n;
}

std::optional<std::string> selection_query(std::string_view text) {
  // A selection without a letter of English has no query: a page of Japanese costs one pass over
  // its bytes.
  if (std::none_of(text.begin(), text.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); })) {
    return std::nullopt;
  }
  std::u32string chars = common::to_u32(common::trim_whitespace(text));
  std::u32string_view all(chars);
  std::u32string_view best;
  size_t best_bytes = 0;
  size_t start = 0;
  // A finished segment replaces the best only when strictly longer, so the first of equals wins.
  auto close = [&](size_t end) {
    std::u32string_view seg = trim_white(all.substr(start, end - start));
    size_t bytes = utf8_length(seg);
    if (bytes > best_bytes) best = seg, best_bytes = bytes;
  };
  for (size_t i = 0; i < all.size(); ++i) {
    if (is_selection_char(all[i])) continue;
    close(i);
    start = i + 1;
  }
  close(all.size());

  if (std::none_of(best.begin(), best.end(), is_latin_letter)) return std::nullopt;

  // Collapse white space to single spaces.
  std::u32string collapsed;
  size_t i = 0;
  while (i < best.size()) {
    while (i < best.size() && common::is_white_space(best[i])) ++i;
    size_t b = i;
    while (i < best.size() && !common::is_white_space(best[i])) ++i;
    if (i > b) {
      if (!collapsed.empty()) collapsed.push_back(U' ');
      collapsed.append(best.substr(b, i - b));
    }
  }

  // Edge apostrophes and hyphens go, and so does a space they leave at an edge ("- well" is
  // looked up as "well", never as " well").
  std::u32string folded = common::to_u32(fold_quotes_lower(collapsed));
  std::u32string_view result = trim_non_letters(folded);
  if (result.empty()) return std::nullopt;
  size_t letters = std::count_if(result.begin(), result.end(), [](char32_t c) { return !common::is_white_space(c); });
  if (letters > 60) return std::nullopt;
  return common::to_utf8(result);
}

}  // namespace

bool no_line_break_between(std::u32string_view chars, size_t a, size_t b) {
  size_t lo = std::min(a, b), hi = std::min(std::max(a, b), chars.size());
  for (size_t i = lo; i < hi; ++i)
    if (chars[i] == U'\n') return false;
  return true;
}

std::optional<size_t> snap_to_word(std::string_view text, size_t position) {
  // Only the characters within two of the position are read: those alone are decoded, however long
  // the text. `n` is the text's length where it ends within them, and past them otherwise.
  const size_t from = position > 2 ? position - 2 : 0;
  const std::u32string near = common::to_u32(common::substr_chars(text, from, position + 3 - from));
  const size_t n = from + near.size();
  auto at = [&](size_t i) { return near[i - from]; };
  if (position < n && common::is_alphabetic(at(position))) return position;
  if (position > n) return std::nullopt;
  auto take = [&](size_t candidate) {
    return candidate < n && common::is_alphabetic(at(candidate)) &&
           no_line_break_between(near, position - from, candidate - from);
  };
  if (take(position + 1)) return position + 1;
  if (position >= 1 && take(position - 1)) return position - 1;
  if (take(position + 2)) return position + 2;
  if (position >= 2 && take(position - 2)) return position - 2;
  return std::nullopt;
}

std::optional<std::string> query_at(std::string_view text, size_t position, bool selection) {
  if (selection) return selection_query(text);
  std::u32string chars = common::to_u32(text);
  if (position >= chars.size() || !is_word_char(chars[position])) return std::nullopt;
  size_t b = position, e = position;
  while (b > 0 && is_word_char(chars[b - 1])) --b;
  while (e < chars.size() && is_word_char(chars[e])) ++e;
  std::u32string_view span = trim_non_letters(std::u32string_view(chars).substr(b, e - b));
  if (span.empty()) return std::nullopt;
  return fold_quotes_lower(span);
}

void add_query(std::vector<std::string>& list, std::u32string_view chars) {
  std::string q = normalise(chars);
  if (common::char_count(q) < 2) return;
  if (std::find(list.begin(), list.end(), q) != list.end()) return;
  list.push_back(std::move(q));
}

std::vector<std::string> queries_at(std::string_view text, size_t position, bool selection) {
  std::vector<std::string> list;
  auto q = query_at(text, position, selection);
  if (!q) return list;
  list.push_back(std::move(*q));
  if (selection) return list;

  std::u32string chars = common::to_u32(text);
  if (position >= chars.size() || !is_run_char(chars[position])) return list;

  // The hyphen-free run around the position.
  size_t rs = position, re = position;
  while (rs > 0 && is_run_char(chars[rs - 1])) --rs;
  while (re < chars.size() && is_run_char(chars[re])) ++re;
  std::u32string_view all(chars);
  add_query(list, all.substr(rs, re - rs));

  // Its camel-case part: boundaries before "aB" upper letters and before the last upper letter of
  // an upper-case run followed by a lower-case letter ("HTMLParser" → "HTML" | "Parser").
  auto boundary = [&](size_t i) {
    if (i <= rs || i >= re || !is_upper(chars[i])) return false;
    if (is_lower(chars[i - 1])) return true;
    return is_upper(chars[i - 1]) && i + 1 < re && is_lower(chars[i + 1]);
  };
  size_t ps = rs;
  for (size_t i = position; i > rs; --i)
    if (boundary(i)) {
      ps = i;
      break;
    }
  size_t pe = re;
  for (size_t i = position + 1; i < re; ++i)
    if (boundary(i)) {
      pe = i;
      break;
    }
  if (ps != rs || pe != re) add_query(list, all.substr(ps, pe - ps));
  return list;
}

}  // namespace engine::english
