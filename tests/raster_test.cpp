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
#include "tests/demo_fixture.h"
#include "tests/fast_twins.h"

namespace {

class Raster : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    ScreenBuffer = ScreenSeg = frame.data();
    LightMap = MapSeg = map.data();
  }
  // Drawn pixels per row as (first x, last x); every row drawn must be one run.
  std::map<int, std::pair<int, int>> DrawnRuns() const {
    std::map<int, std::pair<int, int>> runs;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        if (frame[y * 320 + x] == kBlank) continue;
        auto [it, fresh] = runs.try_emplace(y, x, x);
        if (!fresh) {
          EXPECT_EQ(it->second.second, x - 1) << "gap in row " << y;
          it->second.second = x;
        }
      }
    }
    return runs;
  }
  static constexpr std::uint8_t kBlank = 0xee;
  std::vector<std::uint8_t> frame = std::vector<std::uint8_t>(64000, kBlank);
  std::vector<std::uint8_t> map = std::vector<std::uint8_t>(65536, 0);
};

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

// How a face is drawn: by DrawFace as written, or by the fast draw loop,
// rounding from the Real6 values or from the doubles the fast transform and
// vertex normals hand over.
enum Drawing { kPlain, kFastFromReal6, kFastHandedOver };
constexpr Drawing kDrawings[] = {kPlain, kFastFromReal6, kFastHandedOver};

// Face 0 (corners 0, 1, 9) as a right triangle with one normal at every corner,
// so every pixel shows the light-map byte at that normal's (row, column). It
// is the only visible face, in slot 5.
class FaceDrawing : public Raster {
 protected:
  void PlaceFace(int face, Extended normalX, Extended normalY, std::uint8_t visible = 1) {
    const Face& f = ModelFaces[face];
    const Extended corners[3][2] = {{20.4L, 20}, {60, 20}, {20.4L, 60}};
    for (int c = 0; c < 3; ++c) {
      ViewVertices[f.corner[c]] = Vec3{ToReal6(corners[c][0]), ToReal6(corners[c][1]), ToReal6(0)};
      VertexNormals[f.corner[c]] = Vec3{ToReal6(normalX), ToReal6(normalY), ToReal6(0)};
    }
    DrawOrder[5] = std::uint8_t(face);
    FaceVisible[face] = visible;
  }
  static void Draw(Drawing drawing) {
    LoopIndex = 5;
    if (drawing == kPlain) return DrawFace();
    drawing == kFastHandedOver ? HandOver() : TakeBack();
    FastDrawFaces();
  }
  // CornerDoubles as the transform and the vertex normals leave them for the
  // values in place.
  static void HandOver() {
    for (int v = 0; v < kVertexCount; ++v) {
      CornerDoubles.screenX[v] = Real6ToDouble(ViewVertices[v].x);
      CornerDoubles.screenY[v] = Real6ToDouble(ViewVertices[v].y);
      CornerDoubles.normal[v][0] = Real6ToDouble(VertexNormals[v].x);
      CornerDoubles.normal[v][1] = Real6ToDouble(VertexNormals[v].y);
    }
    std::memcpy(CornerDoubles.screenFrom, ViewVertices, sizeof ViewVertices);
    std::memcpy(CornerDoubles.normalFrom, VertexNormals, sizeof VertexNormals);
  }
  // The copies then differ from the values in place in one byte.
  static void TakeBack() { CornerDoubles.normalFrom[0].x.bytes[0] = std::uint8_t(VertexNormals[0].x.bytes[0] ^ 1); }
};

TEST_F(FaceDrawing, NormalsBecomeLightMapRowAndColumn) {
  if (!FastDoublesApply()) GTEST_SKIP() << kNoFastDoubles;
  const struct {
    Extended normalX, normalY;
    int row, column;
  } cases[] = {
      {0, 0, 128, 128},          {1, 0, 256, 128},  // 256 wraps into row 0
      {-1, 0.5L, 0, 192},        {0x1p-8L, -0x1p-8L, 129, 128},  // 128.5 and 127.5: halves away from zero
      {0.25L, -1, 160, 0},
  };
  for (const Drawing drawing : kDrawings) {
    for (const auto& c : cases) {
      std::fill(frame.begin(), frame.end(), kBlank);
      std::fill(map.begin(), map.end(), 0);
      map[(c.row * 256 + c.column) & 0xffff] = 40;
      PlaceFace(1, c.normalX, c.normalY, 1);  // odd face: colour base 0
      Draw(drawing);
      EXPECT_EQ(frame[30 * 320 + 30], 40) << double(c.normalX) << ", " << double(c.normalY) << ", " << drawing;
    }
  }
}

// The doubles count while ViewVertices and VertexNormals equal their copies,
// and only then.
TEST_F(FaceDrawing, HandedOverDoublesCountOnlyWhileTheValuesEqualTheirCopies) {
  if (!FastDoublesApply()) GTEST_SKIP() << kNoFastDoubles;
  map[128 * 256 + 128] = 40;
  PlaceFace(1, 0, 0, 1);
  HandOver();
  for (int c = 0; c < 3; ++c) CornerDoubles.screenX[ModelFaces[1].corner[c]] += 100;
  FastDrawFaces();
  EXPECT_EQ(frame[30 * 320 + 130], 40);
  EXPECT_EQ(frame[30 * 320 + 30], kBlank);

  std::fill(frame.begin(), frame.end(), kBlank);
  VertexNormals[ModelFaces[1].corner[0]].z = ToReal6(1);  // any change to either
  FastDrawFaces();
  EXPECT_EQ(frame[30 * 320 + 30], 40);
  EXPECT_EQ(frame[30 * 320 + 130], kBlank);
}

// Rounded from the doubles against the plain rounding, drawn: screen
// coordinates next to halves (both signs) and wrapping 16 bits, normals next
// to the light map's halves, outside -1..1 and tiny, at every corner.
TEST_F(FaceDrawing, RoundingFromTheDoublesDrawsAsThePlainRounding) {
  if (!FastDoublesApply()) GTEST_SKIP() << kNoFastDoubles;
  for (int i = 0; i < 65536; ++i) map[i] = std::uint8_t(i * 7 ^ i >> 8);
  std::mt19937 random(41);
  const auto pick = [&](int n) { return int(random() % unsigned(n)); };
  // A value k + 0.5 moved by up to 3 of its last places.
  const auto nearHalf = [&](Extended half) {
    return Real6FromBits(Real6Bits(ToReal6(half)) + std::uint64_t(std::int64_t(pick(7) - 3) << 8));
  };
  const auto screen = [&](int low, int high) {
    if (pick(8) == 0) return ToReal6(Extended(pick(2) ? 65536 : -65536) + low + pick(high - low));  // wraps
    return nearHalf(Extended(low + pick(high - low)) + 0.5L);
  };
  const auto normal = [&] {
    switch (pick(6)) {
      case 0: return ToReal6(Extended(int(random())) / 0x1p30L);  // up to +-2
      case 1: return ToReal6(Extended(pick(2) ? 1 : -1) * 0x1p-90L);
      default: return nearHalf((Extended(pick(259) - 1) + 0.5L - 128) / 128);
    }
  };
  const Face& f = ModelFaces[1];
  std::vector<std::uint8_t> plain;
  for (int i = 0; i < 3000; ++i) {
    for (int c = 0; c < 3; ++c) {
      ViewVertices[f.corner[c]] = Vec3{screen(-4, 324), screen(-4, 204), ToReal6(0)};
      VertexNormals[f.corner[c]] = Vec3{normal(), normal(), ToReal6(0)};
    }
    for (const Drawing drawing : kDrawings) {
      std::fill(frame.begin(), frame.end(), kBlank);
      DrawOrder[5] = 1;
      FaceVisible[1] = 1;
      Draw(drawing);
      if (drawing == kPlain) plain = frame;
      ASSERT_TRUE(frame == plain) << "case " << i << ", drawing " << drawing;
    }
  }
}

// The coordinate through a double against the Real6 arithmetic: every half
// and its Real6 neighbours, the ends of the range, values beyond it, and a
// spread of others.
TEST(MapCoordinate, ThroughADoubleEqualsTheReal6Arithmetic) {
  std::vector<Real6> components;
  const auto around = [&](Extended value) {
    const std::uint64_t bits = Real6Bits(ToReal6(value));
    for (int d = -3; d <= 3; ++d) {
      components.push_back(Real6FromBits(bits + std::uint64_t(std::int64_t(d) << 8)));  // the fraction's last places
    }
  };
  for (int k = -2; k <= 258; ++k) around((Extended(k) + 0.5L - 128) / 128);
  for (Extended v : {0.0L, 1.0L, -1.0L, 0x1p-100L, -0x1p-100L, 1.5L, -3.0L, 200.0L}) around(v);
  std::uint32_t seed = 99;
  for (int i = 0; i < 100000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    around(Extended(std::int32_t(seed)) / 0x1p31L);
  }
  for (const Real6& c : components) {
    ASSERT_EQ(MapCoordinateThroughDouble(c), MapCoordinate(c)) << Real6Hex(c);
  }
}

// Vertex 1 is a corner of face 0 but not of face 1: values whose rounding
// would fail there must not stop face 1 from being drawn.
TEST_F(FaceDrawing, AVertexThatCannotBeRoundedMattersOnlyToTheFacesDrawnAtIt) {
  if (!FastDoublesApply()) GTEST_SKIP() << kNoFastDoubles;
  map[128 * 256 + 128] = 40;
  for (const Drawing drawing : kDrawings) {
    std::fill(frame.begin(), frame.end(), kBlank);
    PlaceFace(1, 0, 0);
    ViewVertices[1].x = ToReal6(0x1p31L);
    VertexNormals[1].y = ToReal6(0x1p100L);
    Draw(drawing);
    EXPECT_EQ(frame[30 * 320 + 30], 40) << drawing;
  }
}

TEST_F(FaceDrawing, ColourBaseByParityVisibilityAndRounding) {
  map[128 * 256 + 128] = 62;
  for (const auto& [face, colour] : std::vector<std::pair<int, int>>{{0, 125}, {1, 62}, {191, 62}}) {
    std::fill(frame.begin(), frame.end(), kBlank);
    PlaceFace(face, 0, 0);
    Draw(kPlain);
    EXPECT_EQ(frame[30 * 320 + 30], colour) << "face " << face;
    EXPECT_EQ(LoopIndex, 5);
  }
  // Corner x 20.4 rounds to 20, so the spans start at 21 (a 20.5 would start at 22).
  EXPECT_EQ(frame[30 * 320 + 20], kBlank);
  EXPECT_EQ(frame[30 * 320 + 21], 62);

  std::fill(frame.begin(), frame.end(), kBlank);
  PlaceFace(0, 0, 0, 0);
  Draw(kPlain);
  EXPECT_EQ(DrawnRuns().size(), 0u);
}

}  // namespace
