/*
 * Translates an SDL key position and modifier state into the scan code and character pair of a PC
 * keyboard buffer. Contiguous runs of SDL scancodes are looked up in tables by their distance from
 * the first key of the run, and the remaining keys are handled one by one. The modifiers then
 * decide which character, if any, goes with the scan code. No state is kept between calls, so Caps
 * Lock and Num Lock must arrive in the modifier bits.
 */
#include "host/keystrokes.h"

#include <SDL.h>

#include <iterator>

namespace {

struct KeyEntry {
  std::uint8_t scan;
  char plain, shifted;  // 0: no character
};

// Set-1 scan codes of the main block, indexed by SDL (USB HID) scancode from
// SDL_SCANCODE_A (4) to SDL_SCANCODE_SLASH (56).
constexpr KeyEntry kMainBlock[] = {
    {0x1e, 'a', 'A'}, {0x30, 'b', 'B'}, {0x2e, 'c', 'C'}, {0x20, 'd', 'D'}, {0x12, 'e', 'E'},
    {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'}, {0x17, 'i', 'I'}, {0x24, 'j', 'J'},
    {0x25, 'k', 'K'}, {0x26, 'l', 'L'}, {0x32, 'm', 'M'}, {0x31, 'n', 'N'}, {0x18, 'o', 'O'},
    {0x19, 'p', 'P'}, {0x10, 'q', 'Q'}, {0x13, 'r', 'R'}, {0x1f, 's', 'S'}, {0x14, 't', 'T'},
    {0x16, 'u', 'U'}, {0x2f, 'v', 'V'}, {0x11, 'w', 'W'}, {0x2d, 'x', 'X'}, {0x15, 'y', 'Y'},
    {0x2c, 'z', 'Z'}, {0x02, '1', '!'}, {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'},
    {0x06, '5', '%'}, {0x07, '6', '^'}, {0x08, '7', '&'}, {0x09, '8', '*'}, {0x0a, '9', '('},
    {0x0b, '0', ')'}, {0x1c, '\r', '\r'}, {0x01, 0x1b, 0x1b}, {0x0e, '\b', '\b'},
    {0x0f, '\t', 0}, {0x39, ' ', ' '}, {0x0c, '-', '_'}, {0x0d, '=', '+'}, {0x1a, '[', '{'},
    {0x1b, ']', '}'}, {0x2b, '\\', '|'}, {0x2b, '\\', '|'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
    {0x29, '`', '~'}, {0x33, ',', '<'}, {0x34, '.', '>'}, {0x35, '/', '?'},
};
// The lookup has no bounds check of its own, so the table must cover the whole range. This catches
// a missing or extra entry, but not two entries swapped.
static_assert(std::size(kMainBlock) == SDL_SCANCODE_SLASH - SDL_SCANCODE_A + 1);

// The grey navigation block, SDL_SCANCODE_INSERT (73) to SDL_SCANCODE_UP (82).
constexpr std::uint8_t kNavigation[] = {0x52, 0x47, 0x49, 0x53, 0x4f, 0x51, 0x4d, 0x4b, 0x50, 0x48};

// Keypad 1..9, 0 and the point, SDL_SCANCODE_KP_1 (89) to SDL_SCANCODE_KP_PERIOD (99).
constexpr std::uint8_t kKeypadScan[] = {0x4f, 0x50, 0x51, 0x4b, 0x4c, 0x4d, 0x47, 0x48, 0x49, 0x52, 0x53};
// Runs parallel to kKeypadScan: the same index gives the key's scan code and its Num Lock
// character.
constexpr char kKeypadChar[] = "1234567890.";

bool IsModifierOrLock(int sc) {
  return (sc >= SDL_SCANCODE_LCTRL && sc <= SDL_SCANCODE_RGUI) || sc == SDL_SCANCODE_MODE ||
         sc == SDL_SCANCODE_CAPSLOCK || sc == SDL_SCANCODE_NUMLOCKCLEAR ||
         sc == SDL_SCANCODE_SCROLLLOCK;
}

}  // namespace

// When the result is false, `out` has not been touched.
bool PcKeystrokeFor(int sc, std::uint16_t mod, PcKeystroke& out) {
  if (IsModifierOrLock(sc) || sc == SDL_SCANCODE_PRINTSCREEN || sc == SDL_SCANCODE_PAUSE) {
    return false;
  }
  const bool shift = mod & KMOD_SHIFT;
  const bool ctrl = mod & KMOD_CTRL;
  const bool alt = mod & KMOD_ALT;
  // A key that matches no branch below keeps these zeros.
  out = {0, 0};
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_SLASH) {
    const KeyEntry& k = kMainBlock[sc - SDL_SCANCODE_A];
    const bool letter = sc <= SDL_SCANCODE_Z;
    // Caps Lock inverts Shift for letters only: with both active the A key gives 'a', while Caps
    // Lock alone leaves the 1 key at '1'.
    const bool upper = letter ? shift != bool(mod & KMOD_CAPS) : shift;
    out.scanCode = k.scan;
    if (alt) {
      out.character = 0;  // Alt combinations carry the scan code alone
    } else if (ctrl) {
      // Ctrl+C gives 'c' - 'a' + 1 = 3. Other keys of the block keep their scan code but lose the
      // character.
      out.character = letter ? std::uint8_t(k.plain - 'a' + 1) : 0;
    } else {
      out.character = std::uint8_t(upper ? k.shifted : k.plain);
    }
  } else if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) {
    // F1 to F10 are consecutive in set 1, 3Bh to 44h; F11 and F12 do not continue the run.
    out.scanCode = std::uint8_t(0x3b + (sc - SDL_SCANCODE_F1));
  } else if (sc == SDL_SCANCODE_F11 || sc == SDL_SCANCODE_F12) {
    out.scanCode = sc == SDL_SCANCODE_F11 ? 0x85 : 0x86;  // the enhanced BIOS's codes
  } else if (sc >= SDL_SCANCODE_INSERT && sc <= SDL_SCANCODE_UP) {
    out = {kNavigation[sc - SDL_SCANCODE_INSERT], 0xe0};  // grey keys: E0h marks them
  } else if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_PERIOD) {
    const int i = sc - SDL_SCANCODE_KP_1;
    // Shift suspends Num Lock but does not turn it on. Keypad 7 has index 6: it gives 47h with '7'
    // when digits are on, otherwise 47h with 0.
    const bool digits = (mod & KMOD_NUM) && !shift;
    out = {kKeypadScan[i], std::uint8_t(digits && !alt && !ctrl ? kKeypadChar[i] : 0)};
  } else if (sc == SDL_SCANCODE_KP_DIVIDE) {
    // Here E0h stands in the scan code, unlike the grey navigation keys, and tells this key from
    // the main block's slash (35h).
    out = {0xe0, '/'};
  } else if (sc == SDL_SCANCODE_KP_MULTIPLY) {
    out = {0x37, '*'};
  } else if (sc == SDL_SCANCODE_KP_MINUS) {
    out = {0x4a, '-'};
  } else if (sc == SDL_SCANCODE_KP_PLUS) {
    out = {0x4e, '+'};
  } else if (sc == SDL_SCANCODE_KP_ENTER) {
    out = {0xe0, '\r'};
  } else if (sc == SDL_SCANCODE_NONUSBACKSLASH) {
    out = {0x56, std::uint8_t(shift ? '|' : '\\')};
  }
  // Any other key still reaches the buffer, as a keystroke without a code.
  return true;
}
