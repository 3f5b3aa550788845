// Painter's order: one integer depth key per face, sorted every frame.
#pragma once

#include <cstdint>

// Keys, identity order, then the quicksort; leaves LoopIndex at 191.
void SortFaces();
// DepthKey[f] := ExtendedDepthKey(f) for every face.
void ComputeDepthKeys();
// The mean z of the face's corners in extended precision, rounded half to even.
std::int16_t ExtendedDepthKey(int face);
// Sorts slots lo..hi of DepthKey, moving DrawOrder with the keys: the
// quicksort below. Its exact exchanges decide the order of equal keys.
void QuickSortFaces(std::int16_t lo, std::int16_t hi);

// The quicksort as written: a Hoare partition around the middle slot's key,
// equal keys stopping both scans and being exchanged, then the left range
// before the right. Sorts keys[lo..hi] and moves order[] with them.
template <typename Key, typename Id>
constexpr void PlainQuickSort(Key* keys, Id* order, int lo, int hi) {
  int i = lo, j = hi;
  const Key pivot = keys[(lo + hi) / 2];
  do {
    while (keys[i] < pivot) ++i;
    while (pivot < keys[j]) --j;
    if (i <= j) {  // equal keys stop both scans and are exchanged too
      const Key key = keys[i];
      keys[i] = keys[j];
      keys[j] = key;
      const Id id = order[i];
      order[i] = order[j];
      order[j] = id;
      ++i;
      --j;
    }
  } while (i <= j);
  if (lo < j) PlainQuickSort(keys, order, lo, j);
  if (i < hi) PlainQuickSort(keys, order, i, hi);
}
