// The machine's 8x8 character font: 256 glyphs of 8 bytes, glyph c at byte
// 8 * c, one byte per pixel row from the top, bit 7 the leftmost pixel.
#pragma once

#include <cstdint>

extern const std::uint8_t kFont8x8[256 * 8];
