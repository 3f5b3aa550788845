// Painter's order: one integer depth key per face, sorted every frame.
#pragma once

#include <cstdint>

// Keys, identity order, then the quicksort; leaves LoopIndex at 191.
void SortFaces();
// DepthKey[f] := the mean z of face f's corners, rounded half to even.
void ComputeDepthKeys();
// The same key computed wholly in extended precision: what ComputeDepthKeys'
// faster path in doubles must always agree with, and its fallback.
std::int16_t ExtendedDepthKey(int face);
// Sorts slots lo..hi of DepthKey, moving DrawOrder with the keys. The exact
// exchanges decide the order of equal keys, so they are kept as they are.
void QuickSortFaces(std::int16_t lo, std::int16_t hi);
