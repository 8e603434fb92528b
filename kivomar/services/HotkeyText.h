// What a key text ("Ctrl+Alt+J", "F4", "Shift") looks like to the user: long and compact labels,
// keycap labels and spelled-out names, and the key text of a set of modifier flags.
//
// A key text is modifier names ("Ctrl", "Alt", "Shift", "Win") and at most one key name of the
// engine joined by "+"; its pieces are its parts split at "+", empty parts dropped. Modifier names
// match exactly (case matters); any other piece is shown as it stands. "Win" is the Super key.
//
// The labels use the words Linux desktops print on keys and in shortcut lists ("Ctrl", "Alt",
// "Shift", "Super"), so a compact label joins its pieces with "+" ("Ctrl+Alt+J") where symbols
// would run together.
//
// Pure functions; any thread.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <Qt>
#include <variant>

namespace kivomar {

// "Ctrl + Alt + J": every piece in its long form, joined with " + ".
QString hotkeyDescription(const QString& keys);
// "Ctrl+Alt+J", "F4"; a text of modifiers only (or none) gets its long label ("Shift", "Ctrl + Alt").
QString shortcutLabel(const QString& keys);
// One label per keycap: "Ctrl", "Alt", "J".
QStringList hotkeyKeycaps(const QString& keys);
// "Control + Alt + J": modifiers spelled out.
QString hotkeyFullName(const QString& keys);

// One keycap of a keycap row.
struct Keycap {
  QString key;
  bool operator==(const Keycap&) const = default;
};
// A keycap row: keycaps and the plain texts between them.
using KeycapItem = std::variant<QString, Keycap>;
// The keycaps of `keys` with the text "+" before every one but the first.
QList<KeycapItem> keycapItems(const QString& keys);

// The modifier names of a set of flags, in the order Ctrl, Alt, Shift, Win (Qt's Meta modifier is
// the Super key). Other flags are ignored.
QStringList modifierNames(Qt::KeyboardModifiers flags);

}  // namespace kivomar
