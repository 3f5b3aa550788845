// Draws the face in draw slot LoopIndex as one light-mapped triangle.
#pragma once

#include <cstdint>

#include "driver/scene_state.h"
#include "platform/real6.h"

// Rounds every vertex's screen and light-map coordinates for the faces drawn
// next; run it whenever ViewVertices or VertexNormals change, before DrawFace.
void RoundFaceCorners();

// The screen x and y of the vertices and the x and y of their normals as the
// doubles they exactly are, with the ViewVertices and VertexNormals they were
// taken from. The transform and the vertex normals leave them as they store
// those; RoundFaceCorners rounds from them while ViewVertices and
// VertexNormals still equal the copies, and from the Real6 values otherwise.
struct CornerValues {
  alignas(16) double screenX[kVertexCount], screenY[kVertexCount];
  alignas(16) double normal[kVertexCount][2];  // x, y
  Vec3 screenFrom[kVertexCount], normalFrom[kVertexCount];
};
extern CornerValues CornerDoubles;

void DrawFace();

// DrawFace at each of `count` slots in turn, every one of them visible.
void DrawVisibleSlots(const std::uint8_t* slots, int count);

// A normal component in -1..1 becomes a light-map coordinate in 0..256: the
// product and the sum are each rounded as Real6 values, then the result is
// rounded half away from zero.
inline std::int16_t MapCoordinate(Real6 component) {
  constexpr Real6 k128 = Real6FromInt(128);
  return std::int16_t(RoundReal6(Real6Add(Real6Mul(component, k128), k128)));
}

// The same value through a double. For a component within -1..1, c * 128 + 128
// in a double is the exact sum (or within 2^-45 of it for tiny components),
// and the Real6 sum lies within 2^-30 of the exact one, so both round to the
// same whole number unless the sum lies next to a half. There, and outside
// -1..1, the Real6 arithmetic decides.
inline std::int16_t MapCoordinateThroughDouble(Real6 component) {
  const double sum = Real6ToDouble(component) * 128 + 128;
  // (RoundFaceCorners repeats these steps two lanes at a time.)
  if (sum >= 0 && sum <= 256) {
    const double raised = sum + 0.5;
    const int whole = int(raised);  // rounded down: the sum is not negative
    const double fraction = raised - whole;
    if (fraction > 0x1p-20 && fraction < 1 - 0x1p-20) return std::int16_t(whole);
  }
  return MapCoordinate(component);
}
