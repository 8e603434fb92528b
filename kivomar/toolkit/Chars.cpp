#include "toolkit/Chars.h"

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
