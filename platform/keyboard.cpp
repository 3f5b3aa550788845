/*
 * Holds keystrokes in an array that fills from the front and is emptied only as a whole.
 */
#include "platform/keyboard.h"

#include "platform/host.h"

namespace {

constexpr int kCapacity = 15;
std::uint16_t buffer[kCapacity];
int count = 0;

}  // namespace

bool KeyWaiting() {
  // Polled before the count is read, so a key pushed during the poll counts.
  if (Host* host = CurrentHost()) host->KeyPoll();
  return count > 0;
}

void KeyboardPush(std::uint8_t scanCode, std::uint8_t character) {
  if (count < kCapacity) buffer[count++] = std::uint16_t(scanCode << 8 | character);
}

int KeyboardCount() { return count; }
void KeyboardClear() { count = 0; }
