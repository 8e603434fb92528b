// Text helpers for UTF-8 strings, on ICU where Unicode data is needed.
//
// Positions across the engine count Unicode scalar values ("characters"), never bytes, unless a
// caller says otherwise; these helpers convert between the two. Invalid UTF-8 is never an
// exception: decoders yield U+FFFD for each bad sequence.
//
// All functions are pure and may run on any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// The 25 code points of the Unicode White_Space property.
bool is_white_space(char32_t c);
// The Unicode Alphabetic property (ICU).
bool is_alphabetic(char32_t c);
// A letter of the Latin alphabet as European words write it: an ASCII letter, or a letter of the
// Latin-1 Supplement, Latin Extended-A and -B or Latin Extended Additional blocks (é, ï, ß, ø, ő,
// ẽ), the multiplication and division signs of the first excepted.
constexpr bool is_latin_letter(char32_t c) {
  return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
         (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x1E00 && c <= 0x1EFF);
}
// The text with the marks taken off its Latin letters (café → cafe, naïve → naive, Ångström →
// Angstrom) and the letters that have no mark to take off written as English writes them (ß → ss,
// æ → ae, œ → oe, ø → o, ł → l, đ and ð → d, þ → th); anything else is kept as it is.
std::string fold_latin_marks(std::string_view text);

// The text without its leading and trailing White_Space characters: a view into the input.
std::string_view trim_whitespace(std::string_view text);
std::string_view trim_start_whitespace(std::string_view text);
std::string_view trim_end_whitespace(std::string_view text);

// Length in bytes of the valid UTF-8 sequence at the start of `bytes`, or 0 when it is not valid
// (overlong forms, surrogates and values past U+10FFFF are not valid).
size_t utf8_sequence_length(std::string_view bytes);
bool is_valid_utf8(std::string_view text);
// The text with every invalid sequence replaced by U+FFFD.
std::string sanitize_utf8(std::string_view text);

void append_utf8(std::string& out, char32_t c);
std::string to_utf8(std::u32string_view text);
std::u32string to_u32(std::string_view text);

namespace detail {
char32_t decode_utf8_multibyte(std::string_view text, size_t& pos);
}

// Decodes one character at byte offset `pos` and advances `pos`; U+FFFD (advancing one byte) for
// an invalid sequence. `pos` must be below text.size(). ASCII is decoded in line.
inline char32_t decode_utf8(std::string_view text, size_t& pos) {
  const auto c0 = static_cast<unsigned char>(text[pos]);
  if (c0 < 0x80) {
    ++pos;
    return c0;
  }
  return detail::decode_utf8_multibyte(text, pos);
}

// Iterates the characters of a UTF-8 text: `for (char32_t c : Chars(text))`.
class Chars {
 public:
  explicit Chars(std::string_view text) : text_(text) {}
  class iterator {
   public:
    iterator(std::string_view t, size_t p) : t_(t), p_(p) { load(); }
    char32_t operator*() const { return c_; }
    // Byte offset of the current character.
    size_t offset() const { return p_; }
    iterator& operator++() {
      p_ = next_;
      load();
      return *this;
    }
    bool operator==(const iterator& o) const { return p_ == o.p_; }

   private:
    void load() {
      if (p_ < t_.size()) {
        next_ = p_;
        c_ = decode_utf8(t_, next_);
      }
    }
    std::string_view t_;
    size_t p_, next_ = 0;
    char32_t c_ = 0;
  };
  iterator begin() const { return {text_, 0}; }
  iterator end() const { return {text_, text_.size()}; }

 private:
  std::string_view text_;
};

// Number of characters in the text.
size_t char_count(std::string_view text);
// Byte offset of character `index`; text.size() when index >= the character count.
size_t char_to_byte(std::string_view text, size_t index);
// Number of characters that start before byte `offset` (clamped to the text).
size_t byte_to_char(std::string_view text, size_t offset);
// Characters [start, start + count) as a view; clamped to the text.
std::string_view substr_chars(std::string_view text, size_t start, size_t count = std::string_view::npos);

// `text` cut to its first `max_chars` characters and "…" when it has more; unchanged otherwise.
std::string cut_chars(std::string_view text, size_t max_chars);

// Whether a character changes the direction in which text around it is shown: the marks and the
// embedding, override and isolate controls of the Unicode bidirectional algorithm (U+061C, U+200E,
// U+200F, U+202A–U+202E, U+2066–U+2069). A right-to-left override makes "gnp.exe" read "exe.png".
bool is_direction_control(char32_t c);
// Whether a character is an invisible format character that only hides a difference between two
// texts that look alike: the zero width space (U+200B), the word joiner (U+2060) and the zero width
// no-break space or byte-order mark (U+FEFF).
bool is_invisible_format(char32_t c);
// How a character of text from outside (a screen, a server, a folder name typed or synced) is
// kept on one line, the rule by which the front end shows entries too: a direction control or an
// invisible format character is left out (none); a line feed, a carriage return, a tab or a line or
// paragraph separator (U+2028, U+2029) becomes a space; every other control character
// (U+0000–U+001F, U+007F–U+009F) becomes U+FFFD, which every desktop's fonts draw (ESC and BEL reach
// no terminal, CSV file or AI client); every other character stays.
std::optional<char32_t> one_line_char(char32_t c);
// Whether `text` is valid UTF-8 that the rule above keeps as it is.
bool is_one_line(std::string_view text);
// `text` with every character kept by that rule and invalid UTF-8 replaced by U+FFFD; the same
// bytes when nothing is to change.
std::string one_line(std::string_view text);
// Text from outside (a server's message) as one harmless line: `one_line`, white space at the ends
// trimmed, and the whole cut to `max_chars` characters with "…".
std::string one_line_text(std::string_view text, size_t max_chars);

// Equal texts when ASCII letters are compared without regard to case (other bytes exactly).
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// Unicode normalisation form KC.
std::string nfkc(std::string_view text);
// Full (not simple) lower-casing, independent of the locale.
std::string to_lower(std::string_view text);

}  // namespace common
