// The quicksort of the depth keys without a branch per key: its exchanges,
// and so its order of equal keys, are exactly the plain quicksort's.
#include "fast/slot_sort.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "geometry/depth_order.h"
#include "scene/scene_state.h"

namespace {

// During the sort a slot is 16 bits: its key byte, the keys' order in bytes
// below 128 (see MakeSlots), and above it the slot it came from, so that
// an exchange moves both at once. The sort numbers its slots from 1, so that
// 0 lies below every slot; the array runs 8 slots past the last one, read
// and not listed.
std::uint16_t Slots[1 + kFaceCount + 8];

constexpr unsigned KeyOf(std::uint16_t slot) { return slot & 0xffu; }
constexpr unsigned FromOf(std::uint16_t slot) { return slot >> 8; }

// A range of 2 slots: its pivot is the first key, so the pass exchanges the
// two unless the second key is the greater, and leaves nothing to sort.
void SortPair(int lo) {
  const std::uint16_t first = Slots[lo], second = Slots[lo + 1];
  const unsigned exchange = -unsigned(KeyOf(second) <= KeyOf(first));  // a mask, not a branch
  const std::uint16_t both = std::uint16_t((first ^ second) & exchange);
  Slots[lo] = std::uint16_t(first ^ both);
  Slots[lo + 1] = std::uint16_t(second ^ both);
}

// Ranges of 3 to 5 slots are sorted by table. The quicksort only ever
// compares keys, so its permutation of a range is decided by the order of
// the range's keys (ties included), which the count of smaller keys beside
// each slot describes; the table holds the plain quicksort's permutation for
// every such order, found by sorting the keys 0..n-1 in every arrangement.

// The order's number: slot s's count of smaller keys in base N digit s.
// (The loops here and below are unrolled: a loop's exit would be a
// mispredicted branch per range.)
template <int N>
constexpr int SmallOrder(const std::int32_t (&keys)[N]) {
  static_assert(N >= 3 && N <= 5);
  int smaller[N] = {};
#pragma GCC unroll 5
  for (int s = 0; s < N; ++s) {
#pragma GCC unroll 5
    for (int t = s + 1; t < N; ++t) {
      smaller[s] += keys[t] < keys[s];
      smaller[t] += keys[s] < keys[t];
    }
  }
  int order = 0;
#pragma GCC unroll 5
  for (int s = N - 1; s >= 0; --s) order = order * N + smaller[s];
  return order;
}

// n to the n: the arrangements of the keys 0..n-1 in n slots.
constexpr int Power(int n) {
  int power = 1;
  for (int s = 0; s < n; ++s) power *= n;
  return power;
}

// For each order: the source slot of each slot, in 3 bits each.
template <int N>
constexpr std::array<std::uint16_t, Power(N)> MakeSmallTable() {
  std::array<std::uint16_t, Power(N)> table{};
  for (int arrangement = 0; arrangement < Power(N); ++arrangement) {
    std::int32_t keys[N] = {};
    std::uint8_t source[N] = {};
    for (int s = 0, rest = arrangement; s < N; ++s, rest /= N) {
      keys[s] = rest % N;
      source[s] = std::uint8_t(s);
    }
    const int order = SmallOrder(keys);
    PlainQuickSort(keys, source, 0, N - 1);
    std::uint16_t packed = 0;
    for (int s = 0; s < N; ++s) packed |= std::uint16_t(source[s] << 3 * s);
    table[order] = packed;
  }
  return table;
}

template <int N>
constexpr std::array<std::uint16_t, Power(N)> kSmallTable = MakeSmallTable<N>();

// Sorts the N slots from lo by table, without a branch on the keys.
template <int N>
void SortSmallRange(int lo) {
  std::uint16_t slots[N];
  std::int32_t keys[N];
#pragma GCC unroll 5
  for (int s = 0; s < N; ++s) {
    slots[s] = Slots[lo + s];
    keys[s] = std::int32_t(KeyOf(slots[s]));
  }
  const unsigned source = kSmallTable<N>[SmallOrder(keys)];
#pragma GCC unroll 5
  for (int s = 0; s < N; ++s) Slots[lo + s] = slots[(source >> 3 * s) & 7];
}

// One Hoare partition pass of lo..hi without a branch per key. Its scans
// stop, in turn, at the slots whose keys are >= the pivot from the left and
// those whose keys are <= the pivot from the right; the k-th of each are
// exchanged for as long as the left one is not past the right one, and
// between the exchanged slots the keys are still the original ones. So the
// two lists of slots are made from the original keys first, then the
// exchanges done. Gives the i and j at which the pass ends.
// 0 is below every slot and 255 above; each list has room for every slot,
// its end mark and 8 bytes written past it.
std::uint8_t LeftStops[kFaceCount + 16];
std::uint8_t RightStops[kFaceCount + 9];  // RightStops[0] is below every slot

// A word's bytes and slots lie lowest first: little-endian only.
constexpr std::uint64_t kBytes = 0x0101010101010101u, kHighBits = 0x80 * kBytes;

// Byte by byte, the high bit set where x >= y, for bytes below 128: x + 128
// - y is 1 to 255, so no byte borrows from the next.
constexpr std::uint64_t NotBelow(std::uint64_t x, std::uint64_t y) { return ((x | kHighBits) - y) & kHighBits; }
// The 8 high bits as one byte, byte s's in bit s: each bit is multiplied to
// bit 56 + s, and no two products meet.
constexpr unsigned Gather(std::uint64_t high) { return unsigned((high * 0x0002040810204081u) >> 56); }

// A step's 8 keys in one word: the key bytes of slots s..s+3 in bytes 0, 2,
// 4, 6 and those of slots s+4..s+7 in bytes 1, 3, 5, 7, two masks and a
// shift from the 16 bytes of the slots.
constexpr int kSlotOfByte[8] = {0, 4, 1, 5, 2, 6, 3, 7};
std::uint64_t StepKeys(int s) {
  constexpr std::uint64_t kLowBytes = 0x00ff00ff00ff00ffu;
  std::uint64_t first, second;
  std::memcpy(&first, Slots + s, 8);
  std::memcpy(&second, Slots + s + 4, 8);
  return (first & kLowBytes) | (second & kLowBytes) << 8;
}

// For each byte of bits, bit b for the key in byte b: the positions of the
// slots set, lowest first, one byte each, and how many there are.
struct Spread {
  std::uint64_t positions;
  std::uint8_t count;
};
constexpr std::array<Spread, 256> MakeSpreads() {
  std::array<Spread, 256> spreads{};
  for (int bits = 0; bits < 256; ++bits) {
    for (int slot = 0; slot < 8; ++slot) {
      int b = 0;
      while (kSlotOfByte[b] != slot) ++b;
      if (bits >> b & 1) spreads[bits].positions |= std::uint64_t(slot) << 8 * spreads[bits].count++;
    }
  }
  return spreads;
}
constexpr std::array<Spread, 256> kSpreads = MakeSpreads();

// The bits of a last step's first 8 - m slots, m = 0..7.
constexpr std::array<std::uint8_t, 8> kLastStep = [] {
  std::array<std::uint8_t, 8> masks{};
  for (int m = 0; m < 8; ++m) {
    for (int b = 0; b < 8; ++b) masks[m] |= std::uint8_t((kSlotOfByte[b] < 8 - m) << b);
  }
  return masks;
}();

void Partition(int lo, int hi, int& i, int& j) {
  const std::uint64_t pivot = kBytes * KeyOf(Slots[(lo + hi) / 2]);
  std::uint8_t* leftEnd = LeftStops;
  std::uint8_t* rightEnd = RightStops + 1;
  // Eight slots a step, listed by table; in the last step the slots past hi
  // are masked off the right list. In the left one they come after every
  // stop up to hi, where they only stand for its end: no right stop lies
  // past them.
  const auto list = [&](int s, unsigned inRange) {
    const std::uint64_t keys = StepKeys(s);
    const Spread& left = kSpreads[Gather(NotBelow(keys, pivot))];
    const Spread& right = kSpreads[Gather(NotBelow(pivot, keys)) & inRange];
    const std::uint64_t first = kBytes * unsigned(s);
    const std::uint64_t lefts = left.positions + first, rights = right.positions + first;
    std::memcpy(leftEnd, &lefts, 8);
    leftEnd += left.count;
    std::memcpy(rightEnd, &rights, 8);
    rightEnd += right.count;
  };
  const unsigned lastStep = kLastStep[~(hi - lo) & 7];  // its slots up to hi
  int s = lo;
  do {
    list(s, s + 8 > hi ? lastStep : 0xffu);
    s += 8;
  } while (s <= hi);
  *leftEnd = 255;
  RightStops[0] = 0;
  // The stops from the right are read from the end of their list down. The
  // pivot's own slot is in both lists, so there is at least one exchange.
  const std::uint8_t* nextLeft = LeftStops;
  const std::uint8_t* nextRight = rightEnd - 1;
  int left, right;
  do {
    left = *nextLeft++;
    right = *nextRight--;
    const std::uint16_t slot = Slots[left];
    Slots[left] = Slots[right];
    Slots[right] = slot;
  } while (*nextLeft <= *nextRight);
  // After the last exchange the scans would stop at the next stop or at the
  // other scan's exchanged slot, whichever comes first; a slot exchanged
  // with itself ends the pass at once.
  const int scanLeft = std::min(int(*nextLeft), right), scanRight = std::max(int(*nextRight), left);
  const int itself = -int(left == right);  // a mask, not a branch
  i = ((left + 1) & itself) | (scanLeft & ~itself);
  j = ((left - 1) & itself) | (scanRight & ~itself);
}

// Sorts slots lo..hi.
void SortSlots(int lo, int hi) {
  // Ranges of 6 slots or more wait on a stack, the right range below the left
  // one, so that the left range is partitioned first; ranges of 2 to 5 slots
  // are put aside, by size, and sorted at the end. The ranges are disjoint,
  // so the order in which they are sorted changes nothing, and every range
  // is smaller than the one it came from. Where a range goes is decided
  // without a branch; the fifth list takes the rest, unkept.
  std::uint8_t rangeLo[kFaceCount], rangeHi[kFaceCount], smallLo[5][kFaceCount];
  int ranges = 0, smalls[5] = {};
  const auto keep = [&](int first, int last) {
    rangeLo[ranges] = std::uint8_t(first);
    rangeHi[ranges] = std::uint8_t(last);
    ranges += last - first >= 5;
    const int list = int(std::min(unsigned(last - first - 1), 4u));
    smallLo[list][smalls[list]] = std::uint8_t(first);
    smalls[list] += list < 4;
  };
  keep(lo, hi);
  while (ranges > 0) {
    --ranges;
    const int first = rangeLo[ranges], last = rangeHi[ranges];
    int i, j;
    Partition(first, last, i, j);
    keep(i, last);
    keep(first, j);
  }
  for (int r = 0; r < smalls[0]; ++r) SortPair(smallLo[0][r]);
  for (int r = 0; r < smalls[1]; ++r) SortSmallRange<3>(smallLo[1][r]);
  for (int r = 0; r < smalls[2]; ++r) SortSmallRange<4>(smallLo[2][r]);
  for (int r = 0; r < smalls[3]; ++r) SortSmallRange<5>(smallLo[3][r]);
}

// How the keys of a sort became bytes below 128.
enum class KeyBytes {
  kOffset,   // key - the least key: the keys span less than 128
  kRank,     // the key's rank among the distinct keys
  kTooMany,  // more than 128 distinct keys: not made
};

// Slots 1.. for keys[lo..hi] as MakeSlots makes them, from the keys' ranks
// found by sorting them. Out of the way of the common code: only keys that
// span 256 or more come here, which the demo's never do.
[[gnu::cold]] KeyBytes MakeSortedRankSlots(const std::int16_t* keys, int lo, int hi) {
  std::int16_t distinct[kFaceCount];
  std::int16_t* const last = std::copy(keys + lo, keys + hi + 1, distinct);
  std::sort(distinct, last);
  std::int16_t* const end = std::unique(distinct, last);
  if (end - distinct > 128) return KeyBytes::kTooMany;
  for (int s = 0; s < hi - lo + 1; ++s) {
    Slots[1 + s] = std::uint16_t((std::lower_bound(distinct, end, keys[lo + s]) - distinct) | s << 8);
  }
  return KeyBytes::kRank;
}

// DepthKey[lo..hi] and DrawOrder[lo..hi] by the quicksort as written, for
// keys with more than 128 distinct values (never the demo's).
[[gnu::cold]] void SortPlainly(int lo, int hi) { PlainQuickSort(DepthKey, DrawOrder, lo, hi); }

// The keys 8 at a time (the rest one at a time): GCC's generic vectors,
// which the compiler turns into the processor's own or into plain code.
using Shorts8 = std::int16_t __attribute__((vector_size(16)));
using Words8 = std::uint16_t __attribute__((vector_size(16)));
using Bytes8 = std::uint8_t __attribute__((vector_size(8)));

// Slots 1.. for keys[lo..hi]: key bytes in the keys' order, each slot coming
// from itself (keys[lo]'s slot from 0); least := the least key.
KeyBytes MakeSlots(const std::int16_t* keys, int lo, int hi, int& least) {
  const int size = hi - lo + 1, eights = size / 8 * 8;
  int most = least = keys[lo];
  if (eights > 0) {
    Shorts8 low, high;
    std::memcpy(&low, keys + lo, 16);
    high = low;
    for (int s = 8; s < eights; s += 8) {
      Shorts8 group;
      std::memcpy(&group, keys + lo + s, 16);
      low = group < low ? group : low;
      high = group > high ? group : high;
    }
    for (int k = 0; k < 8; ++k) {
      least = std::min(least, int(low[k]));
      most = std::max(most, int(high[k]));
    }
  }
  for (int s = lo + eights; s <= hi; ++s) {
    least = std::min(least, int(keys[s]));
    most = std::max(most, int(keys[s]));
  }
  std::uint16_t* const slots = Slots + 1;  // slot 1 takes keys[lo]
  if (most - least < 128) [[likely]] {
    // key - least in 16 bits, the slot's own number above it.
    Words8 from = {0, 1 << 8, 2 << 8, 3 << 8, 4 << 8, 5 << 8, 6 << 8, 7 << 8};
    for (int s = 0; s < eights; s += 8, from += 8 << 8) {
      Words8 group;
      std::memcpy(&group, keys + lo + s, 16);
      const Words8 made = (group - std::uint16_t(least)) | from;
      std::memcpy(slots + s, &made, 16);
    }
    for (int s = eights; s < size; ++s) slots[s] = std::uint16_t((keys[lo + s] - least) | s << 8);
    return KeyBytes::kOffset;
  }
  // Ranks: by counting while the keys span less than 256 (the demo's keys
  // at times span 128 or 129), or else by sorting.
  if (most - least < 256) {
    std::uint8_t present[256] = {}, rank[256];
    for (int s = lo; s <= hi; ++s) present[keys[s] - least] = 1;
    int count = 0;
    for (int v = 0; v <= most - least; ++v) {
      rank[v] = std::uint8_t(count);
      count += present[v];
    }
    if (count > 128) return KeyBytes::kTooMany;
    for (int s = 0; s < size; ++s) slots[s] = std::uint16_t(rank[keys[lo + s] - least] | s << 8);
    return KeyBytes::kRank;
  }
  return MakeSortedRankSlots(keys, lo, hi);
}

// After the sort: from[s] := the slot slot s + 1 came from, and the sorted
// keys back into DepthKey[lo..hi], from the bytes or by those slots.
void Unpack(KeyBytes made, int least, int lo, int hi, std::uint8_t* from) {
  const int size = hi - lo + 1, eights = size / 8 * 8;
  const std::uint16_t* const slots = Slots + 1;
  for (int s = 0; s < eights; s += 8) {
    Words8 group;
    std::memcpy(&group, slots + s, 16);
    const Bytes8 sources = __builtin_convertvector(group >> 8, Bytes8);
    std::memcpy(from + s, &sources, 8);
  }
  for (int s = eights; s < size; ++s) from[s] = std::uint8_t(FromOf(slots[s]));
  if (made == KeyBytes::kOffset) [[likely]] {
    for (int s = 0; s < eights; s += 8) {
      Words8 group;
      std::memcpy(&group, slots + s, 16);
      const Words8 sorted = (group & 0xff) + std::uint16_t(least);
      std::memcpy(DepthKey + lo + s, &sorted, 16);
    }
    for (int s = eights; s < size; ++s) DepthKey[lo + s] = std::int16_t(KeyOf(slots[s]) + least);
    return;
  }
  std::int16_t keys[kFaceCount];
  std::copy(DepthKey + lo, DepthKey + hi + 1, keys);
  for (int s = 0; s < size; ++s) DepthKey[lo + s] = keys[from[s]];
}

}  // namespace

void FastQuickSortFaces(std::int16_t lo, std::int16_t hi) {
  int least;
  const KeyBytes made = MakeSlots(DepthKey, lo, hi, least);
  if (made == KeyBytes::kTooMany) [[unlikely]] {
    SortPlainly(lo, hi);
    return;
  }
  const int size = hi - lo + 1;
  SortSlots(1, size);
  std::uint8_t from[kFaceCount];
  Unpack(made, least, lo, hi, from);
  std::uint8_t order[kFaceCount];
  std::copy(DrawOrder + lo, DrawOrder + hi + 1, order);
  for (int s = 0; s < size; ++s) DrawOrder[lo + s] = order[from[s]];
}

void SortDrawOrder() {
  // The identity order is the slots' own, and DrawOrder is written once, sorted.
  int least;
  const KeyBytes made = MakeSlots(DepthKey, 0, 191, least);
  if (made == KeyBytes::kTooMany) [[unlikely]] {
    for (int f = 0; f < kFaceCount; ++f) DrawOrder[f] = std::uint8_t(f);
    SortPlainly(0, 191);
    return;
  }
  SortSlots(1, kFaceCount);
  Unpack(made, least, 0, 191, DrawOrder);
}
