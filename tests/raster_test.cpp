// The triangle rasterizer: the rows and spans it draws, its 16-bit edge
// arithmetic, and its fast twin against the plain drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "fast/caches.h"
#include "fast/division.h"
#include "fast/face_corners.h"
#include "fast/stages.h"
#include "raster/face_drawing.h"
#include "raster/triangle.h"
#include "tests/fast_twins.h"
#include "tests/raster_fixture.h"

namespace {

using Runs = std::map<int, std::pair<int, int>>;

Runs Rows(int from, int to, int x0, int x1) {
  Runs r;
  for (int y = from; y <= to; ++y) r[y] = {x0, x1};
  return r;
}

// Corners (10, 10), (20, 20), (10, 20): the left side straight down x = 10,
// the right one the diagonal; row 20 itself is never drawn.
Runs Diagonal() {
  Runs r;
  for (int y = 10; y <= 19; ++y) r[y] = {11, y + 1};
  return r;
}

Runs Join(Runs a, const Runs& b) {
  a.insert(b.begin(), b.end());
  return a;
}

TEST_F(Raster, TrianglesCoverTheDocumentedRows) {
  const struct {
    int x0, y0, x1, y1, x2, y2;
    Runs expected;
  } cases[] = {
      {-1, 50, -1, 60, -1, 70, {}},  // every x below 0: rejected
      {-1, 50, 0, 60, -1, 70, Join(Rows(50, 59, 0, 0), Rows(60, 69, 0, 1))},
      {10, 10, 20, 20, 10, 20, Diagonal()},
      {50, 50, 60, 50, 70, 50, {}},  // three equal y
      {10, 10, 0, 13, 10, 13, Runs{{10, {11, 11}}, {11, {8, 11}}, {12, {5, 11}}}},
      {0, 13, 10, 10, 10, 13, Runs{{10, {11, 11}}, {11, {7, 11}}, {12, {4, 11}}}},
  };
  for (const auto draw : {DrawTriangle, FastDrawTriangle}) {
    for (const auto& c : cases) {
      std::fill(frame.begin(), frame.end(), kBlank);
      draw(std::int16_t(c.x0), std::int16_t(c.y0), 0, 0, std::int16_t(c.x1), std::int16_t(c.y1), 0, 0,
           std::int16_t(c.x2), std::int16_t(c.y2), 0, 0, 1);
      const Runs runs = DrawnRuns();
      EXPECT_EQ(runs, c.expected) << "corners (" << c.x0 << "," << c.y0 << ") (" << c.x1 << "," << c.y1 << ") ("
                                  << c.x2 << "," << c.y2 << ")" << (draw == DrawTriangle ? " plain" : " fast");
    }
  }
}

// Edges whose change in x times their row count passes 32767: the 16-bit
// product (x1 - x0) * (y - y0) wraps, and each row's end is x0 plus the
// wrapped product divided by y1 - y0, truncated. A walk that steps the exact
// quotient would give other ends; both are computed here, and the drawing
// must follow the wrapping one.
TEST_F(Raster, EdgesWhoseProductWrapsFollowThe16BitProduct) {
  const struct {
    int x0, y0, x1, y1, x2, y2;  // corner 0 to corner 1 is the wrapping edge; the others are vertical or flat
  } cases[] = {
      {0, 1, 300, 190, 0, 190},   // 300 * 189 = 56700
      {10, 20, 250, 170, 10, 170},  // 240 * 150 = 36000
      {300, 5, 20, 195, 300, 195},  // -280 * 190, running left
  };
  for (const auto& c : cases) {
    std::fill(frame.begin(), frame.end(), kBlank);
    DrawTriangle(std::int16_t(c.x0), std::int16_t(c.y0), 0, 0, std::int16_t(c.x1), std::int16_t(c.y1), 0, 0,
                 std::int16_t(c.x2), std::int16_t(c.y2), 0, 0, 1);
    const Runs runs = DrawnRuns();
    Runs wrapping, stepping;
    for (int y = c.y0; y < c.y1; ++y) {
      const int dx = c.x1 - c.x0, dy = c.y1 - c.y0;
      const int wrapped = c.x0 + std::int16_t(dx * (y - c.y0)) / dy;
      const int exact = c.x0 + dx * (y - c.y0) / dy;
      // The span runs one pixel right of its smaller end, clipped to the row.
      const auto run = [&](int end) {
        return std::pair(std::max(std::min(end, c.x2) + 1, 0), std::min(std::max(end, c.x2) + 1, 319));
      };
      wrapping[y] = run(wrapped);
      stepping[y] = run(exact);
    }
    EXPECT_NE(wrapping, stepping) << "corner 0 at " << c.x0 << ", " << c.y0 << " does not wrap";
    EXPECT_EQ(runs, wrapping) << "corner 0 at " << c.x0 << ", " << c.y0;
  }
}

// Random triangles, small and large, on and off the frame, flat-topped and
// with corners sharing rows, and some whose products wrap.
TEST_F(Raster, FastTrianglesMatchThePlainDrawing) {
  for (int i = 0; i < 65536; ++i) map[i] = std::uint8_t(i * 7 + (i >> 8) * 3);
  std::vector<std::uint8_t> expected(frame.size(), kBlank);
  std::uint32_t seed = 12345;
  const auto next = [&](int range) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % std::uint32_t(range));
  };
  for (int n = 0; n < 20000; ++n) {
    const int size = (n % 4 == 0) ? 330 : (n % 4 == 1) ? 60 : 12;
    const int cx = next(360) - 20, cy = next(240) - 20;
    std::int16_t c[3][4];
    for (auto& corner : c) {
      corner[0] = std::int16_t(cx + next(size) - size / 2);
      corner[1] = std::int16_t(n % 7 == 0 ? cy : cy + next(size) - size / 2);
      corner[2] = std::int16_t(next(300) - 20);
      corner[3] = std::int16_t(next(300) - 20);
    }
    if (n % 5 == 0) c[1][1] = c[0][1];  // a horizontal edge
    std::fill(frame.begin(), frame.end(), kBlank);
    std::fill(expected.begin(), expected.end(), kBlank);
    FastDrawTriangle(c[0][0], c[0][1], c[0][2], c[0][3], c[1][0], c[1][1], c[1][2], c[1][3], c[2][0], c[2][1],
                     c[2][2], c[2][3], std::uint8_t(n));
    ScreenSeg = expected.data();
    DrawTriangle(c[0][0], c[0][1], c[0][2], c[0][3], c[1][0], c[1][1], c[1][2], c[1][3], c[2][0], c[2][1], c[2][2],
                 c[2][3], std::uint8_t(n));
    ScreenSeg = frame.data();
    ASSERT_EQ(frame, expected) << "triangle " << n << ": (" << c[0][0] << "," << c[0][1] << ") (" << c[1][0] << ","
                               << c[1][1] << ") (" << c[2][0] << "," << c[2][1] << ")";
  }
}

TEST_F(Raster, TrianglesNeverWriteTheTopAndBottomRows) {
  DrawTriangle(100, 0, 0, 0, 150, 100, 0, 0, 100, 199, 0, 0, 1);
  const Runs runs = DrawnRuns();
  EXPECT_EQ(runs.begin()->first, 1);
  EXPECT_EQ(runs.rbegin()->first, 198);
}

TEST_F(Raster, SpansSampleTheLightMapOnePixelRightOfTheirStart) {
  for (int i = 0; i < 65536; ++i) map[i] = std::uint8_t(i * 7 + (i >> 8) * 3);  // row and column both show
  const auto at = [&](int v, int u) { return map[(v * 256 + u) & 0xffff]; };
  const struct {
    int x0, x1, u0, u1, v0, v1;
    std::vector<std::pair<int, std::uint8_t>> pixels;  // x, expected colour
  } cases[] = {
      {50, 52, 0, 10, 100, 100, {{50, kBlank}, {51, at(100, 3)}, {52, at(100, 6)}, {53, at(100, 9)}, {54, kBlank}}},
      {50, 52, 10, 0, 100, 100, {{51, at(100, 6)}, {52, at(100, 3)}, {53, at(100, 0)}}},
      {52, 50, 0, 10, 100, 100, {{51, at(100, 6)}, {52, at(100, 3)}, {53, at(100, 0)}}},  // ends exchanged
      {60, 60, 256, 256, 5, 5, {{60, kBlank}, {61, at(6, 0)}, {62, kBlank}}},  // column 256: next row
      {70, 70, 3, 3, 256, 256, {{71, at(0, 3)}}},                            // row 256 is row 0
      {80, 80, 256, 256, 255, 255, {{81, map[0]}}},                          // the ring wraps to byte 0
      {90, 93, 0, 4, 0, -4, {{91, at(-1, 1)}, {92, at(-2, 2)}, {93, at(-3, 3)}, {94, at(-4, 4)}}},
  };
  for (const auto& c : cases) {
    std::fill(frame.begin(), frame.end(), kBlank);
    DrawSpan(std::int16_t(c.x0), std::int16_t(c.x1), 40, std::int16_t(c.u0), std::int16_t(c.u1), std::int16_t(c.v0),
             std::int16_t(c.v1), 0);
    for (auto [x, colour] : c.pixels) EXPECT_EQ(frame[40 * 320 + x], colour) << "span at " << c.x0 << ", x " << x;
  }
}

TEST_F(Raster, ColourBaseAddsModulo256) {
  map[100 * 256 + 5] = 200;
  DrawSpan(10, 10, 20, 5, 5, 100, 100, 63);
  EXPECT_EQ(frame[20 * 320 + 11], 7);
}

TEST(Division, ReciprocalQuotientsEqualTruncatingDivision) {
  // Every 16-bit dividend against every divisor the reciprocal table serves,
  // both signs, and a few beyond it.
  for (int d = 1; d <= 1100; ++d) {
    for (int n = -32768; n <= 32767; ++n) {
      ASSERT_EQ(DivideTruncating(n, d), n / d) << n << " / " << d;
      ASSERT_EQ(DivideTruncating(n, -d), n / -d) << n << " / " << -d;
    }
  }
}

TEST(Division, FloatQuotientsEqualTruncatingDivision) {
  // Every 16-bit dividend four at a time, then 2^15, against every span's
  // length and more, and divisors up to the bound.
  std::vector<int> divisors;
  for (int d = 1; d <= 1100; ++d) divisors.push_back(d);
  for (int d : {2047, 2048, 4095, 9999, 32767, 32768, 65536, 1 << 23, (1 << 24) - 1}) divisors.push_back(d);
  for (int d : divisors) {
    for (int n = -32768; n <= 32768; n += 4) {
      const Int32Lanes dividends = n < 32768 ? Int32Lanes{n, n + 1, n + 2, n + 3} : Int32Lanes{32768, -32768, 1, -1};
      const Int32Lanes quotients = DivideByFloat(dividends, Int32Lanes{d, d, d, d});
      for (int i = 0; i < 4; ++i) ASSERT_EQ(quotients[i], dividends[i] / d) << dividends[i] << " / " << d;
    }
  }
}

}  // namespace
