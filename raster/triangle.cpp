#include "raster/triangle.h"

#include "scene/scene_state.h"

namespace {

constexpr int kFirstRow = 1;  // rows 0 and 199 are never written
constexpr int kLastRow = 198;

// Where each side of the triangle crosses a row: end 1 for edges running down
// the screen, end 0 for edges running up and for horizontal edges. Rows that
// are drawn always have both ends written by the same triangle first.
std::int16_t EdgeX[200][2];
std::int16_t EdgeU[200][2];
std::int16_t EdgeV[200][2];

// The value at row r on the edge from the start corner (row sy, value from)
// to the end corner (row ey, value to): the 16-bit product truncated towards
// zero by the division, so it rounds towards the start's value (the same edge
// walked the other way may differ by one).
std::int16_t EdgeValue(std::int16_t from, std::int16_t to, int r, std::int16_t sy, std::int16_t ey) {
  const auto product = std::int16_t((to - from) * (r - sy));
  return std::int16_t(from + product / (ey - sy));
}

void WalkEdge(std::int16_t sx, std::int16_t sy, std::int16_t su, std::int16_t sv, std::int16_t ex, std::int16_t ey,
              std::int16_t eu, std::int16_t ev) {
  if (sy == ey) {  // a horizontal edge enters its start at end 0
    if (sy >= kFirstRow && sy <= kLastRow) {
      EdgeX[sy][0] = sx;
      EdgeU[sy][0] = su;
      EdgeV[sy][0] = sv;
    }
    return;
  }
  const int end = sy < ey ? 1 : 0;
  const int step = sy < ey ? 1 : -1;
  for (int r = sy;; r += step) {
    if (r >= kFirstRow && r <= kLastRow) {
      EdgeX[r][end] = EdgeValue(sx, ex, r, sy, ey);
      EdgeU[r][end] = EdgeValue(su, eu, r, sy, ey);
      EdgeV[r][end] = EdgeValue(sv, ev, r, sy, ey);
    }
    if (r == ey) break;
  }
}

}  // namespace

void DrawSpan(std::int16_t x0, std::int16_t x1, std::int16_t y, std::int16_t u0, std::int16_t u1,
              std::int16_t v0, std::int16_t v1, std::uint8_t colourBase) {
  if (x0 > x1) {  // equal ends are not exchanged
    const std::int16_t x = x0, u = u0, v = v0;
    x0 = x1;
    u0 = u1;
    v0 = v1;
    x1 = x;
    u1 = u;
    v1 = v;
  }
  const auto n = std::int16_t(x1 - x0 + 1);
  // Steps with 7 fractional bits; the scaled differences are 16-bit values.
  const auto du = std::int16_t(std::int16_t((u1 - u0) * 128) / n);
  const auto dv = std::int16_t(std::int16_t((v1 - v0) * 128) / n);
  for (int k = n; k >= 1; --k) {
    // 16-bit products; the shifts keep the sign, rounding towards minus infinity.
    const auto column = std::int16_t(u0 + (std::int16_t(k * du) >> 7));
    const auto row = std::int16_t(v0 + (std::int16_t(k * dv) >> 7));
    // The light map is one ring of 65536 bytes.
    const auto index = std::uint16_t(row * 256 + column);
    // Deliberate: the span is drawn one pixel right of its left end. Columns
    // outside the frame are skipped, so that no triangle writes beyond its row.
    const int x = x0 + k;
    if (x < 0 || x > 319) continue;
    ScreenSeg[y * 320 + x] = std::uint8_t(MapSeg[index] + colourBase);
  }
}

void DrawTriangle(std::int16_t x0, std::int16_t y0, std::int16_t u0, std::int16_t v0,
                  std::int16_t x1, std::int16_t y1, std::int16_t u1, std::int16_t v1,
                  std::int16_t x2, std::int16_t y2, std::int16_t u2, std::int16_t v2, std::uint8_t colourBase) {
  // Trivial rejection only; there is no other clipping.
  if ((x0 < 0 && x1 < 0 && x2 < 0) || (x0 > 319 && x1 > 319 && x2 > 319)) return;
  if ((y0 < 0 && y1 < 0 && y2 < 0) || (y0 > 199 && y1 > 199 && y2 > 199)) return;
  std::int16_t ymin = y0, ymax = y0;
  if (y1 < ymin) ymin = y1;
  if (y2 < ymin) ymin = y2;
  if (y1 > ymax) ymax = y1;
  if (y2 > ymax) ymax = y2;
  WalkEdge(x0, y0, u0, v0, x1, y1, u1, v1);
  WalkEdge(x1, y1, u1, v1, x2, y2, u2, v2);
  WalkEdge(x2, y2, u2, v2, x0, y0, u0, v0);
  // The row of ymax itself is never drawn.
  for (int y = ymin; y < ymax; ++y) {
    if (y < kFirstRow || y > kLastRow) continue;
    DrawSpan(EdgeX[y][0], EdgeX[y][1], std::int16_t(y), EdgeU[y][0], EdgeU[y][1], EdgeV[y][0], EdgeV[y][1],
             colourBase);
  }
}
