#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "driver/demo.h"
#include "geometry/depth_order.h"
#include "geometry/normals.h"
#include "geometry/torus_model.h"
#include "geometry/vec3.h"
#include "tests/demo_fixture.h"

namespace {

Vec3 V(Extended x, Extended y, Extended z) { return Vec3{ToReal6(x), ToReal6(y), ToReal6(z)}; }

std::array<std::string, 3> H(const Vec3& v) { return {Real6Hex(v.x), Real6Hex(v.y), Real6Hex(v.z)}; }

using TorusModel = DemoTest;

TEST_F(TorusModel, VerticesAsLoadedAndAfterScaling) {
  EXPECT_EQ(H(ModelVertices[0]), H(V(0, -198, -79)));
  EXPECT_EQ(H(ModelVertices[9]), H(V(72, -122, -56)));
  EXPECT_EQ(H(ModelVertices[46]), H(V(139, 240, 0)));
  EXPECT_EQ(H(ModelVertices[95]), H(V(-128, -219, -56)));
  StartUp();
  EXPECT_EQ(H(ModelVertices[0]), H(V(0, -49.5L, -19.75L)));
  EXPECT_EQ(H(ModelVertices[30]), H(V(69.25L, 0, 0)));
}

TEST_F(TorusModel, FacesFollowTheQuadRule) {
  const struct {
    int face, a, b, c;
  } cases[] = {{0, 0, 1, 9},     {1, 0, 9, 8},     {14, 7, 0, 8},    {15, 7, 8, 15},
               {176, 88, 89, 1}, {177, 88, 1, 0},  {190, 95, 88, 0}, {191, 95, 0, 7}};
  for (const auto& c : cases) {
    const Face& f = ModelFaces[c.face];
    EXPECT_EQ(std::vector<int>({f.corner[0], f.corner[1], f.corner[2]}), std::vector<int>({c.a, c.b, c.c})) << c.face;
  }
}

TEST_F(TorusModel, EveryFaceNormalPointsOutOfTheTube) {
  for (int f = 0; f < kFaceCount; ++f) {
    Extended p[3][3];
    for (int c = 0; c < 3; ++c) {
      const Vec3& v = ModelVertices[ModelFaces[f].corner[c]];
      p[c][0] = Widen(v.x), p[c][1] = Widen(v.y), p[c][2] = Widen(v.z);
    }
    Extended e1[3], e2[3], centre[3];
    for (int i = 0; i < 3; ++i) {
      e1[i] = p[1][i] - p[0][i];
      e2[i] = p[2][i] - p[0][i];
      centre[i] = (p[0][i] + p[1][i] + p[2][i]) / 3;
    }
    const Extended n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    // The tube's centre circle: radius 198 around the z axis, at z = 0.
    const Extended radial = SqrtExt(centre[0] * centre[0] + centre[1] * centre[1]);
    const Extended out[3] = {centre[0] - centre[0] / radial * 198, centre[1] - centre[1] / radial * 198, centre[2]};
    EXPECT_GT(n[0] * out[0] + n[1] * out[1] + n[2] * out[2], 0) << "face " << f;
  }
}

TEST_F(TorusModel, VertexFacesRows) {
  BuildVertexFaces();
  const auto row = [](int v) { return std::vector<int>(VertexFaces[v], VertexFaces[v] + 1 + VertexFaces[v][0]); };
  EXPECT_EQ(row(0), std::vector<int>({6, 0, 1, 14, 177, 190, 191}));
  EXPECT_EQ(row(9), std::vector<int>({6, 0, 1, 3, 16, 18, 19}));
  EXPECT_EQ(row(95), std::vector<int>({6, 172, 173, 175, 188, 190, 191}));
  for (int v = 0; v < kVertexCount; ++v) EXPECT_EQ(VertexFaces[v][0], 6) << v;
  std::uint8_t first[kVertexCount][kVertexFacesRow];
  std::memcpy(first, VertexFaces, sizeof first);
  BuildVertexFaces();
  EXPECT_EQ(std::memcmp(first, VertexFaces, sizeof first), 0);
}

TEST(VectorOperations, DocumentedResults) {
  Vec3 r;
  VecCross(r, V(1, 0, 0), V(0, 1, 0));
  EXPECT_EQ(H(r), H(V(0, 0, 1)));
  VecCross(r, V(0, 1, 0), V(1, 0, 0));
  EXPECT_EQ(H(r), H(V(0, 0, -1)));
  VecSub(r, V(1.5L, -2, 7), V(1.5L, -2, 7));
  EXPECT_EQ(H(r), H(V(0, 0, 0)));
  VecNormalize(r, V(3, 4, 0));
  EXPECT_EQ(H(r), H(V(0.6L, 0.8L, 0)));
  VecNormalize(r, V(0, 0, -2));
  EXPECT_EQ(H(r), H(V(0, 0, -1)));
}

TEST(VectorOperations, ResultMayBeAnOperand) {
  const Vec3 a = V(0.3L, -1.7L, 2.9L), b = V(5.1L, 0.25L, -3.3L);
  Vec3 separate, aliased = a;
  VecCross(separate, a, b);
  VecCross(aliased, aliased, b);
  EXPECT_EQ(H(aliased), H(separate));
  VecSub(separate, a, b);
  aliased = b;
  VecSub(aliased, a, aliased);
  EXPECT_EQ(H(aliased), H(separate));
  VecNormalize(separate, a);
  aliased = a;
  VecNormalize(aliased, aliased);
  EXPECT_EQ(H(aliased), H(separate));
}

using Normals = DemoTest;

TEST_F(Normals, VertexNormalIsTheMeanOfItsSixFaces) {
  BuildVertexFaces();
  ComputeVertexNormals();  // all turned normals zero
  for (int v = 0; v < kVertexCount; ++v) EXPECT_EQ(H(VertexNormals[v]), H(V(0, 0, 0)));
  for (int f = 0; f < kFaceCount; ++f) ViewFaceNormals[f] = V(0.5L, -0.25L, 0.125L);
  ComputeVertexNormals();
  for (int v = 0; v < kVertexCount; ++v) EXPECT_EQ(H(VertexNormals[v]), H(V(0.5L, -0.25L, 0.125L)));
  // Vertex 0: faces 0, 1, 14, 177, 190 and 191, summed with a rounding after each addition.
  const int faces[] = {0, 1, 14, 177, 190, 191};
  const Extended xs[] = {1, 0x1p-40L, 0x1p-40L, 0x1p-40L, 0x1p-40L, 0x1p-40L};
  for (int i = 0; i < 6; ++i) ViewFaceNormals[faces[i]].x = ToReal6(xs[i]);
  ComputeVertexNormals();
  // Each 2^-40 is half a unit of the running sum near 1, so every rounded
  // addition adds a whole unit: 1 + 5 * 2^-39, not 1 + 5 * 2^-40.
  EXPECT_EQ(Real6Hex(VertexNormals[0].x), Real6Hex(ToReal6((1 + 5 * 0x1p-39L) / 6)));
  EXPECT_NE(Real6Hex(VertexNormals[0].x), Real6Hex(ToReal6((1 + 5 * 0x1p-40L) / 6)));
}

TEST_F(Normals, FaceNormalsFollowTheWinding) {
  for (int v = 0; v < kVertexCount; ++v) ViewVertices[v] = ModelVertices[v];  // no face degenerate
  ViewVertices[0] = V(100, 100, 0);
  ViewVertices[1] = V(110, 100, 0);
  ViewVertices[9] = V(100, 110, 0);
  ComputeFaceNormals();
  EXPECT_EQ(H(FaceNormals[0]), H(V(0, 0, 1)));
  std::swap(ViewVertices[1], ViewVertices[9]);
  ComputeFaceNormals();
  EXPECT_EQ(H(FaceNormals[0]), H(V(0, 0, -1)));
}

using DepthOrder = DemoTest;

TEST_F(DepthOrder, QuickSortExchangesEqualKeysAcrossThePartition) {
  const struct {
    std::vector<int> keys, sortedKeys, order;
  } cases[] = {
      {{0, 0, 0, 0}, {0, 0, 0, 0}, {2, 3, 0, 1}},
      {{5, 3, 5, 3}, {3, 3, 5, 5}, {3, 1, 0, 2}},
      {{1, 1, 0}, {0, 1, 1}, {2, 1, 0}},
  };
  for (const auto& c : cases) {
    for (size_t i = 0; i < c.keys.size(); ++i) {
      DepthKey[i] = std::int16_t(c.keys[i]);
      DrawOrder[i] = std::uint8_t(i);
    }
    QuickSortFaces(0, std::int16_t(c.keys.size() - 1));
    EXPECT_EQ(std::vector<int>(DepthKey, DepthKey + c.keys.size()), c.sortedKeys);
    EXPECT_EQ(std::vector<int>(DrawOrder, DrawOrder + c.keys.size()), c.order);
  }
}

TEST_F(DepthOrder, SortFacesOverWholeFrames) {
  // All keys equal: every vertex at depth 0.
  SortFaces();
  EXPECT_EQ(LoopIndex, 191);
  EXPECT_EQ(std::vector<int>(DrawOrder, DrawOrder + 10), std::vector<int>({128, 127, 126, 131, 130, 129, 122, 121, 120, 125}));
  EXPECT_EQ(std::vector<int>(DrawOrder + 186, DrawOrder + 192), std::vector<int>({62, 61, 60, 65, 64, 63}));

  // Keys ascending, then descending, with the face id.
  for (int direction : {1, -1}) {
    for (int f = 0; f < kFaceCount; ++f) DepthKey[f] = std::int16_t(direction * f);
    for (int s = 0; s < kFaceCount; ++s) DrawOrder[s] = std::uint8_t(s);
    QuickSortFaces(0, 191);
    for (int s = 0; s < kFaceCount; ++s) ASSERT_EQ(DrawOrder[s], direction > 0 ? s : 191 - s);
  }
}

TEST_F(DepthOrder, KeysRoundTheMeanHalfToEven) {
  const struct {
    Extended z;
    int key;
  } cases[] = {{2.5L, 2}, {-1.5L, -2}, {0.5L, 0}, {3.5L, 4}, {-69.25L, -69}};
  for (const auto& c : cases) {
    for (int corner : {0, 1, 9}) ViewVertices[corner].z = ToReal6(c.z);  // face 0's corners
    ComputeDepthKeys();
    EXPECT_EQ(DepthKey[0], c.key) << double(c.z);
  }
}

TEST_F(DepthOrder, FastKeysAgreeWithTheExtendedComputation) {
  std::mt19937_64 random(34);
  const auto randomReal6 = [&](int lowExponent, int highExponent) {
    const std::uint64_t exponent = 129 + lowExponent + random() % unsigned(highExponent - lowExponent + 1);
    const std::uint64_t bits = exponent | (random() & ((std::uint64_t(1) << 40) - 1)) << 8;
    Real6 r;
    std::memcpy(r.bytes, &bits, 6);
    return r;
  };
  // Shifts a Real6 by a few units of its last place.
  const auto nudge = [](Real6 r, int units) {
    std::uint64_t bits = Real6Bits(r);
    if ((bits & 0xff) == 0) return r;
    const std::uint64_t fraction = ((bits >> 8) & ((std::uint64_t(1) << 39) - 1)) + std::uint64_t(units);
    bits = (bits & ~(((std::uint64_t(1) << 39) - 1) << 8)) | (fraction & ((std::uint64_t(1) << 39) - 1)) << 8;
    std::memcpy(r.bytes, &bits, 6);
    return r;
  };
  for (int trial = 0; trial < 3000; ++trial) {
    for (int v = 0; v < kVertexCount; ++v) {
      switch ((trial + v) % 5) {
        case 0: ViewVertices[v].z = randomReal6(-3, 6); break;  // the demo's range
        case 1: ViewVertices[v].z = Real6FromInt(int(random() % 139) - 69); break;
        case 2: ViewVertices[v].z = ToReal6(Extended(int(random() % 277) - 138) / 4); break;
        case 3: ViewVertices[v].z = randomReal6(-128, trial % 8 ? 9 : 20); break;  // tiny, at times huge
        default: ViewVertices[v].z = Real6{}; break;
      }
    }
    // Faces whose mean is a half, a unit or two of the last place from one,
    // or a tiny value away from one (which a double sum can lose).
    for (int f = trial % 4; f < kFaceCount; f += 4) {
      const Face& face = ModelFaces[f];
      const Extended half = Extended(int(random() % 139) - 69) + Extended(0.5L);
      Real6& z0 = ViewVertices[face.corner[0]].z;
      Real6& z1 = ViewVertices[face.corner[1]].z;
      Real6& z2 = ViewVertices[face.corner[2]].z;
      if (f % 8 < 4) {
        z2 = nudge(ToReal6(3 * half - Widen(z0) - Widen(z1)), int(random() % 5) - 2);
      } else {
        z0 = randomReal6(-128, -30);
        if (random() % 2) z0.bytes[5] ^= 0x80;
        z1 = ToReal6(Extended(int(random() % 277) - 138) / 2);
        z2 = ToReal6(3 * half - Widen(z1));
      }
    }
    ComputeDepthKeys();
    for (int f = 0; f < kFaceCount; ++f) {
      ASSERT_EQ(DepthKey[f], ExtendedDepthKey(f)) << "trial " << trial << " face " << f;
    }
  }
}

}  // namespace
