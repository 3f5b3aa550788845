/*
 * Checks the torus's tables, vector arithmetic, normals and depth order, for the plain stages and
 * for their fast twins. A test fills the demo's global arrays (ViewVertices, ViewFaceNormals,
 * DepthKey, DrawOrder), calls a stage and reads the result from globals again, so inputs must be
 * in place before the call and copies taken before a sort that works in place. Expected values are
 * fixed numbers or come from a slower recomputation, in Extended for the normals and keys and by
 * PlainQuickSort for the order. Real6 results are compared by their hex digits, so a difference in
 * the last bit counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "driver/demo.h"
#include "driver/stages.h"
#include "fast/slot_sort.h"
#include "fast/stages.h"
#include "geometry/depth_order.h"
#include "geometry/normals.h"
#include "geometry/torus_model.h"
#include "geometry/vec3.h"
#include "tests/demo_fixture.h"
#include "tests/fast_twins.h"

namespace {

// Expected values pass through ToReal6 too, so a number without an exact binary form, such as 0.6,
// is compared as the Real6 it rounds to.
Vec3 V(Extended x, Extended y, Extended z) { return Vec3{ToReal6(x), ToReal6(y), ToReal6(z)}; }

// The sign is the top bit of the last byte. Flipping it leaves exponent and fraction alone, so r
// and the result cancel exactly when added.
Real6 Real6Neg(Real6 r) {
  r.bytes[5] ^= 0x80;
  return r;
}

std::array<std::string, 3> H(const Vec3& v) { return {Real6Hex(v.x), Real6Hex(v.y), Real6Hex(v.z)}; }

using TorusModel = DemoTest;

// Scaling divides by 4: vertex 0 goes from (0, -198, -79) to (0, -49.5, -19.75). Quarters are
// exact in binary, so the scaled values can be written down without rounding. Vertex 30 lies at
// the outer rim, (198 + 79) / 4 = 69.25.
TEST_F(TorusModel, VerticesAsLoadedAndAfterScaling) {
  EXPECT_EQ(H(ModelVertices[0]), H(V(0, -198, -79)));
  EXPECT_EQ(H(ModelVertices[9]), H(V(72, -122, -56)));
  EXPECT_EQ(H(ModelVertices[46]), H(V(139, 240, 0)));
  EXPECT_EQ(H(ModelVertices[95]), H(V(-128, -219, -56)));
  StartUp();
  EXPECT_EQ(H(ModelVertices[0]), H(V(0, -49.5L, -19.75L)));
  EXPECT_EQ(H(ModelVertices[30]), H(V(69.25L, 0, 0)));
}

// Vertices come in 12 rings of 8, and vertex q starts the quad of faces 2q and 2q + 1. Face 2q has
// q, its neighbour in the ring and that neighbour's counterpart in the next ring; face 2q + 1 has
// q, the same counterpart and q's own. The cases sit where indices wrap: for q = 95 the neighbour
// is 88, and the counterparts 96 and 103 become 0 and 7.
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

// The winding decides which way a normal points, so two corners exchanged in one face would turn
// it inwards. The radius 198 fits the model before scaling, which is why StartUp is not called
// here.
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
    // The direction from the nearest point of the centre circle to the face's centre. A point at
    // (0, -198, -79) has radial 198 and gives (0, 0, -79), straight down out of the tube.
    const Extended out[3] = {centre[0] - centre[0] / radial * 198, centre[1] - centre[1] / radial * 198, centre[2]};
    EXPECT_GT(n[0] * out[0] + n[1] * out[1] + n[2] * out[2], 0) << "face " << f;
  }
}

// A row holds its count first and then the face ids in ascending order. The second build must
// reproduce the first, so building has to restart the counts and not append to them.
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

// Each expected result is the correctly rounded one: (3, 4, 0) has length 5 and gives the Real6
// values nearest to 0.6 and 0.8. The two cross products differ only in operand order and so in
// sign.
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

// A cross product that stored r.x before reading the operand's x for the other components would go
// wrong when both are the same vector. VecSub is tried with the result as its second operand, the
// one being subtracted.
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
  if (!FastDoublesApply()) GTEST_SKIP() << kNoFastDoubles;
  BuildVertexFaces();
  for (const auto compute : {ComputeVertexNormals, FastComputeVertexNormals}) {
    std::memset(ViewFaceNormals, 0, sizeof ViewFaceNormals);
    compute();  // all turned normals zero
    for (int v = 0; v < kVertexCount; ++v) EXPECT_EQ(H(VertexNormals[v]), H(V(0, 0, 0)));
    // These components have a single significant bit, so the running sums up to 3, -1.5 and 0.75
    // are exact and dividing by 6 gives the inputs back.
    for (int f = 0; f < kFaceCount; ++f) ViewFaceNormals[f] = V(0.5L, -0.25L, 0.125L);
    compute();
    for (int v = 0; v < kVertexCount; ++v) EXPECT_EQ(H(VertexNormals[v]), H(V(0.5L, -0.25L, 0.125L)));
    // Vertex 0: faces 0, 1, 14, 177, 190 and 191, summed with a rounding after each addition.
    const int faces[] = {0, 1, 14, 177, 190, 191};
    const Extended xs[] = {1, 0x1p-40L, 0x1p-40L, 0x1p-40L, 0x1p-40L, 0x1p-40L};
    for (int i = 0; i < 6; ++i) ViewFaceNormals[faces[i]].x = ToReal6(xs[i]);
    compute();
    // Each 2^-40 is half a unit of the running sum near 1, so every rounded
    // addition adds a whole unit: 1 + 5 * 2^-39, not 1 + 5 * 2^-40.
    EXPECT_EQ(Real6Hex(VertexNormals[0].x), Real6Hex(ToReal6((1 + 5 * 0x1p-39L) / 6)));
    // Shows that the check above can tell the two apart: the candidates differ by 5 * 2^-40 / 6,
    // more than three units of the last place of a Real6 near 1/6, which is 2^-42.
    EXPECT_NE(Real6Hex(VertexNormals[0].x), Real6Hex(ToReal6((1 + 5 * 0x1p-40L) / 6)));
  }
}

// The fast vertex normals against the plain extended arithmetic, over turned
// normals whose components around a vertex are apart by 0 to 14 binary
// exponents (the sums are exact up to 10), with few-bit significands whose
// sums land on halves, zeros, components that cancel, and magnitudes at the
// edges of the range. Two sums at vertex 0 are built to be inexact in a
// double and to land on a half there, below the exact sum: 1 + 2^-14 * (1 +
// f) and 5 * 1.875 + 2^-11 * (1 + f), with f's last 14 bits 01111111111111.
TEST_F(Normals, VertexNormalsEqualThePlainSums) {
  if (!FastDoublesApply()) GTEST_SKIP() << kNoFastDoubles;
  BuildVertexFaces();
  std::mt19937_64 random(29);
  const int vertex0[] = {0, 1, 14, 177, 190, 191};
  // The exponent goes in the low byte and the 39 fraction bits above it; the mask leaves the sign
  // clear. With exponent 129 - 14 the last bit is worth 2^-53, half a double's unit near 1. The 14
  // low bits are one short of the Real6 half, 2^13, and a double rounds that tie to even, up onto
  // the half. A second rounding from there would go up where the exact sum rounds down.
  const auto belowAHalf = [&](int exponent) {
    const std::uint64_t bits = random() | 0x7f00000000, fraction = (bits & ~std::uint64_t(0x3fff)) | 0x1fff;
    return Real6FromBits(std::uint64_t(exponent) | (fraction & ((std::uint64_t(1) << 39) - 1)) << 8);
  };
  for (int round = 0; round < 3000; ++round) {
    // Every seventh round takes its base from 8 to 252 to reach the ends of the exponent range;
    // the others stay near 1. The span runs from 0 to 14 across the rounds.
    const int base = round % 7 == 0 ? int(random() % 245) + 8 : 128, span = round % 15;
    for (int f = 0; f < kFaceCount; ++f) {
      Real6* components = &ViewFaceNormals[f].x;
      for (int k = 0; k < 3; ++k) {
        const std::uint64_t bits = random();
        std::memcpy(components[k].bytes, &bits, 6);
        // The number uses the low 48 bits of the random word, so these tests on its top bits are
        // independent of it. One component in 16 keeps just the upper 15 fraction bits, which
        // makes ties and exact cancellation likely.
        if (bits >> 60 == 0) components[k].bytes[1] = components[k].bytes[2] = components[k].bytes[3] = 0;
        // The clamp stops at 1 because an exponent byte of 0 means zero: base 8 less 14 would
        // otherwise be -6.
        components[k].bytes[0] = std::uint8_t(std::clamp(base - int(random() % (span + 1)), 1, 255));
        if (bits >> 58 == 1) components[k] = Real6{};
      }
    }
    if (round % 4 == 1) ViewFaceNormals[1].x = Real6Neg(ViewFaceNormals[0].x);  // vertex 0 adds both
    if (round % 4 == 2) {
      for (int i = 0; i < 6; ++i) ViewFaceNormals[vertex0[i]].x = ToReal6(i == 0);
      ViewFaceNormals[1].x = belowAHalf(129 - 14);
    }
    if (round % 4 == 3) {
      for (int i = 0; i < 5; ++i) ViewFaceNormals[vertex0[i]].x = ToReal6(1.875L);
      ViewFaceNormals[191].x = belowAHalf(129 - 11);
    }
    FastComputeVertexNormals();
    for (int v = 0; v < kVertexCount; ++v) {
      const int n = VertexFaces[v][0];
      Vec3 plain{};
      Real6* sum = &plain.x;
      // Rounds to Real6 after each addition and follows the order of the row. Rounded sums depend
      // on their order, so adding the faces differently could give another last bit.
      for (int i = 1; i <= n; ++i) {
        const Real6* components = &ViewFaceNormals[VertexFaces[v][i]].x;
        for (int k = 0; k < 3; ++k) sum[k] = ToReal6(Widen(sum[k]) + Widen(components[k]));
      }
      for (int k = 0; k < 3; ++k) sum[k] = ToReal6(Widen(sum[k]) / Extended(n));
      ASSERT_EQ(H(VertexNormals[v]), H(plain)) << "round " << round << ", vertex " << v;
    }
  }
}

// Face 0 has corners 0, 1 and 9, so its edges are (10, 0, 0) and (0, 10, 0) and their cross
// product (0, 0, 100) becomes (0, 0, 1). The other vertices need real positions, because a face of
// zero area would normalize 0 / 0 and end the program.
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

// The order of equal keys is part of the result, and a stable sort would fail here. Four equal
// keys exchange ends and then middle, giving 3, 2, 1, 0; each half then exchanges its own pair,
// giving 2, 3, 0, 1.
TEST_F(DepthOrder, QuickSortExchangesEqualKeysAcrossThePartition) {
  const struct {
    std::vector<int> keys, sortedKeys, order;
  } cases[] = {
      {{0, 0, 0, 0}, {0, 0, 0, 0}, {2, 3, 0, 1}},
      {{5, 3, 5, 3}, {3, 3, 5, 5}, {3, 1, 0, 2}},
      {{1, 1, 0}, {0, 1, 1}, {2, 1, 0}},
  };
  for (const auto sort : {QuickSortFaces, FastQuickSortFaces}) {
    for (const auto& c : cases) {
      for (size_t i = 0; i < c.keys.size(); ++i) {
        DepthKey[i] = std::int16_t(c.keys[i]);
        DrawOrder[i] = std::uint8_t(i);
      }
      sort(0, std::int16_t(c.keys.size() - 1));
      EXPECT_EQ(std::vector<int>(DepthKey, DepthKey + c.keys.size()), c.sortedKeys);
      EXPECT_EQ(std::vector<int>(DrawOrder, DrawOrder + c.keys.size()), c.order);
    }
  }
}

TEST_F(DepthOrder, SortFacesOverWholeFrames) {
  if (!FastDoublesApply()) GTEST_SKIP() << kNoFastDoubles;
  for (const bool fast : {false, true}) {
    // All keys equal: every vertex at depth 0.
    LoopIndex = 0;
    fast ? FastSortFaces() : SortFaces();
    EXPECT_EQ(LoopIndex, 191);
    EXPECT_EQ(std::vector<int>(DrawOrder, DrawOrder + 10),
              std::vector<int>({128, 127, 126, 131, 130, 129, 122, 121, 120, 125}));
    EXPECT_EQ(std::vector<int>(DrawOrder + 186, DrawOrder + 192), std::vector<int>({62, 61, 60, 65, 64, 63}));

    // Keys ascending, then descending, with the face id.
    for (int direction : {1, -1}) {
      // The keys are distinct here, so the order of ties plays no part and each slot's face can be
      // predicted: s when ascending, 191 - s when descending.
      for (int f = 0; f < kFaceCount; ++f) DepthKey[f] = std::int16_t(direction * f);
      for (int s = 0; s < kFaceCount; ++s) DrawOrder[s] = std::uint8_t(s);
      fast ? FastQuickSortFaces(0, 191) : QuickSortFaces(0, 191);
      for (int s = 0; s < kFaceCount; ++s) ASSERT_EQ(DrawOrder[s], direction > 0 ? s : 191 - s);
    }
  }
}

// All three corners of face 0 get the same z, so the mean is z itself. Rounding halves upwards
// would turn 2.5 into 3 and -1.5 into -1.
TEST_F(DepthOrder, KeysRoundTheMeanHalfToEven) {
  const struct {
    Extended z;
    int key;
  } cases[] = {{2.5L, 2}, {-1.5L, -2}, {0.5L, 0}, {3.5L, 4}, {-69.25L, -69}};
  for (const auto compute : {ComputeDepthKeys, FastComputeDepthKeys}) {
    for (const auto& c : cases) {
      for (int corner : {0, 1, 9}) ViewVertices[corner].z = ToReal6(c.z);  // face 0's corners
      compute();
      EXPECT_EQ(DepthKey[0], c.key) << double(c.z);
    }
  }
}

// The fast quicksort against the quicksort as written, over slots lo..hi of
// DepthKey and DrawOrder as they are; the slots outside stay as they were.
void ExpectPlainQuickSortResult(int lo, int hi) {
  // The copies must be taken before FastQuickSortFaces, which sorts the globals in place.
  // Comparing all the slots, not just lo to hi, also catches a write outside the range.
  std::vector<std::int16_t> keys(DepthKey, DepthKey + kFaceCount);
  std::vector<std::uint8_t> order(DrawOrder, DrawOrder + kFaceCount);
  PlainQuickSort(keys.data(), order.data(), lo, hi);
  FastQuickSortFaces(std::int16_t(lo), std::int16_t(hi));
  ASSERT_EQ(std::vector<std::int16_t>(DepthKey, DepthKey + kFaceCount), keys) << lo << ".." << hi;
  ASSERT_EQ(std::vector<std::uint8_t>(DrawOrder, DrawOrder + kFaceCount), order) << lo << ".." << hi;
}

TEST_F(DepthOrder, QuickSortGivesThePlainQuickSortsPermutation) {
  if (!FastDoublesApply()) GTEST_SKIP() << kNoFastDoubles;
  std::mt19937_64 random(12);
  // Keys from small ranges (many ties), the demo's range and the extremes of
  // 16 bits, over whole arrays and over ranges of every small size.
  const struct {
    // Each entry covers low to low + count - 1, so the last three touch -32768 or 32767. There, a
    // difference of two keys no longer fits 16 bits.
    int low, count;
  } keyRanges[] = {{0, 1}, {0, 2}, {-1, 3}, {5, 5}, {-69, 139}, {-32768, 65536}, {32760, 8}, {-32768, 8}};
  for (int trial = 0; trial < 6000; ++trial) {
    const auto& range = keyRanges[trial % std::size(keyRanges)];
    for (int s = 0; s < kFaceCount; ++s) {
      DepthKey[s] = std::int16_t(range.low + int(random() % unsigned(range.count)));
      DrawOrder[s] = std::uint8_t(s);
    }
    if (trial % 3 == 0) {
      ExpectPlainQuickSortResult(0, 191);
    } else {
      // Sizes run from 2 to 13 or from 2 to 191, and lo is limited so that the last slot is at
      // most 191. The shuffle below makes sure that the sort moves the ids it finds and does not
      // take them for slot numbers.
      const int size = 2 + int(random() % (trial % 3 == 1 ? 12 : 190));
      const int lo = int(random() % unsigned(kFaceCount - size + 1));
      for (int s = kFaceCount - 1; s > 0; --s) std::swap(DrawOrder[s], DrawOrder[random() % unsigned(s + 1)]);
      ExpectPlainQuickSortResult(lo, lo + size - 1);
    }
  }
  // Runs: ascending, descending and constant stretches, as a turning torus gives.
  for (int trial = 0; trial < 500; ++trial) {
    int key = int(random() % 20) - 10;
    for (int s = 0; s < kFaceCount; ++s) {
      if (random() % 8 == 0) key += int(random() % 9) - 4;
      // The trend is -1, 0 or 1 for each step, and about one step in eight adds a jump of up to 4
      // either way. Keys stay below 1000 in size, well within 16 bits.
      key += int(trial % 3) - 1;
      DepthKey[s] = std::int16_t(key);
      DrawOrder[s] = std::uint8_t(s);
    }
    ExpectPlainQuickSortResult(0, 191);
  }
}

TEST_F(DepthOrder, FastKeysAgreeWithTheExtendedComputation) {
  if (!FastDoublesApply()) GTEST_SKIP() << kNoFastDoubles;
  std::mt19937_64 random(34);
  // Exponent byte 129 stands for 1 up to 2, so -3 to 6 gives sizes from 1/8 to below 128, and -128
  // gives byte 1, the smallest that is not zero. The 40 random bits are the fraction and the sign.
  const auto randomReal6 = [&](int lowExponent, int highExponent) {
    const std::uint64_t exponent = 129 + lowExponent + random() % unsigned(highExponent - lowExponent + 1);
    return Real6FromBits(exponent | (random() & ((std::uint64_t(1) << 40) - 1)) << 8);
  };
  // Shifts a Real6 by a few units of its last place.
  const auto nudge = [](Real6 r, int units) {
    std::uint64_t bits = Real6Bits(r);
    // Zero has no last place to move.
    if ((bits & 0xff) == 0) return r;
    const std::uint64_t fraction = ((bits >> 8) & ((std::uint64_t(1) << 39) - 1)) + std::uint64_t(units);
    bits = (bits & ~(((std::uint64_t(1) << 39) - 1) << 8)) | (fraction & ((std::uint64_t(1) << 39) - 1)) << 8;
    return Real6FromBits(bits);
  };
  for (int trial = 0; trial < 3000; ++trial) {
    for (int v = 0; v < kVertexCount; ++v) {
      // Mixing the kinds by vertex gives a face corners of different sizes, and the mix moves on
      // by one vertex with each trial.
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
      // A later face can change a corner of an earlier one (faces 0 and 16 share vertex 9), so the
      // final check takes its expected keys from ExtendedDepthKey and not from half.
      const Face& face = ModelFaces[f];
      const Extended half = Extended(int(random() % 139) - 69) + Extended(0.5L);
      Real6& z0 = ViewVertices[face.corner[0]].z;
      Real6& z1 = ViewVertices[face.corner[1]].z;
      Real6& z2 = ViewVertices[face.corner[2]].z;
      if (f % 8 < 4) {
        // Solves for the third corner: with half 2.5, z0 = 1 and z1 = 2 it is 4.5. The mean 2.5
        // then rounds to 2, but one unit more in z2 must give 3.
        z2 = nudge(ToReal6(3 * half - Widen(z0) - Widen(z1)), int(random() % 5) - 2);
      } else {
        // Without z0 the sum is exactly 3 * half, so z0's sign alone decides the rounding. For 7.5
        // + 2^-60 a double keeps just 7.5, whose mean 2.5 rounds to 2, although the true mean lies
        // above it and rounds to 3.
        z0 = randomReal6(-128, -30);
        if (random() % 2) z0.bytes[5] ^= 0x80;
        z1 = ToReal6(Extended(int(random() % 277) - 138) / 2);
        z2 = ToReal6(3 * half - Widen(z1));
      }
    }
    FastComputeDepthKeys();
    for (int f = 0; f < kFaceCount; ++f) {
      ASSERT_EQ(DepthKey[f], ExtendedDepthKey(f)) << "trial " << trial << " face " << f;
    }
  }
}

TEST_F(DepthOrder, FastSortFacesAlongTheDemosSequence) {
  ChooseStages(false);
  StartUp();
  // The angle moves 3 degrees a frame and is back at 0 at frame 120, so 130 frames cover a full
  // turn and a little more.
  for (int frame = 1; frame <= 130; ++frame) {
    RunFrame();
    std::vector<std::int16_t> keys(kFaceCount);
    std::vector<std::uint8_t> order(kFaceCount);
    // DepthKey is already sorted after RunFrame, so the unsorted keys are computed again, with the
    // faces in id order as the sort's starting point.
    for (int f = 0; f < kFaceCount; ++f) {
      keys[f] = ExtendedDepthKey(f);
      order[f] = std::uint8_t(f);
    }
    PlainQuickSort(keys.data(), order.data(), 0, 191);
    ASSERT_EQ(std::vector<std::int16_t>(DepthKey, DepthKey + kFaceCount), keys) << "frame " << frame;
    ASSERT_EQ(std::vector<std::uint8_t>(DrawOrder, DrawOrder + kFaceCount), order) << "frame " << frame;
  }
  UsePlainStages();
}

}  // namespace
