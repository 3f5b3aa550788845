// The BIOS keyboard buffer and the run-time's key poll.
#pragma once

#include <cstdint>

// True while a keystroke waits in the buffer; the keystroke stays there. This
// is the point where the host regains control once per frame.
bool KeyWaiting();

// A keystroke as the keyboard interrupt records it: scan code and character.
// The buffer holds 15 keystrokes; further ones are lost, as on a PC.
void KeyboardPush(std::uint8_t scanCode, std::uint8_t character);
int KeyboardCount();
void KeyboardClear();
