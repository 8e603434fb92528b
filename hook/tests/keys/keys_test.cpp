/*
 * Checks how key texts become modifier sets and key codes, how codes turn back into names, and how
 * they map to X11 keycodes. Tables of texts drive the parsers, while loops over ranges of numbers
 * drive the name and keycode lookups, so a change made to only one direction shows up as a failed
 * round trip. Parsing, being a trigger and being a hot key are separate questions: "Ctrl+Alt" is a
 * trigger but no hot key, and "J" parses yet is neither.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "hook/keys.h"

namespace hook {
namespace {

// keys and trigger are kept apart because a text can parse without being usable: "Shift+J" has
// keys but trigger is false. When keys is empty, name is not compared.
struct ParseCase {
  std::string text;
  std::optional<KeyCombo> keys;  // nothing: the text does not parse
  bool trigger;                  // a usable lookup trigger
  std::string name;              // canonical trigger name (when it parses)
};

TEST(KeyTexts, ParseValidityAndCanonicalNames) {
  // Modifier order in the text does not matter, as "alt + ctrl + j" is named Ctrl+Alt+J. The long
  // F rows separate leading zeros from size: many zeros before a 5 still mean F5, code 116, while
  // a huge number must be refused and not wrap round into a valid key.
  const ParseCase cases[] = {
      {"shift", KeyCombo{kModShift, 0}, true, "Shift"},
      {" Shift ", KeyCombo{kModShift, 0}, true, "Shift"},
      {"SHIFT", KeyCombo{kModShift, 0}, true, "Shift"},
      {"\u3000Shift\t", KeyCombo{kModShift, 0}, true, "Shift"},
      {"Shift+Shift", KeyCombo{kModShift, 0}, true, "Shift"},
      {"Ctrl+Alt+j", KeyCombo{kModCtrl | kModAlt, 74}, true, "Ctrl+Alt+J"},
      {"alt + ctrl + j", KeyCombo{kModCtrl | kModAlt, 74}, true, "Ctrl+Alt+J"},
      {"J+Control", KeyCombo{kModCtrl, 74}, true, "Ctrl+J"},
      {"Ctrl+Alt", KeyCombo{kModCtrl | kModAlt, 0}, true, "Ctrl+Alt"},
      {"Ctrl", KeyCombo{kModCtrl, 0}, true, "Ctrl"},
      {"Meta+K", KeyCombo{kModWin, 75}, true, "Win+K"},
      {"Win+K", KeyCombo{kModWin, 75}, true, "Win+K"},
      {"win+ctrl+space", KeyCombo{kModCtrl | kModWin, 32}, true, "Ctrl+Win+Space"},
      {"F5", KeyCombo{0, 116}, true, "F5"},
      {"f05", KeyCombo{0, 116}, true, "F5"},
      {"F24", KeyCombo{0, 135}, true, "F24"},
      {"Shift+F5", KeyCombo{kModShift, 116}, true, "Shift+F5"},
      {"Pause", KeyCombo{0, 19}, true, "Pause"},
      {"scrolllock", KeyCombo{0, 145}, true, "ScrollLock"},
      {"Insert", KeyCombo{0, 45}, true, "Insert"},
      {"Alt+num5", KeyCombo{kModAlt, 101}, true, "Alt+Num5"},
      {"Ctrl+`", KeyCombo{kModCtrl, 192}, true, "Ctrl+`"},
      {"Ctrl+\\", KeyCombo{kModCtrl, 220}, true, "Ctrl+\\"},
      {"Alt+'", KeyCombo{kModAlt, 222}, true, "Alt+'"},
      {"Ctrl+F", KeyCombo{kModCtrl, 70}, true, "Ctrl+F"},
      {"Ctrl+pagedown", KeyCombo{kModCtrl, 34}, true, "Ctrl+PageDown"},
      // Parse, but are no triggers.
      {"Shift+J", KeyCombo{kModShift, 74}, false, "Shift+J"},
      {"J", KeyCombo{0, 74}, false, "J"},
      {"Delete", KeyCombo{0, 46}, false, "Delete"},
      {"Win", KeyCombo{kModWin, 0}, false, "Win"},
      {"Ctrl+Win", KeyCombo{kModCtrl | kModWin, 0}, false, "Ctrl+Win"},
      // Do not parse.
      {"control+option+J", std::nullopt, false, ""},
      {"cmd+J", std::nullopt, false, ""},
      {"opt", std::nullopt, false, ""},
      {"Ctrl+A+B", std::nullopt, false, ""},
      {"Ctrl+", std::nullopt, false, ""},
      {"+J", std::nullopt, false, ""},
      {"Ctrl++J", std::nullopt, false, ""},
      {"", std::nullopt, false, ""},
      {"F0", std::nullopt, false, ""},
      {"F25", std::nullopt, false, ""},
      {"Fx", std::nullopt, false, ""},
      {"F000000000000000000005", KeyCombo{0, 116}, true, "F5"},
      {"F100000000000000000000", std::nullopt, false, ""},
      {"Return", std::nullopt, false, ""},
      {"Ctrl+Esc", std::nullopt, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text: \"" + c.text + "\"");
    EXPECT_EQ(parse_keys(c.text), c.keys);
    auto trigger = Trigger::parse(c.text);
    EXPECT_EQ(trigger.has_value(), c.trigger);
    if (c.keys) {
      // Built from the expected parts and not from trigger, so the naming is also checked for
      // texts that are no triggers, such as "Delete".
      EXPECT_EQ((Trigger{c.keys->mods, c.keys->key}.name()), c.name);
    }
    if (trigger) {
      // The canonical name parses back to the same trigger.
      EXPECT_EQ(Trigger::parse(trigger->name()), trigger);
    }
  }
}

TEST(KeyTexts, EveryNamedKeyRoundTrips) {
  // Counted so that a key gained or lost fails the test even if its own round trip works: 26 + 10
  // + 24 + 10 + 12 + 10 + 2 = 94.
  int named = 0;
  for (uint32_t vk = 0; vk < 512; ++vk) {
    std::string name = vk_name(vk);
    if (name.empty()) continue;
    ++named;
    EXPECT_EQ(key_code(name), vk) << name;
    std::string lower = name;
    // std::tolower is undefined for negative values other than EOF, which a plain char may hold,
    // hence the cast to unsigned char first.
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(key_code(lower), vk) << lower;
  }
  // 26 letters, 10 digits, 24 function keys, 10 keypad digits, 11 punctuation keys and Space,
  // the 10 navigation keys, Pause and ScrollLock.
  EXPECT_EQ(named, 94);
  EXPECT_EQ(vk_name(0), "");
  EXPECT_EQ(vk_name(13), "");  // Return has no name
}

TEST(KeyTables, X11KeycodesMapBothWaysWithoutDuplicates) {
  std::set<uint32_t> vks;
  // X11 keycodes end at 255, so the loop also tries numbers that no key can have.
  for (uint32_t keycode = 0; keycode < 300; ++keycode) {
    uint32_t vk = vk_of_x11_keycode(keycode);
    if (vk == 0) {
      EXPECT_FALSE(x11_key_name(keycode).has_value()) << keycode;
      continue;
    }
    // insert() reports false when the vk is already in the set. Two keycodes sharing a vk would
    // break the way back, since x11_keycode_of() can return only one of them.
    EXPECT_TRUE(vks.insert(vk).second) << "two keycodes give vk " << vk;
    EXPECT_EQ(x11_keycode_of(vk), keycode);
    EXPECT_EQ(x11_key_name(keycode), vk_name(vk));
  }
  // Every named key has a physical key.
  EXPECT_EQ(vks.size(), 94u);
  // The opposite direction: a vk has a keycode exactly when it has a name. It starts at 1 because
  // 0 stands for no key and is checked at the end.
  for (uint32_t vk = 1; vk < 512; ++vk) {
    EXPECT_EQ(x11_keycode_of(vk).has_value(), !vk_name(vk).empty()) << vk;
  }
  // Spot checks against the standard evdev keymap (evdev code + 8).
  const std::pair<uint32_t, std::string> known[] = {
      {38, "A"}, {44, "J"}, {52, "Z"}, {10, "1"}, {19, "0"}, {65, "Space"}, {67, "F1"}, {96, "F12"},
      {191, "F13"}, {202, "F24"}, {118, "Insert"}, {119, "Delete"}, {127, "Pause"}, {78, "ScrollLock"},
      {90, "Num0"}, {79, "Num7"}, {49, "`"}, {51, "\\"}, {61, "/"}, {110, "Home"}, {117, "PageDown"}};
  // The loops above only show that the tables agree with each other, so a shift applied to both
  // would pass. These pairs tie them to real keys: A is evdev code 30, and 30 + 8 = 38.
  for (const auto& [keycode, name] : known) EXPECT_EQ(x11_key_name(keycode), name) << keycode;
  // Return, Escape, Tab, the modifier keys and codes past the table have no name.
  for (uint32_t keycode : {36u, 9u, 23u, 50u, 37u, 64u, 133u, 66u, 255u, 1000u}) {
    EXPECT_EQ(vk_of_x11_keycode(keycode), 0u) << keycode;
    EXPECT_FALSE(x11_key_name(keycode).has_value()) << keycode;
  }
  EXPECT_FALSE(x11_keycode_of(0).has_value());
}

TEST(KeyTables, HotkeyValidity) {
  struct Case {
    std::string text;
    std::optional<Hotkey> hotkey;
  };
  // The second number is an X11 keycode and not a vk, so J is 44 here and 74 in the parse table.
  // Modifiers alone are refused because there is no key to put there.
  const Case cases[] = {
      {"Alt+Space", Hotkey{kModAlt, 65}},
      {"Shift+F5", Hotkey{kModShift, 71}},
      {"Win+K", Hotkey{kModWin, 45}},
      {"Ctrl+Alt+J", Hotkey{kModCtrl | kModAlt, 44}},
      {"Insert", Hotkey{0, 118}},
      {"F24", Hotkey{0, 202}},
      // Every key of the table has an X11 key, so Pause and ScrollLock work as hot keys here.
      {"Pause", Hotkey{0, 127}},
      {"ScrollLock", Hotkey{0, 78}},
      {"Shift+J", std::nullopt},
      {"J", std::nullopt},
      {"Shift", std::nullopt},
      {"Ctrl+Alt", std::nullopt},
      {"", std::nullopt},
      {"cmd+K", std::nullopt},
      {" Shift+J ", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text: \"" + c.text + "\"");
    auto got = parse_hotkey(c.text);
    if (c.hotkey) {
      // ASSERT leaves the test at this point, so the next line does not dereference an empty
      // result.
      ASSERT_TRUE(got.has_value()) << got.error();
      EXPECT_EQ(*got, *c.hotkey);
    } else {
      ASSERT_FALSE(got.has_value());
      // The message quotes the text as it was given, so the blanks around " Shift+J " must still
      // be there.
      EXPECT_EQ(got.error(), "「" + c.text + "」不能當快捷鍵:要搭配 Ctrl、Alt 或 Super,或單獨一個 F 鍵。");
    }
  }
}

TEST(KeyTables, TriggerPacksIntoOneWord) {
  // Covers modifiers with a key, a trigger whose key is 0, and the full modifier set with F24
  // (135), so that overlapping fields would show.
  for (auto t : {Trigger{kModCtrl | kModAlt, 74}, Trigger{kModShift, 0}, Trigger{kAllMods, 135}}) {
    EXPECT_EQ(Trigger::unpack(t.pack()), t);
  }
}

}  // namespace
}  // namespace hook
