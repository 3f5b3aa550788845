// How a face is drawn: its corners rounded, its normals turned into light-map
// rows and columns, its colour base; as written and by the fast twin.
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
