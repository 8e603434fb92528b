/*
 * Reads the X server's keycode and modifier tables and turns hook modifier sets into X11 modifier
 * masks. read() fills first_keysym first, because the modifier table lists bare keycodes and their
 * meaning is looked up there. The masks it finds are what mask_of() and lock_variants() work from.
 */
#include "hook/x11_keyboard.h"

#include <cstdlib>

#include <xcb/xcb.h>

#include "hook/keys.h"

namespace hook {

X11Keyboard X11Keyboard::read(xcb_connection_t* c) {
  X11Keyboard kb;
  const xcb_setup_t* setup = xcb_get_setup(c);
  const uint8_t min = setup->min_keycode, max = setup->max_keycode;
  if (auto* map = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, min, max - min + 1), nullptr)) {
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    const int per = map->keysyms_per_keycode;
    const int count = xcb_get_keyboard_mapping_keysyms_length(map);
    for (int kc = min; per > 0 && kc <= max; ++kc) {
      const int index = (kc - min) * per;
      if (index >= count) break;
      kb.first_keysym[kc] = syms[index];
    }
    std::free(map);
  }
  if (auto* mm = xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr)) {
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mm);
    const int per = mm->keycodes_per_modifier;
    // Rows 0 to 2 are Shift, Lock and Control, which have fixed masks. Which of Mod1 to Mod5
    // carries Alt, Super or Num Lock depends on the server, so those rows are searched; row 3
    // gives 1 << 3 = 8, the Mod1 bit.
    for (int row = 3; row < 8; ++row) {  // Mod1 .. Mod5
      const auto mask = static_cast<uint16_t>(1u << row);
      for (int i = 0; i < per; ++i) {
        const uint32_t sym = kb.first_keysym[codes[row * per + i]];
        if (sym == keysym::kAltL || sym == keysym::kAltR) kb.alt_mask = mask;
        if (sym == keysym::kSuperL || sym == keysym::kSuperR) kb.win_mask = mask;
        if (sym == keysym::kNumLock) kb.num_lock_mask = mask;
      }
    }
    std::free(mm);
  }
  return kb;
}

uint16_t X11Keyboard::mask_of(uint32_t mods) const {
  uint16_t mask = 0;
  if (mods & kModCtrl) mask |= XCB_MOD_MASK_CONTROL;
  if (mods & kModAlt) mask |= alt_mask;
  if (mods & kModShift) mask |= XCB_MOD_MASK_SHIFT;
  if (mods & kModWin) mask |= win_mask;
  return mask;
}

// With Num Lock on Mod2 (16) this gives 0, 2, 16 and 18; with num_lock_mask 0 the values repeat as
// 0, 2, 0, 2.
std::array<uint16_t, 4> X11Keyboard::lock_variants() const {
  return {0, XCB_MOD_MASK_LOCK, num_lock_mask, static_cast<uint16_t>(XCB_MOD_MASK_LOCK | num_lock_mask)};
}

}  // namespace hook
