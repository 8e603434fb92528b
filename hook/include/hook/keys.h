// Key texts, key names and key numberings of the lookup trigger and the global hot keys.
//
// The user writes a trigger or a hot key as modifier words and at most one key name joined by "+"
// ("Shift", "Ctrl+Alt+J", "F4"). Keys are identified by virtual-key codes (the Windows numbering:
// letters are their capital ASCII codes, F1 is 112, ...); 0 means "no key". Under them lie the X11
// keycodes of the physical keys (evdev code + 8), mapped both ways by one table, which the input
// hook, the key grabs and the key recorder all use.
//
// Modifier sets are bit sets: Ctrl 1, Alt 2, Shift 4, Win 8 (Win is the Super key).
//
// Every function here is pure and may be called from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace hook {

inline constexpr uint32_t kModCtrl = 1;
inline constexpr uint32_t kModAlt = 2;
inline constexpr uint32_t kModShift = 4;
inline constexpr uint32_t kModWin = 8;
inline constexpr uint32_t kAllMods = kModCtrl | kModAlt | kModShift | kModWin;

// A modifier set and a virtual-key code as parsed from a key text; key is 0 when the text names
// only modifiers.
struct KeyCombo {
  uint32_t mods = 0;
  uint32_t key = 0;
  friend bool operator==(const KeyCombo&, const KeyCombo&) = default;
};

// The lookup trigger: a modifier set and a virtual-key code (0 for a modifier-only trigger).
struct Trigger {
  uint32_t mods = 0;
  uint32_t key = 0;

  // The trigger a key text describes, when the text is a usable trigger: a key that is F1 to F24,
  // Pause, ScrollLock or Insert, or any key with Ctrl, Alt or Win held; or no key and a non-empty
  // modifier set without Win.
  static std::optional<Trigger> parse(std::string_view text);
  // The canonical text: modifiers in the order Ctrl, Alt, Shift, Win, then the key's name.
  std::string name() const;

  bool modifier_only() const { return key == 0; }
  // One 32-bit word (key in the low 16 bits, modifiers in the high 16), so the trigger can be
  // replaced with a single atomic store.
  uint32_t pack() const { return (mods << 16) | (key & 0xFFFF); }
  static Trigger unpack(uint32_t word) { return Trigger{word >> 16, word & 0xFFFF}; }

  friend bool operator==(const Trigger&, const Trigger&) = default;
};

// The modifier-only trigger Shift, used when the stored trigger text does not parse.
inline constexpr Trigger kDefaultTrigger{kModShift, 0};

// Parses a key text: parts split at "+", trimmed of white space; each part is a modifier word
// ("ctrl", "control", "alt", "shift", "win", "meta", any ASCII case) or a key name; at most one
// key. Nothing when a part is empty, unknown or a second key.
std::optional<KeyCombo> parse_keys(std::string_view text);
// The virtual-key code of one key name (already trimmed), matched without regard to ASCII case.
std::optional<uint32_t> key_code(std::string_view name);
// The canonical name of a virtual-key code; the empty text for a code without a name.
std::string vk_name(uint32_t vk);

// The virtual-key code of an X11 keycode; 0 when the key has no name (Return, Escape, the
// modifier keys, ...).
uint32_t vk_of_x11_keycode(uint32_t keycode);
// The name of the key with this X11 keycode; nothing when it has none.
std::optional<std::string> x11_key_name(uint32_t keycode);
// The X11 keycode of a virtual-key code; nothing when no key of the table has that code.
std::optional<uint32_t> x11_keycode_of(uint32_t vk);

// A global hot key: its modifier set and the X11 keycode of its key.
struct Hotkey {
  uint32_t mods = 0;
  uint32_t keycode = 0;
  friend bool operator==(const Hotkey&, const Hotkey&) = default;
};
// Checks a hot-key text: it needs a key, and the key must be F1 to F24, Pause, Insert or
// ScrollLock or come with Ctrl, Alt or Win. Every failure gives the one user-facing message,
// which quotes the text exactly as given.
std::expected<Hotkey, std::string> parse_hotkey(std::string_view text);

}  // namespace hook
