// Draws the face in draw slot LoopIndex as one light-mapped triangle.
#pragma once

#include <cstdint>

#include "platform/real6.h"
#include "scene/scene_state.h"

void DrawFace();

// A projected coordinate rounded to a whole pixel, halves away from zero.
inline std::int16_t ScreenCoordinate(Real6 r) { return std::int16_t(RoundReal6(r)); }

// A normal component in -1..1 becomes a light-map coordinate in 0..256: the
// product and the sum are each rounded as Real6 values, then the result is
// rounded half away from zero.
inline std::int16_t MapCoordinate(Real6 component) {
  constexpr Real6 k128 = Real6FromInt(128);
  return std::int16_t(RoundReal6(Real6Add(Real6Mul(component, k128), k128)));
}

// Faces alternate by number between the palette's two ramps (63, not 64).
inline std::uint8_t ColourBase(int face) { return (face & 1) ? 0 : 63; }
