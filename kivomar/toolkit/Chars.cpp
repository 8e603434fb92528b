#include "toolkit/Chars.h"

#include <algorithm>
#include <optional>

namespace kivomar {

qsizetype utf16Index(const QString& text, qsizetype scalar) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  for (qsizetype s = 0; s < scalar && i < n; ++s) {
    i += (text.at(i).isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
  }
  return i;
}

qsizetype scalarIndex(const QString& text, qsizetype index) {
  qsizetype s = 0;
  const qsizetype n = std::min(index, text.size());
  for (qsizetype i = 0; i < n; ++s) {
    i += (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
  }
  return s;
}

qsizetype scalarCount(const QString& text) { return scalarIndex(text, text.size()); }

QString scalarPrefix(const QString& text, qsizetype count) {
  if (count <= 0) return {};
  return text.left(utf16Index(text, count));
}

QString scalarMid(const QString& text, qsizetype start, qsizetype count) {
  const qsizetype from = utf16Index(text, std::max<qsizetype>(0, start));
  if (count < 0) return text.mid(from);
  const qsizetype to = utf16Index(text, std::max<qsizetype>(0, start) + count);
  return text.mid(from, to - from);
}

QString cutWithEllipsis(const QString& text, qsizetype limit) {
  // A text of more than twice `limit` UTF-16 units has more than `limit` characters: no count needed.
  if (text.size() <= limit || (text.size() <= 2 * limit && scalarCount(text) <= limit)) return text;
  return scalarPrefix(text, std::max<qsizetype>(0, limit - 1)) + QStringLiteral("…");
}

bool isDirectionControl(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

namespace {

// What a control or direction character becomes: none (left out), itself, a space or U+FFFD.
std::optional<QChar> shownAs(char16_t c, TextLines lines) {
  if (isDirectionControl(c)) return std::nullopt;
  // The line and paragraph separators (U+2028, U+2029) break a line as a line feed does.
  const bool breaking = c == u'\n' || c == u'\t' || c == u'\r' || c == u'\u2028' || c == u'\u2029';
  if (lines == TextLines::Many && breaking) return c == u'\r' ? std::nullopt : std::optional<QChar>(QChar(c));
  if (breaking) return QChar(u' ');
  return QChar(QChar::ReplacementCharacter);
}

bool needsShowing(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029 || isDirectionControl(c);
}

}  // namespace

QString visibleText(const QString& text, TextLines lines) {
  // Every such character lies in the Basic Multilingual Plane: UTF-16 units are tested one by one.
  qsizetype first = 0;
  while (first < text.size() && !needsShowing(text.at(first).unicode())) ++first;
  if (first == text.size()) return text;
  QString out = text.left(first);
  out.reserve(text.size());
  for (qsizetype i = first; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    if (!needsShowing(c)) {
      out += QChar(c);
    } else if (const auto shown = shownAs(c, lines)) {
      out += *shown;
    }
  }
  return out;
}

bool isJapaneseScalar(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0x3005 && c <= 0x3007);
}

// Every Japanese scalar lies in the Basic Multilingual Plane, so UTF-16 units can be tested one by
// one (a surrogate is never one of them).
bool containsJapanese(const QString& text) {
  for (QChar c : text) {
    if (isJapaneseScalar(c.unicode())) return true;
  }
  return false;
}

}  // namespace kivomar
