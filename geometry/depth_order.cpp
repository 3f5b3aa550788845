/*
 * Rebuilds the keys and the drawing order from nothing on each SortFaces call, taking depth from
 * ViewVertices, which must already hold the turned vertices.
 */
#include "geometry/depth_order.h"

#include "scene/scene_state.h"

std::int16_t ExtendedDepthKey(int face) {
  const Face& corners = ModelFaces[face];
  // The additions in this order, the division last, nothing stored between.
  const Extended sum = (Widen(ViewVertices[corners.corner[0]].z) + Widen(ViewVertices[corners.corner[1]].z)) +
                       Widen(ViewVertices[corners.corner[2]].z);
  return std::int16_t(RoundExt(sum / Extended(3)));
}

void ComputeDepthKeys() {
  for (int f = 0; f < kFaceCount; ++f) DepthKey[f] = ExtendedDepthKey(f);
}

void QuickSortFaces(std::int16_t lo, std::int16_t hi) { PlainQuickSort(DepthKey, DrawOrder, lo, hi); }

void SortFaces() {
  ComputeDepthKeys();
  for (LoopIndex = 0;; ++LoopIndex) {
    DrawOrder[LoopIndex] = std::uint8_t(LoopIndex);
    // Leaving before the increment keeps LoopIndex at kFaceCount - 1, not one past it.
    if (LoopIndex == kFaceCount - 1) break;
  }
  QuickSortFaces(0, kFaceCount - 1);
}
