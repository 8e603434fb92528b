/*
 * Maps the labels found in dictionary content (levels, tag categories, data attributes, CSS colour
 * values) to colours, and a frequency rank to a worded band. Most functions look the label up in a
 * constant table that is built on the first call and shared by later ones. Where the result is
 * optional, an unknown label gives none and the choice of a fallback is left to the caller. The
 * star and level chip colours are not fixed but worked out by the contrast helpers from a base
 * colour.
 */
#include "entry/Colors.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

#include "toolkit/Contrast.h"

namespace kivomar::entry {
namespace {

// The tables hold six-digit values without alpha; the result is opaque.
QColor rgb(QRgb value) { return QColor::fromRgb(0xFF000000u | value); }

// Infinity and NaN are handled first, because `std::clamp` would hand a NaN back. NaN fails `v >
// 0` and becomes 0, plus infinity becomes `max`.
double clampUnit(double v, double max) {
  if (!std::isfinite(v)) return v > 0 ? max : 0;
  return std::clamp(v, 0.0, max);
}

}  // namespace

// Keys match exactly, letter case included; whatever is not in the table, also an empty level,
// gets the grey.
QColor levelColor(const QString& level) {
  static const QHash<QString, QRgb> colours{
      {QStringLiteral("N5"), 0x3FA34D}, {QStringLiteral("A1"), 0x3FA34D}, {QStringLiteral("N4"), 0x6F9F2B},
      {QStringLiteral("A2"), 0x6F9F2B}, {QStringLiteral("N3"), 0xC08A00}, {QStringLiteral("B1"), 0xC08A00},
      {QStringLiteral("N2"), 0xDD6A28}, {QStringLiteral("B2"), 0xDD6A28}, {QStringLiteral("N1"), 0xD23F3F},
      {QStringLiteral("C1"), 0xD23F3F}, {QStringLiteral("C2"), 0x8E44AD},
  };
  return rgb(colours.value(level, 0x777777));
}

QColor ideaStarColor(const QColor& background) {
  // The contrast is measured against the magenta wash laid over the background, not against the
  // bare background.
  return withContrast(kIdeaMagenta, compositeOver(withAlpha(kIdeaMagenta, 0.16), background), kGraphicTarget);
}

// White is the text colour the fill is fitted to, so a chip using this fill needs white text.
QColor levelChipFill(const QString& level) { return fillForText(levelColor(level), Qt::white, kTextTarget); }

std::optional<QColor> tagCategoryColor(const QString& category) {
  static const QHash<QString, QRgb> colours{
      {QStringLiteral("partOfSpeech"), 0xB8A5F5}, {QStringLiteral("popular"), 0x7FD0F0},
      {QStringLiteral("frequent"), 0x8FD9A8},     {QStringLiteral("archaism"), 0xDD9999},
      {QStringLiteral("name"), 0xF0C674},         {QStringLiteral("expression"), 0xD7A5F0},
      {QStringLiteral("dictionary"), 0x9AA9FF},
  };
  const auto it = colours.find(category);
  if (it == colours.end()) return std::nullopt;
  return rgb(*it);
}

// Tries a colour name, then the # form, then the rgb form. A value starting with # that cannot be
// read ends there with none.
std::optional<QColor> parseColor(const QString& value) {
  static const QHash<QString, QRgb> names{
      {QStringLiteral("red"), 0xFF0000},     {QStringLiteral("green"), 0x008000},   {QStringLiteral("blue"), 0x0000FF},
      {QStringLiteral("gray"), 0x808080},    {QStringLiteral("grey"), 0x808080},    {QStringLiteral("brown"), 0xA52A2A},
      {QStringLiteral("purple"), 0x800080},  {QStringLiteral("orange"), 0xFFA500}, {QStringLiteral("goldenrod"), 0xDAA520},
      {QStringLiteral("white"), 0xFFFFFF},   {QStringLiteral("black"), 0x000000},   {QStringLiteral("darkred"), 0x8B0000},
      {QStringLiteral("darkgreen"), 0x006400},
  };
  // Lower-casing the value lets names match in any letter case.
  if (const auto it = names.find(value.toLower()); it != names.end()) return rgb(*it);

  if (value.startsWith(u'#')) {
    QString digits = value.mid(1);
    // Short forms double each digit: #abc is #aabbcc and #abcd is #aabbccdd.
    if (digits.size() == 3 || digits.size() == 4) {
      QString doubled;
      for (QChar c : digits) doubled += QString(2, c);
      digits = doubled;
    }
    // Only the first six digits count, so the alpha of #ff880080 is dropped and the result is an
    // opaque ff8800. Five digits are too few and give none.
    if (digits.size() >= 6) {
      bool ok = false;
      const uint number = digits.left(6).toUInt(&ok, 16);
      // `toUInt` ignores white space around a number, so its success alone does not prove six hex
      // digits.
      const bool allHex = std::all_of(digits.begin(), digits.begin() + 6, [](QChar c) { return isxdigit(c.toLatin1()) && c.unicode() < 128; });
      if (ok && allHex) return rgb(number);
    }
    return std::nullopt;
  }

  // The prefix also lets rgba values in.
  if (value.startsWith(QLatin1String("rgb"))) {
    QList<double> numbers;
    QString piece;
    // Ends the number being gathered. A piece that does not parse, such as 1.2.3, is left out,
    // which moves the later numbers one place forward.
    auto flush = [&] {
      if (piece.isEmpty()) return;
      bool ok = false;
      const double n = piece.toDouble(&ok);
      if (ok) numbers.push_back(n);
      piece.clear();
    };
    for (QChar c : value) {
      // `isDigit` also accepts the digits of other scripts, hence the ASCII test.
      if (c.isDigit() && c.unicode() < 128) {
        piece += c;
      } else if (c == u'.') {
        piece += c;
      } else {
        flush();
      }
    }
    flush();
    if (numbers.size() < 3) return std::nullopt;
    QColor colour;
    // rgba(300, 0, 0, 0.5) gives full red at half opacity: the channels are cut at 255 and scaled
    // to 0 to 1, while alpha is already in that range. Without a fourth number the colour is
    // opaque.
    colour.setRgbF(static_cast<float>(clampUnit(numbers[0], 255) / 255), static_cast<float>(clampUnit(numbers[1], 255) / 255),
                   static_cast<float>(clampUnit(numbers[2], 255) / 255),
                   static_cast<float>(numbers.size() > 3 ? clampUnit(numbers[3], 1) : 1.0));
    return colour;
  }
  return std::nullopt;
}

std::optional<ChipColors> tagChipColors(const QString& dataContent) {
  static const QHash<QString, std::pair<QRgb, QRgb>> colours{
      {QStringLiteral("part-of-speech-info"), {0x565656, 0xFFFFFF}},
      {QStringLiteral("misc-info"), {0xA52A2A, 0xFFFFFF}},
      {QStringLiteral("field-info"), {0x800080, 0xFFFFFF}},
      {QStringLiteral("dialect-info"), {0x008000, 0xFFFFFF}},
      {QStringLiteral("lang-source-wasei"), {0xFFA500, 0x000000}},
      {QStringLiteral("forms-label"), {0x565656, 0xFFFFFF}},
  };
  const auto it = colours.find(dataContent);
  if (it == colours.end()) return std::nullopt;
  return ChipColors{rgb(it->first), rgb(it->second)};
}

// The same pair as part-of-speech-info and forms-label have in the table above.
ChipColors defaultTagChipColors() { return {rgb(0x565656), rgb(0xFFFFFF)}; }

std::optional<QColor> boxBorderColor(const QString& dataContent) {
  static const QHash<QString, QRgb> colours{
      {QStringLiteral("info-gloss"), 0x008000}, {QStringLiteral("sense-note"), 0xDAA520},
      {QStringLiteral("lang-source"), 0x800080}, {QStringLiteral("xref"), 0x1A73E8},
      {QStringLiteral("antonym"), 0xA52A2A},
  };
  const auto it = colours.find(dataContent);
  if (it == colours.end()) return std::nullopt;
  return rgb(*it);
}

// No result means an unknown class, while form-valid gives a marker that has a sign but no colour
// of its own.
std::optional<FormMarker> formMarker(const QString& dataClass) {
  static const QHash<QString, FormMarker> markers{
      {QStringLiteral("form-pri"), {QStringLiteral("△"), rgb(0x3FA34D)}},
      {QStringLiteral("form-irr"), {QStringLiteral("✕"), rgb(0xDC143C)}},
      {QStringLiteral("form-out"), {QStringLiteral("古"), rgb(0x4F7CFF)}},
      {QStringLiteral("form-old"), {QStringLiteral("旧"), rgb(0x4F7CFF)}},
      {QStringLiteral("form-rare"), {QStringLiteral("▽"), rgb(0x9A6FD8)}},
      {QStringLiteral("form-valid"), {QStringLiteral("◇"), std::nullopt}},
  };
  const auto it = markers.find(dataClass);
  if (it == markers.end()) return std::nullopt;
  return *it;
}

// The limits are inclusive and tested in rising order, so 1000 is still in the first band and 1001
// in the second. A NaN fails every test and ends in the last band.
FrequencyBand frequencyBand(double best) {
  if (best <= 1000) return {QStringLiteral("極常用"), 1.0};
  if (best <= 5000) return {QStringLiteral("很常用"), 1.0};
  if (best <= 15000) return {QStringLiteral("常用"), 1.0};
  if (best <= 40000) return {QStringLiteral("不常用"), 0.75};
  return {QStringLiteral("少見"), 0.55};
}

}  // namespace kivomar::entry
