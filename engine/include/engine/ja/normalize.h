// Character classes and foldings of Japanese text.
//
// `japanese_prefix_len` decides how much of a captured or typed text is Japanese at all (the term
// lookup looks up only that leading run; the payload builders use the same class to tell Japanese
// from English). `katakana_to_hiragana` lets a hiragana reading match a katakana word and turns the
// analyser's katakana readings into hiragana. `nfkc_char_map` and `source_length_for` convert
// lengths in the NFKC form of a text back to lengths in the text as given.
//
// All functions are pure, never fail and may run on any thread. Invalid UTF-8 counts one
// character (U+FFFD) per bad byte sequence, as the helpers of common/text.h do.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine::ja::normalize {

// Whether a character belongs to the Japanese script ranges the lookup works on: kana,
// ideographs and radicals, 々〆〇, full-width digits and Latin letters, half-width katakana.
// Japanese punctuation (、。「」〜！？（）) and the ideographic space are not Japanese.
bool is_japanese(char32_t c);

// Whether a character is kana: hiragana and katakana U+3040..U+30FF, with ー, the voicing marks
// and the iteration marks ゝゞヽヾ.
bool is_kana(char32_t c);
// Whether a text is kana alone (and not empty).
bool written_in_kana(std::string_view text);

// The number of characters (not bytes) of the longest leading run of Japanese characters.
size_t japanese_prefix_len(std::string_view text);

// A katakana letter U+30A1..U+30F6 (ァ..ヶ, ヴ and ヵ included) becomes the hiragana 0x60 below it;
// every other character is returned unchanged.
char32_t katakana_to_hiragana(char32_t c);
// The text with every katakana letter U+30A1..U+30F6 folded to hiragana; ヷ..ヺ, ー, ヽヾ, the
// small extensions U+31F0..U+31FF and half-width katakana stay as they are.
std::string katakana_to_hiragana(std::string_view text);
std::u32string katakana_to_hiragana(std::u32string_view text);

// For a text of m characters, m + 1 entries: entry k is the number of characters of the NFKC form
// of the first k characters (entry 0 is 0, entry m the length of the NFKC form of the whole text).
// ｶﾞｲﾄﾞ gives [0, 1, 1, 2, 3, 3].
std::vector<size_t> nfkc_char_map(std::string_view text);

// The number of characters of the original text that the first `s` characters of its NFKC form
// come from, given the text's `nfkc_char_map`. A length that ends inside the expansion of one
// original character counts that whole character; the result never exceeds the text's length.
size_t source_length_for(const std::vector<size_t>& char_map, size_t s);

}  // namespace engine::ja::normalize
