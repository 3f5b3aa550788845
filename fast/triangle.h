// The fast triangle's own entry, for the fast corners' rounding: the corners
// in memory as it gathers them, so that the twelve values need not pass
// through registers and the stack.
#pragma once

#include <cstdint>

// A corner's screen x and y and light-map u and v.
struct alignas(8) FastCorner {
  std::int16_t x, y, u, v;
};

// FastDrawTriangle of the three corners.
void FastDrawCorners(const FastCorner (&corners)[3], std::uint8_t colourBase);
