// Display mode, colour registers, and the 32-bit block fill and copy.
#pragma once

#include <cstdint>

void SetGraphicsMode();  // 320 x 200, 256 colours
void SetTextMode();      // 80 x 25 colour text
// One index write to port 3C8h, then red, green and blue to port 3C9h.
void SetPaletteEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
// Move size div 4 units of 32 bits in ascending order; the size mod 4
// trailing bytes are left alone.
void CopyBuffer(const void* source, void* destination, std::uint16_t size);
void FillBuffer(void* destination, std::uint16_t size, std::uint8_t value);
