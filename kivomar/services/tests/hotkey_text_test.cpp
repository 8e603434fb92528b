// Labels of key texts: long, compact, keycaps, spelled out; key texts from modifier flags.
#include <gtest/gtest.h>

#include "services/HotkeyText.h"
#include "testing/QtPrinters.h"

namespace kivomar {
namespace {

TEST(HotkeyText, Labels) {
  struct Case {
    QString keys, description, shortcut, fullName;
    QStringList keycaps;
  } cases[] = {
      {"Ctrl+Alt+J", "Ctrl + Alt + J", "Ctrl+Alt+J", "Control + Alt + J", {"Ctrl", "Alt", "J"}},
      {"Win+Shift+K", "Super + Shift + K", "Super+Shift+K", "Super + Shift + K", {"Super", "Shift", "K"}},
      {"F4", "F4", "F4", "F4", {"F4"}},
      // Modifiers only: the compact label is the long one.
      {"Shift", "Shift", "Shift", "Shift", {"Shift"}},
      {"Ctrl+Alt", "Ctrl + Alt", "Ctrl + Alt", "Control + Alt", {"Ctrl", "Alt"}},
      {"", "", "", "", {}},
      // Empty pieces are dropped; names match exactly, so other spellings stay as written.
      {"+Ctrl++J+", "Ctrl + J", "Ctrl+J", "Control + J", {"Ctrl", "J"}},
      {"ctrl+Meta+Space", "ctrl + Meta + Space", "ctrl+Meta+Space", "ctrl + Meta + Space", {"ctrl", "Meta", "Space"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.toStdString());
    EXPECT_EQ(hotkeyDescription(c.keys), c.description);
    EXPECT_EQ(shortcutLabel(c.keys), c.shortcut);
    EXPECT_EQ(hotkeyFullName(c.keys), c.fullName);
    EXPECT_EQ(hotkeyKeycaps(c.keys), c.keycaps);
  }
}

TEST(HotkeyText, KeycapItemsPutPlusBetweenKeycaps) {
  const QList<KeycapItem> items = keycapItems("Ctrl+Alt+J");
  const QList<KeycapItem> expected{Keycap{"Ctrl"}, QString("+"), Keycap{"Alt"}, QString("+"), Keycap{"J"}};
  EXPECT_EQ(items, expected);
  EXPECT_EQ(keycapItems("Shift"), QList<KeycapItem>{Keycap{"Shift"}});
  EXPECT_TRUE(keycapItems("").isEmpty());
}

TEST(HotkeyText, ModifierNamesInFixedOrder) {
  EXPECT_EQ(modifierNames(Qt::MetaModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier),
            (QStringList{"Ctrl", "Alt", "Shift", "Win"}));
  EXPECT_EQ(modifierNames(Qt::ShiftModifier | Qt::KeypadModifier), QStringList{"Shift"});
  EXPECT_TRUE(modifierNames(Qt::NoModifier).isEmpty());
}

}  // namespace
}  // namespace kivomar
