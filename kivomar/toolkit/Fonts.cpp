/*
 * Builds fonts from an ordered family list, a size and a weight; the public makers differ only in
 * the list they pass to `make`, which sizes the font through `setSize`.
 */
#include "toolkit/Fonts.h"

#include <QApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace kivomar::fonts {
namespace {

QFont make(const QStringList& families, qreal size, QFont::Weight weight) {
  QFont font;
  font.setFamilies(families);
  font.setWeight(weight);
  font.setStyleStrategy(QFont::PreferAntialias);
  font.setHintingPreference(QFont::PreferNoHinting);
  setSize(font, size);
  return font;
}

// The order matters: Japanese and Chinese share Han code points, so the first family holding a
// character decides its regional shape.
const QStringList& japaneseFamilies() {
  static const QStringList f{kJapaneseFamily, kChineseFamily, kEmojiFamily};
  return f;
}
const QStringList& chineseFamilies() {
  static const QStringList f{kChineseFamily, kJapaneseFamily, kEmojiFamily};
  return f;
}
const QStringList& monospaceFamilies() {
  static const QStringList f{kMonospaceFamily, QStringLiteral("DejaVu Sans Mono"), kChineseFamily, kEmojiFamily};
  return f;
}

}  // namespace

// Rounds to the nearest pixel, so 12.5 gives 13; 0.4 rounds to 0 and is raised to 1, since Qt
// rejects pixel sizes of zero or less.
void setSize(QFont& font, qreal size) { font.setPixelSize(std::max(1, static_cast<int>(std::lround(size)))); }

// Substitutions apply only where the named family is not installed.
void installApplicationFonts() {
  // Families named by the original design resolve to ours wherever a name slips through.
  QFont::insertSubstitutions(QStringLiteral("Hiragino Sans"), japaneseFamilies());
  QFont::insertSubstitutions(QStringLiteral("PingFang TC"), chineseFamilies());
  QApplication::setFont(system(13));
}

QFont japanese(qreal size, QFont::Weight weight) { return make(japaneseFamilies(), size, weight); }
QFont chinese(qreal size, QFont::Weight weight) { return make(chineseFamilies(), size, weight); }
QFont system(qreal size, QFont::Weight weight) { return make(chineseFamilies(), size, weight); }
QFont monospace(qreal size, QFont::Weight weight) { return make(monospaceFamilies(), size, weight); }

}  // namespace kivomar::fonts
