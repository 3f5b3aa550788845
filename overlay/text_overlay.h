// The signature and greetings list, drawn in the machine's 8x8 font.
#pragma once

#include <cstdint>

// Length-prefixed text: a length byte, then that many character codes.
struct ShortString {
  std::uint8_t length;
  char text[255];
};

void GetRomFont();
void DrawChar(std::int16_t x, std::int16_t y, std::uint8_t code);
void DrawText(std::int16_t x, std::int16_t y, const ShortString& s);
// The seven texts of the overlay, in their order.
void DrawOverlay();
