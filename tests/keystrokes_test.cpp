// The keystrokes a key press leaves in the keyboard buffer.
#include <SDL.h>
#include <gtest/gtest.h>

#include "host/keystrokes.h"

namespace {

// Passes SDL scancodes with modifier states to PcKeystrokeFor and checks both its return value and
// the scan code and character it fills in. The table pins down how modifiers combine: Shift and
// Caps Lock each give 'A' but cancel out together, Ctrl+C gives 3, and keypad 7 gives a digit only
// with Num Lock. The second test covers keys that must produce no keystroke.
TEST(PcKeystroke, KeysGiveTheirScanCodeAndCharacter) {
  const struct {
    SDL_Scancode key;
    Uint16 mod;
    int scan, character;
  } cases[] = {
      {SDL_SCANCODE_A, KMOD_NONE, 0x1e, 'a'},
      {SDL_SCANCODE_A, KMOD_LSHIFT, 0x1e, 'A'},
      {SDL_SCANCODE_A, KMOD_CAPS, 0x1e, 'A'},
      {SDL_SCANCODE_A, KMOD_CAPS | KMOD_RSHIFT, 0x1e, 'a'},
      {SDL_SCANCODE_C, KMOD_LCTRL, 0x2e, 3},
      {SDL_SCANCODE_X, KMOD_LALT, 0x2d, 0},
      {SDL_SCANCODE_1, KMOD_LSHIFT, 0x02, '!'},
      {SDL_SCANCODE_SPACE, KMOD_NONE, 0x39, ' '},
      {SDL_SCANCODE_ESCAPE, KMOD_NONE, 0x01, 0x1b},
      {SDL_SCANCODE_RETURN, KMOD_NONE, 0x1c, '\r'},
      {SDL_SCANCODE_SLASH, KMOD_NONE, 0x35, '/'},
      {SDL_SCANCODE_F1, KMOD_NONE, 0x3b, 0},
      {SDL_SCANCODE_F10, KMOD_NONE, 0x44, 0},
      {SDL_SCANCODE_F12, KMOD_NONE, 0x86, 0},
      {SDL_SCANCODE_UP, KMOD_NONE, 0x48, 0xe0},
      {SDL_SCANCODE_KP_7, KMOD_NUM, 0x47, '7'},
      {SDL_SCANCODE_KP_7, KMOD_NONE, 0x47, 0},
      {SDL_SCANCODE_KP_ENTER, KMOD_NONE, 0xe0, '\r'},
      {SDL_SCANCODE_VOLUMEUP, KMOD_NONE, 0, 0},  // no PC key: still a keystroke
  };
  for (const auto& c : cases) {
    // Starts from values no row expects as a pair, so a row of zeros passes only if the function
    // really wrote them.
    PcKeystroke stroke{0xff, 0xff};
    ASSERT_TRUE(PcKeystrokeFor(c.key, c.mod, stroke)) << SDL_GetScancodeName(c.key);
    EXPECT_EQ(stroke.scanCode, c.scan) << SDL_GetScancodeName(c.key);
    EXPECT_EQ(stroke.character, c.character) << SDL_GetScancodeName(c.key) << " mod " << c.mod;
  }
}

TEST(PcKeystroke, ModifiersAndLocksAloneLeaveNothing) {
  for (const SDL_Scancode key :
       {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL, SDL_SCANCODE_LALT,
        SDL_SCANCODE_RALT, SDL_SCANCODE_LGUI, SDL_SCANCODE_RGUI, SDL_SCANCODE_MODE, SDL_SCANCODE_CAPSLOCK,
        SDL_SCANCODE_NUMLOCKCLEAR, SDL_SCANCODE_SCROLLLOCK, SDL_SCANCODE_PRINTSCREEN, SDL_SCANCODE_PAUSE}) {
    PcKeystroke stroke{};
    // Only the return value counts here; what is left in stroke is not checked.
    EXPECT_FALSE(PcKeystrokeFor(key, KMOD_NONE, stroke)) << SDL_GetScancodeName(key);
  }
}

}  // namespace
