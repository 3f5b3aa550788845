// The depth keys in doubles, two faces at a time, and the sort.
#include <cstring>

#include "fast/lanes.h"
#include "fast/slot_sort.h"
#include "fast/stages.h"
#include "geometry/depth_order.h"
#include "scene/scene_state.h"

// The z values are Real6 values, so exactly doubles, and the mean in doubles
// is within 2^-50 * size of the exact one (size = |z0| + |z1| + |z2|: two
// sums, the factor 1/3 and the product, each within 2^-53 of its own size);
// the extended mean is within 2^-61 * size. While every |z| is below 2^10
// (the torus lies within 70 units of the origin) the size is below 2^12 and
// the two differ by less than 2^-38, so a double mean more than 2^-30 from
// every half rounds to the integer the extended mean rounds to. The rest
// (halves, which sums of Real6 values reach exactly, and frames with larger
// values) takes the extended computation.
//
// Two vertices and two faces at a time (Doubles2: the same operations in
// each lane). mean + 1.5 * 2^52 lies where the doubles' last place is 1, so
// it is the nearest integer n plus 1.5 * 2^52, and its low 16 bits are n's.
void FastComputeDepthKeys() {
  double z[kVertexCount];
  Bits2 small = ~Bits2{};
  for (int v = 0; v < kVertexCount; v += 2) {
    const Doubles2 pair = Real6ToDoubles(Bits2{Real6Bits(ViewVertices[v].z), Real6Bits(ViewVertices[v + 1].z)});
    std::memcpy(z + v, &pair, sizeof pair);
    small &= Mask(Magnitudes(pair) < 0x1p10);
  }
  if ((small[0] & small[1]) == 0) [[unlikely]] {
    for (int f = 0; f < kFaceCount; ++f) DepthKey[f] = ExtendedDepthKey(f);
    return;
  }
  constexpr double kThird = 1.0 / 3, kRounder = 0x1.8p52, kMargin = 0.5 - 0x1p-30;
  // Faces f and f + 1: the keys in the low bits, and all ones in `near` in
  // the lanes whose mean is far enough from a half.
  const auto twoKeys = [&](int f, Bits2& near) {
    const Face& a = ModelFaces[f];
    const Face& b = ModelFaces[f + 1];
    const Doubles2 z0 = {z[a.corner[0]], z[b.corner[0]]}, z1 = {z[a.corner[1]], z[b.corner[1]]},
                   z2 = {z[a.corner[2]], z[b.corner[2]]};
    const Doubles2 mean = ((z0 + z1) + z2) * kThird;
    const Doubles2 shifted = mean + kRounder;
    near = Mask(Magnitudes(mean - (shifted - kRounder)) < kMargin);
    return AsBits(shifted);
  };
  // Every key first, then, in the rare frames with a face near a half, those
  // faces again from the extended computation.
  Bits2 allNear = ~Bits2{};
  for (int f = 0; f < kFaceCount; f += 2) {
    Bits2 near;
    const Bits2 keys = twoKeys(f, near);
    DepthKey[f] = std::int16_t(keys[0]);
    DepthKey[f + 1] = std::int16_t(keys[1]);
    allNear &= near;
  }
  if ((allNear[0] & allNear[1]) != 0) [[likely]] return;
  for (int f = 0; f < kFaceCount; f += 2) {
    Bits2 near;
    twoKeys(f, near);
    if (near[0] == 0) DepthKey[f] = ExtendedDepthKey(f);
    if (near[1] == 0) DepthKey[f + 1] = ExtendedDepthKey(f + 1);
  }
}

void FastSortFaces() {
  FastComputeDepthKeys();
  LoopIndex = kFaceCount - 1;  // where the plain identity loop over it ends
  SortDrawOrder();
}
