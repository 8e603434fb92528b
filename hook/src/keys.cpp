/*
 * Translates key texts into modifier bits, virtual-key codes and X11 keycodes, and back.
 * `parse_keys` tries each part of a text first as a modifier word and then as a key name;
 * `Trigger::parse` and `parse_hotkey` build on it and share the rule for which keys may stand
 * without a strong modifier. Two constant tables hold the data, one by key name and one by
 * keycode, and the virtual-key code is what joins them.
 */
#include "hook/keys.h"

#include <array>

#include <fmt/format.h>

#include "common/text.h"

namespace hook {
namespace {

// One row pairs a canonical spelling with its code. Parsing ignores case, but `vk_name` returns
// the spelling exactly as it stands here, so changing one changes the canonical trigger text.
struct NamedKey {
  std::string_view name;
  uint32_t vk;
};

// Keys with a name of their own (letters, digits and F keys are computed).
constexpr std::array<NamedKey, 34> kNamedKeys{{
    {"Space", 32},      {"PageUp", 33}, {"PageDown", 34}, {"End", 35},    {"Home", 36},  {"Left", 37},
    {"Up", 38},         {"Right", 39},  {"Down", 40},     {"Insert", 45}, {"Delete", 46}, {"Pause", 19},
    {"ScrollLock", 145}, {"Num0", 96},  {"Num1", 97},     {"Num2", 98},   {"Num3", 99},  {"Num4", 100},
    {"Num5", 101},      {"Num6", 102},  {"Num7", 103},    {"Num8", 104},  {"Num9", 105}, {";", 186},
    {"=", 187},         {",", 188},     {"-", 189},       {".", 190},     {"/", 191},    {"`", 192},
    {"[", 219},         {"\\", 220},    {"]", 221},       {"'", 222},
}};

// One row ties a physical position to a code. Letters follow the US layout, whatever layout the
// server uses: keycode 24 is 'Q' even where that key types something else.
struct KeycodeKey {
  uint32_t keycode;  // X11 keycode: evdev code + 8
  uint32_t vk;
};

// Every key that has a name, by its physical position (the evdev code plus 8).
constexpr KeycodeKey kKeycodes[] = {
    // Letters.
    {24, 'Q'}, {25, 'W'}, {26, 'E'}, {27, 'R'}, {28, 'T'}, {29, 'Y'}, {30, 'U'}, {31, 'I'}, {32, 'O'}, {33, 'P'},
    {38, 'A'}, {39, 'S'}, {40, 'D'}, {41, 'F'}, {42, 'G'}, {43, 'H'}, {44, 'J'}, {45, 'K'}, {46, 'L'},
    {52, 'Z'}, {53, 'X'}, {54, 'C'}, {55, 'V'}, {56, 'B'}, {57, 'N'}, {58, 'M'},
    // Digits of the main block.
    {10, '1'}, {11, '2'}, {12, '3'}, {13, '4'}, {14, '5'}, {15, '6'}, {16, '7'}, {17, '8'}, {18, '9'}, {19, '0'},
    // Punctuation and space.
    {20, 189}, {21, 187}, {34, 219}, {35, 221}, {47, 186}, {48, 222}, {49, 192}, {51, 220}, {59, 188}, {60, 190},
    {61, 191}, {65, 32},
    // Keypad digits.
    {90, 96}, {87, 97}, {88, 98}, {89, 99}, {83, 100}, {84, 101}, {85, 102}, {79, 103}, {80, 104}, {81, 105},
    // Function keys F1 to F24.
    {67, 112}, {68, 113}, {69, 114}, {70, 115}, {71, 116}, {72, 117}, {73, 118}, {74, 119}, {75, 120}, {76, 121},
    {95, 122}, {96, 123}, {191, 124}, {192, 125}, {193, 126}, {194, 127}, {195, 128}, {196, 129}, {197, 130},
    {198, 131}, {199, 132}, {200, 133}, {201, 134}, {202, 135},
    // Navigation and the lock keys.
    {110, 36}, {111, 38}, {112, 33}, {113, 37}, {114, 39}, {115, 35}, {116, 40}, {117, 34}, {118, 45}, {119, 46},
    {127, 19}, {78, 145},
};

// Touches only the bytes A to Z and does not depend on the locale, so bytes of UTF-8 text pass
// through unchanged.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ascii_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

std::optional<uint32_t> modifier_bit(std::string_view word) {
  if (equals_ascii_ci(word, "ctrl") || equals_ascii_ci(word, "control")) return kModCtrl;
  if (equals_ascii_ci(word, "alt")) return kModAlt;
  if (equals_ascii_ci(word, "shift")) return kModShift;
  if (equals_ascii_ci(word, "win") || equals_ascii_ci(word, "meta")) return kModWin;
  return std::nullopt;
}

// Keys that may serve as a trigger or hot key without Ctrl, Alt or Win.
bool is_standalone_key(uint32_t vk) { return (vk >= 112 && vk <= 135) || vk == 19 || vk == 145 || vk == 45; }

// Shift does not count: Shift with a letter is ordinary typing, and a trigger or hot key on it
// would take capitals away from the user.
bool has_strong_modifier(uint32_t mods) { return (mods & (kModCtrl | kModAlt | kModWin)) != 0; }

}  // namespace

std::optional<uint32_t> key_code(std::string_view name) {
  // The table goes first, so one-character names such as ";" are settled before the branch below,
  // which knows only digits and letters.
  for (const auto& k : kNamedKeys) {
    if (equals_ascii_ci(name, k.name)) return k.vk;
  }
  if (name.size() == 1) {
    char c = name[0];
    if (c >= '0' && c <= '9') return static_cast<uint32_t>(c);
    if (c >= 'A' && c <= 'Z') return static_cast<uint32_t>(c);
    // Small letters give the capital's code: "j" and "J" are both 74.
    if (c >= 'a' && c <= 'z') return static_cast<uint32_t>(c - 'a' + 'A');
    return std::nullopt;
  }
  // Needs at least two characters, so a lone "F" has already been taken as the letter, code 70.
  if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
    std::string_view digits = name.substr(1);
    uint32_t n = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + static_cast<uint32_t>(c - '0');
      if (n > 24) return std::nullopt;  // also stops long digit runs from overflowing
    }
    // F1 is 112, hence the offset: "F13" gives n = 13 and code 124. "F0" fails this test and is
    // refused.
    if (n >= 1) return 111 + n;
  }
  return std::nullopt;
}

// The inverse of `key_code`: F keys are computed as vk - 111, so 115 gives "F4", and digits and
// letters are their own character codes.
std::string vk_name(uint32_t vk) {
  for (const auto& k : kNamedKeys) {
    if (k.vk == vk) return std::string(k.name);
  }
  if (vk >= 112 && vk <= 135) return fmt::format("F{}", vk - 111);
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return std::string(1, static_cast<char>(vk));
  return {};
}

// Walks the parts from left to right. "Ctrl+Alt+J" sets bits 1 and 2 and then key 74, giving mods
// 3. Order does not matter and a repeated modifier changes nothing, because the bits are ORed.
std::optional<KeyCombo> parse_keys(std::string_view text) {
  KeyCombo out;
  bool have_key = false;
  size_t start = 0;
  while (true) {
    size_t plus = text.find('+', start);
    std::string_view part =
        common::trim_whitespace(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (auto bit = modifier_bit(part)) {
      out.mods |= *bit;
    } else {
      if (have_key) return std::nullopt;
      // An empty part matches no name, so "", "Ctrl+" and "Ctrl++J" all end here with nothing.
      auto code = key_code(part);
      if (!code) return std::nullopt;
      out.key = *code;
      have_key = true;
    }
    if (plus == std::string_view::npos) break;
    // At most text.size(), which `substr` still accepts; a trailing "+" therefore yields one last
    // empty part instead of an exception.
    start = plus + 1;
  }
  return out;
}

std::optional<Trigger> Trigger::parse(std::string_view text) {
  auto keys = parse_keys(text);
  if (!keys) return std::nullopt;
  // With a key, "F4" and "Ctrl+J" pass while "J" and "Shift+J" do not. Without one, "Ctrl+Shift"
  // passes, but any set containing Win is refused.
  bool ok = keys->key != 0 ? (is_standalone_key(keys->key) || has_strong_modifier(keys->mods))
                           : (keys->mods != 0 && (keys->mods & kModWin) == 0);
  if (!ok) return std::nullopt;
  return Trigger{keys->mods, keys->key};
}

// The order is fixed, so "shift+ctrl+j" comes back as "Ctrl+Shift+J", and parsing that text gives
// an equal trigger.
std::string Trigger::name() const {
  std::string out;
  auto add = [&](std::string_view part) {
    if (!out.empty()) out += '+';
    out += part;
  };
  if (mods & kModCtrl) add("Ctrl");
  if (mods & kModAlt) add("Alt");
  if (mods & kModShift) add("Shift");
  if (mods & kModWin) add("Win");
  if (key != 0) add(vk_name(key));
  return out;
}

uint32_t vk_of_x11_keycode(uint32_t keycode) {
  for (const auto& k : kKeycodes) {
    if (k.keycode == keycode) return k.vk;
  }
  // No row of the table has code 0, so 0 can only mean that the keycode was not found.
  return 0;
}

std::optional<std::string> x11_key_name(uint32_t keycode) {
  uint32_t vk = vk_of_x11_keycode(keycode);
  if (vk == 0) return std::nullopt;
  return vk_name(vk);
}

std::optional<uint32_t> x11_keycode_of(uint32_t vk) {
  if (vk == 0) return std::nullopt;
  std::optional<uint32_t> best;
  for (const auto& k : kKeycodes) {
    // Takes the lowest keycode if several rows share a code, so the result does not depend on the
    // order of the table.
    if (k.vk == vk && (!best || k.keycode < *best)) best = k.keycode;
  }
  return best;
}

std::expected<Hotkey, std::string> parse_hotkey(std::string_view text) {
  auto refuse = [&] {
    return std::unexpected(fmt::format("「{}」不能當快捷鍵:要搭配 Ctrl、Alt 或 Super,或單獨一個 F 鍵。", text));
  };
  auto keys = parse_keys(text);
  // Modifier-only texts such as "Shift" parse well but have key 0. They can be triggers, yet not
  // hot keys, which need a keycode to grab.
  if (!keys || keys->key == 0) return refuse();
  if (!is_standalone_key(keys->key) && !has_strong_modifier(keys->mods)) return refuse();
  auto keycode = x11_keycode_of(keys->key);
  if (!keycode) return refuse();
  // "Ctrl+Alt+J" ends as mods 3 and keycode 44.
  return Hotkey{keys->mods, *keycode};
}

}  // namespace hook
