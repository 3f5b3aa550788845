// The translation of today's keys into the keystrokes a PC's keyboard
// buffer records.
#pragma once

#include <cstdint>

// A keystroke as the BIOS keyboard buffer holds it.
struct PcKeystroke {
  std::uint8_t scanCode;
  std::uint8_t character;
};

// The keystroke for a key, named by its position (SDL scancode), with the
// modifier state: set-1 scan code and character (US layout). False for keys
// the keyboard buffer never sees: modifiers alone, the lock keys, Print Screen
// and Pause.
bool PcKeystrokeFor(int sdlScancode, std::uint16_t sdlKeymod, PcKeystroke& out);
