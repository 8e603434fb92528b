// Character classes the payload builders use to tell Japanese, Chinese and English text apart.
//
//   kana        U+3040..U+30FF
//   kanji       U+3400..U+9FFF and U+F900..U+FAFF
//   Japanese    the class of the term lookup's leading Japanese run (engine/ja/normalize.h): kana,
//               ideographs, 々〆〇, full-width digits and Latin letters, half-width katakana
//   ASCII word  a maximal run of A-Z and a-z; every other character separates words
//
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace present {

bool is_kana(char32_t c);
bool is_kanji(char32_t c);
bool is_japanese(char32_t c);
bool is_ascii_letter(char32_t c);

bool has_kana(std::string_view text);
bool has_kanji(std::string_view text);
bool has_japanese(std::string_view text);
bool has_ascii_letter(std::string_view text);

// The number of Japanese characters in the text.
size_t japanese_count(std::string_view text);
// The number of ASCII words in the text.
size_t ascii_word_count(std::string_view text);

}  // namespace present
