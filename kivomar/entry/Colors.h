// Fixed colours of rendered entries, so that a level or a tag looks the same in the popup, the
// history and the word map: level chips (JLPT and CEFR), dictionary-tag categories, the colour
// syntax of structured-content glossaries (`parseColor`), the colour tables of their data-content
// classes, form markers and frequency bands. Pure functions (no widget), any thread.
#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace kivomar::entry {

// Colours that are not theme colours.
inline const QColor kSentenceBlue = QColor(59, 130, 246);
inline const QColor kFunctionAmber = QColor(180, 83, 9);
inline const QColor kIdeaMagenta = QColor(217, 70, 168);

// The colour of a JLPT (N5 … N1) or CEFR (A1 … C2) level chip; grey #777777 for any other text.
// Compared exactly: "n5" is not a level.
QColor levelColor(const QString& level);

// The fill of a level chip or badge with white text: the level's colour, deepened (same hue) where
// white would not read 4.5:1 on it with the margin of Contrast.h. Every level chip and badge (the
// popup, the history list, the rings, the word map and its legend) is filled with it.
QColor levelChipFill(const QString& level);

// The star of a word-map chip ("✦", on kIdeaMagenta at 0.16 over `background`): the magenta moved
// until it stands 3:1 from that fill, with the margin of Contrast.h.
QColor ideaStarColor(const QColor& background);

// The colour of a dictionary tag by its category ("partOfSpeech", "popular", …), or none.
std::optional<QColor> tagCategoryColor(const QString& category);

// A CSS colour of a glossary: a named colour (case-insensitive), #rgb, #rgba, #rrggbb, #rrggbbaa
// (the alpha digits are ignored: such colours are opaque) or rgb()/rgba(); none for anything else.
// Components outside their range are clamped (0 … 255, alpha 0 … 1).
std::optional<QColor> parseColor(const QString& value);

// Fill and text colour of a structured-content tag chip.
struct ChipColors {
  QColor fill;
  QColor text;
  bool operator==(const ChipColors&) const = default;
};
// The chip colours of a data-content class ("part-of-speech-info", "misc-info", …), or none.
std::optional<ChipColors> tagChipColors(const QString& dataContent);
// The colours of a tag chip whose class has none of its own.
ChipColors defaultTagChipColors();

// The left-border colour of an "extra-box" of a data-content class, or none (the theme's text colour).
std::optional<QColor> boxBorderColor(const QString& dataContent);

// The glyph of a form-marker cell of a forms table and its colour (none: the theme's text colour).
struct FormMarker {
  QString glyph;
  std::optional<QColor> color;
};
std::optional<FormMarker> formMarker(const QString& dataClass);

// The band of a frequency chip for the best (smallest positive) rank of a word.
struct FrequencyBand {
  QString label;
  qreal alpha = 1;
  bool operator==(const FrequencyBand&) const = default;
};
FrequencyBand frequencyBand(double best);

}  // namespace kivomar::entry
