#include "geometry/depth_order.h"

#include "driver/scene_state.h"

void ComputeDepthKeys() {
  for (int f = 0; f < kFaceCount; ++f) {
    const Face& face = ModelFaces[f];
    const Extended sum = (Widen(ViewVertices[face.corner[0]].z) + Widen(ViewVertices[face.corner[1]].z)) +
                          Widen(ViewVertices[face.corner[2]].z);
    DepthKey[f] = std::int16_t(RoundExt(sum / 3));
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
