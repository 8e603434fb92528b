/*
 * Works on UTF-8 text by code point: checking, converting, trimming, measuring, cutting and
 * folding it. One decoder, decode_sequence, decides what is valid; the validator uses it directly,
 * and decode_utf8_multibyte turns each byte it refuses into U+FFFD. Most functions walk the text
 * with a byte position that the decoding call itself moves forward, and write through append_utf8.
 * ICU supplies the alphabetic property, normalisation, decomposition and lower-casing. Functions
 * that return a string_view point into the caller's text, which must outlive the result.
 */
#include "common/text.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

namespace common {

// Unicode's White_Space set written out. U+200B and U+FEFF are not in it, so trimming keeps them;
// one_line_char is what drops them.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }

namespace {

// The valid UTF-8 sequence at `p` (of `avail` bytes, at least one): its length with its code point
// in `cp`, or 0 when it is not valid (a stray continuation byte, an overlong form, a surrogate, a
// value past U+10FFFF or a sequence cut short). One pass decodes and checks.
inline size_t decode_sequence(const unsigned char* p, size_t avail, char32_t& cp) {
  const char32_t c0 = p[0];
  if (c0 < 0x80) {
    cp = c0;
    return 1;
  }
  auto tail = [&](size_t k) { return (p[k] & 0xC0) == 0x80; };
  if (c0 < 0xC2) return 0;  // a continuation byte, or the lead of an overlong two-byte form
  if (c0 < 0xE0) {
    // The length test comes first in the condition, so a sequence cut short is refused before any
    // byte past the end is read.
    if (avail < 2 || !tail(1)) return 0;
    cp = ((c0 & 0x1F) << 6) | (p[1] & 0x3F);
    return 2;
  }
  if (c0 < 0xF0) {
    if (avail < 3 || !tail(1) || !tail(2)) return 0;
    cp = ((c0 & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    // The lead byte alone cannot rule these out: ED A0 80 has well-formed tails yet gives 0xD800,
    // a surrogate, and E0 80 80 gives 0, an overlong form.
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return 3;
  }
  if (c0 < 0xF5) {
    if (avail < 4 || !tail(1) || !tail(2) || !tail(3)) return 0;
    cp = ((c0 & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    // F4 90 80 80 gives 0x110000, one past the last code point, and F0 8F BF BF gives 0xFFFF,
    // which belongs in three bytes.
    if (cp < 0x10000 || cp > 0x10FFFF) return 0;
    return 4;
  }
  return 0;
}

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

// Zero means either empty input or an invalid start, so a caller that steps by the result must
// handle it or it will not advance.
size_t utf8_sequence_length(std::string_view b) {
  if (b.empty()) return 0;
  char32_t cp;
  return decode_sequence(bytes_of(b), b.size(), cp);
}

namespace detail {
// Needs pos < text.size(), since the decoder reads its first byte unchecked. A refused sequence
// costs one byte, not its whole length, so a loop moves on and picks up again at the next valid
// character; E6 97 at the end of a text takes two calls and gives two U+FFFD.
char32_t decode_utf8_multibyte(std::string_view text, size_t& pos) {
  char32_t cp;
  const size_t len = decode_sequence(bytes_of(text) + pos, text.size() - pos, cp);
  if (len == 0) {
    ++pos;
    return 0xFFFD;
  }
  pos += len;
  return cp;
}
}  // namespace detail

bool is_valid_utf8(std::string_view text) {
  const unsigned char* p = bytes_of(text);
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      // Runs of ASCII, eight bytes at a time.
      while (n - i >= 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        // The mask holds the top bit of each of the eight bytes, so byte order does not matter. On
        // a hit i stays at the start of the word, and the byte loop below walks to the exact
        // non-ASCII byte.
        if ((word & 0x8080808080808080ULL) != 0) break;
        i += 8;
      }
      while (i < n && p[i] < 0x80) ++i;
      continue;
    }
    char32_t cp;
    const size_t len = decode_sequence(p + i, n - i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string sanitize_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  // Only a starting size: a single bad byte becomes the three bytes of U+FFFD, so the result can
  // outgrow it.
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size();) append_utf8(out, decode_utf8(text, i));
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  // Surrogates and values past U+10FFFF have no UTF-8 form; replacing them here keeps what is
  // appended valid for every caller.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // U+00E9 for example: 0xE9 >> 6 is 3, giving C3, and the low six bits 0x29 give A9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

std::u32string to_u32(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) out += decode_utf8(text, i);
  return out;
}

std::string_view trim_start_whitespace(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    // Decoding moves a copy, so i still marks the start of the first character that is kept.
    size_t next = i;
    if (!is_white_space(decode_utf8(text, next))) break;
    i = next;
  }
  return text.substr(i);
}

std::string_view trim_end_whitespace(std::string_view text) {
  size_t end = text.size();
  while (end > 0) {
    // Step back to the start of the last character.
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    size_t p = start;
    char32_t c = decode_utf8(text, p);
    // In a space followed by a stray 0x80, the step back lands on the space, which decodes as
    // white space but ends one byte early. Without this test the stray byte would be trimmed along
    // with it.
    if (p != end) {  // the bytes before `end` are not one whole character
      break;
    }
    if (!is_white_space(c)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_whitespace(std::string_view text) { return trim_end_whitespace(trim_start_whitespace(text)); }

size_t char_count(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++n) decode_utf8(text, i);
  return n;
}

// An index past the last character gives text.size(), so the result can go straight to substr. The
// walk starts at the beginning each time, so the cost grows with the index.
size_t char_to_byte(std::string_view text, size_t index) {
  size_t i = 0;
  for (size_t n = 0; n < index && i < text.size(); ++n) decode_utf8(text, i);
  return i;
}

// An offset inside a character counts that character: offset 1 in the two bytes of "é" gives 1.
size_t byte_to_char(std::string_view text, size_t offset) {
  size_t n = 0;
  for (size_t i = 0; i < text.size() && i < offset; ++n) decode_utf8(text, i);
  return n;
}

std::string_view substr_chars(std::string_view text, size_t start, size_t count) {
  const size_t b = char_to_byte(text, start);
  const std::string_view rest = text.substr(b);
  if (count == std::string_view::npos) return rest;
  return rest.substr(0, char_to_byte(rest, count));
}

// The ellipsis comes on top of max_chars: "abc" cut at 2 gives "ab…", three characters.
std::string cut_chars(std::string_view text, size_t max_chars) {
  const size_t end = char_to_byte(text, max_chars);
  if (end == text.size()) return std::string(text);
  std::string out(text.substr(0, end));
  out += "…";
  return out;
}

bool is_direction_control(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool is_invisible_format(char32_t c) { return c == 0x200B || c == 0x2060 || c == 0xFEFF; }

std::optional<char32_t> one_line_char(char32_t c) {
  if (is_direction_control(c) || is_invisible_format(c)) return std::nullopt;
  // Must come before the control test below, which would turn these into U+FFFD. Each one gives
  // its own space, so "\r\n" becomes two.
  if (c == U'\n' || c == U'\r' || c == U'\t' || c == 0x2028 || c == 0x2029) return U' ';
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return U'\uFFFD';
  return c;
}

bool is_one_line(std::string_view text) {
  // The loop alone would not notice bad bytes: they read as U+FFFD, which one_line_char keeps
  // unchanged.
  if (!is_valid_utf8(text)) return false;
  for (char32_t c : Chars(text)) {
    // An empty optional equals no character, so a character that would be dropped fails here too.
    if (one_line_char(c) != c) return false;
  }
  return true;
}

std::string one_line(std::string_view text) {
  if (is_one_line(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (char32_t c : Chars(text)) {
    if (const auto kept = one_line_char(c)) append_utf8(out, *kept);
  }
  return out;
}

std::string one_line_text(std::string_view text, size_t max_chars) {
  // Read as far as the cut needs, however long the text (an invalid byte reads as U+FFFD).
  std::string line;
  size_t chars = 0;
  for (size_t i = 0; i < text.size();) {
    const auto kept = one_line_char(decode_utf8(text, i));
    if (!kept) continue;
    // Enough for the cut: one character past it tells that there was more.
    if (++chars > max_chars + 1) break;
    append_utf8(line, *kept);
  }
  // Trimming again after the cut keeps a blank from standing before the ellipsis. With "ab cd" and
  // a limit of 3, the loop keeps "ab c" and stops at the fifth character; the cut gives "ab ", the
  // trim "ab", and the result is "ab…".
  std::string out(trim_end_whitespace(substr_chars(trim_whitespace(line), 0, max_chars)));
  if (chars > max_chars) out += "…";
  return out;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Equal sizes also make b[i] valid in the loop. Bytes outside A to Z compare exactly, so "É" and
  // "é" differ.
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

static icu::UnicodeString to_ustring(std::string_view text) {
  // ICU lengths are 32-bit, so the text must fit in an int32_t. Invalid bytes become U+FFFD in the
  // conversion.
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}
static std::string from_ustring(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string nfkc(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* norm = icu::Normalizer2::getNFKCInstance(status);
  // If ICU cannot normalise, the text comes back unnormalised but still as valid UTF-8, as on the
  // normal path.
  if (U_FAILURE(status) || !norm) return sanitize_utf8(text);
  icu::UnicodeString out = norm->normalize(to_ustring(text), status);
  if (U_FAILURE(status)) return sanitize_utf8(text);
  return from_ustring(out);
}

std::string fold_latin_marks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    const char32_t c = decode_utf8(text, pos);
    if (c < 0x80 || !is_latin_letter(c)) {
      // Copies the source bytes, not the decoded character, so an invalid byte passes through
      // unchanged.
      out.append(text.substr(start, pos - start));
      continue;
    }
    // These letters have no canonical decomposition, so the lookup below would leave them as they
    // are. Each continue goes on to the next character of the text.
    switch (c) {
      case U'ß': out += "ss"; continue;
      case U'ẞ': out += "SS"; continue;
      case U'æ': out += "ae"; continue;
      case U'Æ': out += "AE"; continue;
      case U'œ': out += "oe"; continue;
      case U'Œ': out += "OE"; continue;
      case U'ø': out += 'o'; continue;
      case U'Ø': out += 'O'; continue;
      case U'ł': out += 'l'; continue;
      case U'Ł': out += 'L'; continue;
      case U'đ': case U'ð': out += 'd'; continue;
      case U'Đ': case U'Ð': out += 'D'; continue;
      case U'þ': out += "th"; continue;
      case U'Þ': out += "TH"; continue;
      case U'ı': out += 'i'; continue;
      default: break;
    }
    // The letter's canonical decomposition without its combining marks.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString parts;
    if (U_FAILURE(status) || !nfd || !nfd->getDecomposition(static_cast<UChar32>(c), parts)) {
      out.append(text.substr(start, pos - start));
      continue;
    }
    // Steps by whole code points, so a surrogate pair is not split. "ế" decomposes to e, U+0302
    // and U+0301, and only the e is kept.
    for (int32_t i = 0; i < parts.length();) {
      const UChar32 part = parts.char32At(i);
      i += U16_LENGTH(part);
      if (u_charType(part) != U_NON_SPACING_MARK) append_utf8(out, static_cast<char32_t>(part));
    }
  }
  return out;
}

// The length may change: "İ" becomes i plus a combining dot, three bytes for two, so offsets into
// the input do not hold in the result.
std::string to_lower(std::string_view text) {
  // The root locale: no Turkish or Lithuanian special cases, whatever the process locale is.
  icu::UnicodeString u = to_ustring(text);
  u.toLower(icu::Locale::getRoot());
  return from_ustring(u);
}

}  // namespace common
