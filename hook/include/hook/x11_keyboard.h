// What a passive key grab on X11 needs to know of the server's keyboard: the first key symbol of
// every keycode, and which of the modifier bits Mod1..Mod5 carry Alt, Super and Num Lock (servers
// differ). Read from the server's keyboard and modifier mappings, and read again after a mapping
// change. Shared by the input hook's trigger grab and the front end's global hot keys.
//
// `read` makes two round trips on the given connection; call it on the thread that uses that
// connection. The rest is pure.
#pragma once

#include <array>
#include <cstdint>

struct xcb_connection_t;

namespace hook {

// Key symbols of the modifier keys (X11 keysymdef.h).
namespace keysym {
inline constexpr uint32_t kShiftL = 0xffe1, kShiftR = 0xffe2, kControlL = 0xffe3, kControlR = 0xffe4;
inline constexpr uint32_t kMetaL = 0xffe7, kMetaR = 0xffe8, kAltL = 0xffe9, kAltR = 0xffea;
inline constexpr uint32_t kSuperL = 0xffeb, kSuperR = 0xffec, kHyperL = 0xffed, kHyperR = 0xffee;
inline constexpr uint32_t kNumLock = 0xff7f;
}  // namespace keysym

struct X11Keyboard {
  std::array<uint32_t, 256> first_keysym{};  // by keycode; 0 where the server maps nothing
  // The usual assignment (Mod1, Mod4, Mod2) until the server says otherwise.
  uint16_t alt_mask = 1u << 3;
  uint16_t win_mask = 1u << 6;
  uint16_t num_lock_mask = 1u << 4;

  static X11Keyboard read(xcb_connection_t* c);

  // The X modifier mask of a modifier set of the key texts (kModCtrl, kModAlt, kModShift, kModWin).
  uint16_t mask_of(uint32_t mods) const;
  // The lock states a grab must cover so that its key works whatever Caps Lock and Num Lock are:
  // none, Caps Lock, Num Lock, both.
  std::array<uint16_t, 4> lock_variants() const;
};

}  // namespace hook
