// Painter's order: one integer depth key per face, sorted every frame.
#pragma once

#include <cstdint>

#include "platform/real6.h"

// Keys, identity order, then the quicksort; leaves LoopIndex at 191.
void SortFaces();
// DepthKey[f] := the mean z of face f's corners, rounded half to even.
void ComputeDepthKeys();
// One key: ((z0 + z1) + z2) / 3 in extended precision, rounded half to even;
// DepthKeyOf finds it from doubles where they decide it.
std::int16_t DepthKeyOf(Real6 z0, Real6 z1, Real6 z2);
std::int16_t DepthKeyExtended(Real6 z0, Real6 z1, Real6 z2);
// Sorts slots lo..hi of DepthKey, moving DrawOrder with the keys. The exact
// exchanges decide the order of equal keys, so they are kept as they are.
void QuickSortFaces(std::int16_t lo, std::int16_t hi);
