#include "geometry/depth_order.h"

#include <cmath>

#include "driver/scene_state.h"

std::int16_t DepthKeyExtended(Real6 z0, Real6 z1, Real6 z2) {
  const Extended sum = (Widen(z0) + Widen(z1)) + Widen(z2);
  return std::int16_t(RoundExt(sum / 3));
}

std::int16_t DepthKeyOf(Real6 z0, Real6 z1, Real6 z2) {
  // The same mean in doubles lies within (|z0| + |z1| + |z2|) * 2^-50 of the
  // extended one, so unless either lies this close to a half, both have the
  // same nearest integer. Halves, values near them and huge values take the
  // extended mean.
  const double a = Real6ToDouble(z0), b = Real6ToDouble(z1), c = Real6ToDouble(z2);
  const double mean = ((a + b) + c) / 3;
  const double margin = (std::fabs(a) + std::fabs(b) + std::fabs(c)) * 0x1p-48;
  if (mean > -16384 && mean < 16384) {
    const auto whole = std::int32_t(mean);     // towards zero
    const double fraction = mean - whole;      // exact; the sign of the mean
    const double fromHalf = std::fabs(fraction) - 0.5;
    // Rounded away from zero beyond the half; computed without a branch, as
    // the side of the half is a coin toss from face to face.
    const int away = (fromHalf > 0) * (mean < 0 ? -1 : 1);
    if (std::fabs(fromHalf) > margin) return std::int16_t(whole + away);
  }
  return DepthKeyExtended(z0, z1, z2);
}

void ComputeDepthKeys() {
  for (int f = 0; f < kFaceCount; ++f) {
    const Face& face = ModelFaces[f];
    DepthKey[f] = DepthKeyOf(ViewVertices[face.corner[0]].z, ViewVertices[face.corner[1]].z,
                             ViewVertices[face.corner[2]].z);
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
