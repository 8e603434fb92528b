#include "engine/ja/normalize.h"

#include <algorithm>

#include "common/text.h"

namespace engine::ja::normalize {

namespace {

struct Range {
  char32_t first, last;
};

// Bounds included.
constexpr Range kJapaneseRanges[] = {
    {0x3005, 0x3007},    // 々 〆 〇
    {0x3041, 0x309F},    // hiragana with the voicing marks and ゟ
    {0x30A0, 0x30FF},    // katakana with ・ and ー
    {0x31F0, 0x31FF},    // small katakana extensions
    {0x2E80, 0x2FDF},    // CJK radicals and Kangxi radicals
    {0x3400, 0x4DBF},    // CJK ideographs, extension A
    {0x4E00, 0x9FFF},    // CJK unified ideographs
    {0xF900, 0xFAFF},    // CJK compatibility ideographs
    {0x20000, 0x2A6DF},  // CJK ideographs, extension B
    {0xFF10, 0xFF19},    // full-width digits
    {0xFF21, 0xFF3A},    // full-width capital letters
    {0xFF41, 0xFF5A},    // full-width small letters
    {0xFF66, 0xFF9F},    // half-width katakana with the half-width voicing marks
};

}  // namespace

bool is_kana(char32_t c) { return c >= 0x3040 && c <= 0x30FF; }

bool written_in_kana(std::string_view text) {
  for (char32_t c : common::Chars(text)) {
    if (!is_kana(c)) return false;
  }
  return !text.empty();
}

bool is_japanese(char32_t c) {
  for (const Range& r : kJapaneseRanges) {
    if (c >= r.first && c <= r.last) return true;
  }
  return false;
}

size_t japanese_prefix_len(std::string_view text) {
  size_t count = 0;
  for (char32_t c : common::Chars(text)) {
    if (!is_japanese(c)) break;
    ++count;
  }
  return count;
}

char32_t katakana_to_hiragana(char32_t c) {
  return c >= 0x30A1 && c <= 0x30F6 ? c - 0x60 : c;
}

std::string katakana_to_hiragana(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t begin = pos;
    const char32_t c = common::decode_utf8(text, pos);
    const char32_t folded = katakana_to_hiragana(c);
    if (folded == c) {
      // Copied byte for byte, so an invalid sequence is not turned into U+FFFD here.
      out.append(text.substr(begin, pos - begin));
    } else {
      common::append_utf8(out, folded);
    }
  }
  return out;
}

std::u32string katakana_to_hiragana(std::u32string_view text) {
  std::u32string out(text);
  for (char32_t& c : out) c = katakana_to_hiragana(c);
  return out;
}

std::vector<size_t> nfkc_char_map(std::string_view text) {
  std::vector<size_t> map{0};
  // A text that is its own NFKC form (as most are) maps each length to itself: every prefix of a
  // normalised text is normalised too, since neither the decompositions nor the reordering and
  // composition of a character depend on the characters after it.
  if (common::nfkc(text) == text) {
    const size_t n = common::char_count(text);
    map.reserve(n + 1);
    for (size_t k = 1; k <= n; ++k) map.push_back(k);
    return map;
  }
  for (auto it = common::Chars(text).begin(), end = common::Chars(text).end(); it != end;) {
    ++it;
    map.push_back(common::char_count(common::nfkc(text.substr(0, it.offset()))));
  }
  return map;
}

size_t source_length_for(const std::vector<size_t>& char_map, size_t s) {
  if (char_map.empty()) return 0;
  const size_t m = char_map.size() - 1;
  // The largest index whose entry is not above s. A linear scan: the map is short, and this
  // stays correct even if composition ever made it dip.
  size_t i = 0;
  for (size_t k = 0; k < char_map.size(); ++k) {
    if (char_map[k] <= s) i = k;
  }
  if (char_map[i] == s) return i;
  return std::min(i + 1, m);
}

}  // namespace engine::ja::normalize
