// The fast quicksort of DepthKey with DrawOrder (little-endian only).
#pragma once

#include <cstdint>

// Sorts slots lo..hi of DepthKey, moving DrawOrder with the keys: exactly
// the exchanges of QuickSortFaces.
void FastQuickSortFaces(std::int16_t lo, std::int16_t hi);

// DrawOrder := the identity, then slots 0..191 sorted as above.
void SortDrawOrder();
