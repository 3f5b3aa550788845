#include "geometry/depth_order.h"

#include <cfloat>
#include <cmath>

#include "driver/scene_state.h"

std::int16_t ExtendedDepthKey(int face) {
  const Face& corners = ModelFaces[face];
  const Extended sum = (Widen(ViewVertices[corners.corner[0]].z) + Widen(ViewVertices[corners.corner[1]].z)) +
                       Widen(ViewVertices[corners.corner[2]].z);
  return std::int16_t(RoundExt(sum / 3));
}

// The z values are Real6 values, so exactly doubles, and the mean in doubles
// is within 2^-50 * size of the exact one (size = |z0| + |z1| + |z2|: two
// sums, the factor 1/3 and the product, each within 2^-53 of its own size);
// the extended mean is within 2^-61 * size. While every |z| is below 2^10
// (the torus lies within 70 units of the origin) the size is below 2^12 and
// the two differ by less than 2^-38, so a double mean more than 2^-30 from
// every half rounds to the integer the extended mean rounds to. The rest
// (halves, which sums of Real6 values reach exactly, and frames with larger
// values) takes the extended computation.
void ComputeDepthKeys() {
  static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must round to double");
  double z[kVertexCount];
  bool small = true;
  for (int v = 0; v < kVertexCount; ++v) {
    z[v] = Real6ToDouble(ViewVertices[v].z);
    small &= std::fabs(z[v]) < 0x1p10;
  }
  if (!small) [[unlikely]] {
    for (int f = 0; f < kFaceCount; ++f) DepthKey[f] = ExtendedDepthKey(f);
    return;
  }
  constexpr double kThird = 1.0 / 3, kRounder = 0x1.8p52, kMargin = 0.5 - 0x1p-30;
  for (int f = 0; f < kFaceCount; ++f) {
    const Face& face = ModelFaces[f];
    const double mean = ((z[face.corner[0]] + z[face.corner[1]]) + z[face.corner[2]]) * kThird;
    const double nearest = (mean + kRounder) - kRounder;  // to an integer: |mean| < 2^51
    if (std::fabs(mean - nearest) < kMargin) [[likely]] {
      DepthKey[f] = std::int16_t(nearest);
    } else {
      DepthKey[f] = ExtendedDepthKey(f);
    }
  }
}

void QuickSortFaces(std::int16_t lo, std::int16_t hi) {
  std::int16_t i = lo, j = hi;
  const std::int16_t pivot = DepthKey[(lo + hi) / 2];
  do {
    while (DepthKey[i] < pivot) ++i;
    while (pivot < DepthKey[j]) --j;
    if (i <= j) {  // equal keys stop both scans and are exchanged too
      const std::int16_t key = DepthKey[i];
      DepthKey[i] = DepthKey[j];
      DepthKey[j] = key;
      const std::uint8_t face = DrawOrder[i];
      DrawOrder[i] = DrawOrder[j];
      DrawOrder[j] = face;
      ++i;
      --j;
    }
  } while (i <= j);
  if (lo < j) QuickSortFaces(lo, j);
  if (i < hi) QuickSortFaces(i, hi);
}

void SortFaces() {
  ComputeDepthKeys();
  for (LoopIndex = 0;; ++LoopIndex) {
    DrawOrder[LoopIndex] = std::uint8_t(LoopIndex);
    if (LoopIndex == 191) break;
  }
  QuickSortFaces(0, 191);
}
