#include "present/text.h"

#include "common/text.h"
#include "engine/ja/normalize.h"

namespace present {

bool is_kana(char32_t c) { return engine::ja::normalize::is_kana(c); }

bool is_kanji(char32_t c) { return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF); }

bool is_japanese(char32_t c) { return engine::ja::normalize::is_japanese(c); }

bool is_ascii_letter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }

namespace {

template <class P>
bool any_of(std::string_view text, P test) {
  for (char32_t c : common::Chars(text)) {
    if (test(c)) return true;
  }
  return false;
}

}  // namespace

bool has_kana(std::string_view text) { return any_of(text, is_kana); }
bool has_kanji(std::string_view text) { return any_of(text, is_kanji); }
bool has_japanese(std::string_view text) { return any_of(text, is_japanese); }
bool has_ascii_letter(std::string_view text) { return any_of(text, is_ascii_letter); }

size_t japanese_count(std::string_view text) {
  size_t n = 0;
  for (char32_t c : common::Chars(text)) n += is_japanese(c) ? 1 : 0;
  return n;
}

size_t ascii_word_count(std::string_view text) {
  size_t words = 0;
  bool in_word = false;
  for (char32_t c : common::Chars(text)) {
    const bool letter = is_ascii_letter(c);
    if (letter && !in_word) ++words;
    in_word = letter;
  }
  return words;
}

}  // namespace present
