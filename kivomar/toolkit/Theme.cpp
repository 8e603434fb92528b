#include "toolkit/Theme.h"

namespace kivomar {
namespace {

struct Palette {
  const char* name;
  const char16_t* label;
  QRgb bg, bg2, fg, fgDim, accent, border, chip, freq, freqFg;
  bool dark;
};

// The last row is the fallback for every other name. Secondary text (`fgDim`) reads 4.5:1 on
// `bg`, `bg2` and `chip`, `accent` 4.5:1 on `bg` and `bg2`, and `freqFg` on `freq`, with the margin
// of 0.2 (Contrast.h), in every theme.
constexpr Palette kPalettes[] = {
    {"light", u"淺色", 0xFFFFFF, 0xF3F4F8, 0x1C1E26, 0x606574, 0x4F46E5, 0xD8DAE3, 0xE8E9F2, 0xE2F3E8, 0x217749, false},
    {"sepia", u"護眼", 0xF6EFE0, 0xECE2CD, 0x3B3024, 0x675847, 0x974D1C, 0xD6C8AD, 0xE3D6BC, 0xDFE3C0, 0x4F5F1E, false},
    {"ocean", u"深海", 0x0F2233, 0x16304A, 0xE2EEF7, 0x95AFC2, 0x4FB6E8, 0x2A4A66, 0x203F5C, 0x164A4A, 0x7FDCD0, true},
    {"forest", u"森林", 0x17231C, 0x203128, 0xE6EFE8, 0x9DB3A4, 0x6FCF8E, 0x35493C, 0x2B4034, 0x3D4A22, 0xC9DC8A, true},
    {"sakura", u"櫻花", 0xFDF3F5, 0xF8E4E9, 0x3A2329, 0x775861, 0xB73064, 0xECCFD7, 0xF4DAE1, 0xE5EEDD, 0x3F6B33, false},
    {"dark", u"深色", 0x1E1F26, 0x262833, 0xE8E9EE, 0x9FA5B2, 0x8087FF, 0x3A3D4D, 0x343747, 0x2E4D3A, 0x8FD9A8, true},
};

QColor opaque(QRgb rgb) { return QColor::fromRgb(0xFF000000u | rgb); }

Theme fromPalette(const Palette& p) {
  return Theme{opaque(p.bg),     opaque(p.bg2),    opaque(p.fg),   opaque(p.fgDim),  opaque(p.accent),
               opaque(p.border), opaque(p.chip),   opaque(p.freq), opaque(p.freqFg), p.dark};
}

}  // namespace

Theme themeNamed(const QString& name) {
  for (const Palette& p : kPalettes) {
    if (name == QLatin1String(p.name)) return fromPalette(p);
  }
  return fromPalette(kPalettes[std::size(kPalettes) - 1]);
}

const QList<ThemeChoice>& themeChoices() {
  static const QList<ThemeChoice> choices = [] {
    QList<ThemeChoice> out;
    for (const Palette& p : kPalettes) out.push_back({QString::fromLatin1(p.name), QString::fromUtf16(p.label)});
    return out;
  }();
  return choices;
}

}  // namespace kivomar
