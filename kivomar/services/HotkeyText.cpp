#include "services/HotkeyText.h"

#include <array>

namespace kivomar {
namespace {

// Linux keyboards and desktops name the modifiers with words, not symbols, so one label serves the
// long forms, the compact forms and the keycaps alike.
struct ModifierWords {
  const char* name;      // the piece of a key text
  const char* label;     // how labels and keycaps show it
  const char* fullName;  // spelled out
};

constexpr std::array<ModifierWords, 4> kModifiers{{
    {"Ctrl", "Ctrl", "Control"},
    {"Alt", "Alt", "Alt"},
    {"Shift", "Shift", "Shift"},
    {"Win", "Super", "Super"},
}};

const ModifierWords* modifierOf(const QString& piece) {
  for (const auto& m : kModifiers) {
    if (piece == QLatin1String(m.name)) return &m;
  }
  return nullptr;
}

QStringList pieces(const QString& keys) { return keys.split(QLatin1Char('+'), Qt::SkipEmptyParts); }

bool onlyModifiers(const QStringList& parts) {
  for (const QString& p : parts) {
    if (!modifierOf(p)) return false;
  }
  return true;
}

// Each piece through one column of the modifier table; other pieces unchanged.
template <typename Column>
QStringList mapped(const QStringList& parts, Column column) {
  QStringList out;
  out.reserve(parts.size());
  for (const QString& p : parts) {
    const ModifierWords* m = modifierOf(p);
    out.push_back(m ? QString::fromUtf8(column(*m)) : p);
  }
  return out;
}

QStringList labels(const QStringList& parts) {
  return mapped(parts, [](const ModifierWords& m) { return m.label; });
}

}  // namespace

QString hotkeyDescription(const QString& keys) { return labels(pieces(keys)).join(QStringLiteral(" + ")); }

QString shortcutLabel(const QString& keys) {
  const QStringList parts = pieces(keys);
  if (onlyModifiers(parts)) return hotkeyDescription(keys);
  return labels(parts).join(QLatin1Char('+'));
}

QStringList hotkeyKeycaps(const QString& keys) { return labels(pieces(keys)); }

QString hotkeyFullName(const QString& keys) {
  return mapped(pieces(keys), [](const ModifierWords& m) { return m.fullName; }).join(QStringLiteral(" + "));
}

QList<KeycapItem> keycapItems(const QString& keys) {
  QList<KeycapItem> out;
  for (const QString& label : hotkeyKeycaps(keys)) {
    if (!out.isEmpty()) out.push_back(QStringLiteral("+"));
    out.push_back(Keycap{label});
  }
  return out;
}

QStringList modifierNames(Qt::KeyboardModifiers flags) {
  QStringList out;
  if (flags & Qt::ControlModifier) out << QStringLiteral("Ctrl");
  if (flags & Qt::AltModifier) out << QStringLiteral("Alt");
  if (flags & Qt::ShiftModifier) out << QStringLiteral("Shift");
  if (flags & Qt::MetaModifier) out << QStringLiteral("Win");
  return out;
}

}  // namespace kivomar
