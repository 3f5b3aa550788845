// Light-mapped triangles: integer screen and light-map coordinates at each
// corner, interpolated linearly down the edges and along each row.
#pragma once

#include <cstdint>

void DrawTriangle(std::int16_t x0, std::int16_t y0, std::int16_t u0, std::int16_t v0,
                  std::int16_t x1, std::int16_t y1, std::int16_t u1, std::int16_t v1,
                  std::int16_t x2, std::int16_t y2, std::int16_t u2, std::int16_t v2, std::uint8_t colourBase);

// One row: pixels xA + 1 .. xB + 1 of row y, where xA is the smaller end.
void DrawSpan(std::int16_t x0, std::int16_t x1, std::int16_t y, std::int16_t u0, std::int16_t u1,
              std::int16_t v0, std::int16_t v1, std::uint8_t colourBase);
