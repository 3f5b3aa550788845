#include "geometry/depth_order.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

#include "driver/scene_state.h"

std::int16_t ExtendedDepthKey(int face) {
  const Face& corners = ModelFaces[face];
  const Extended sum = (Widen(ViewVertices[corners.corner[0]].z) + Widen(ViewVertices[corners.corner[1]].z)) +
                       Widen(ViewVertices[corners.corner[2]].z);
  return std::int16_t(RoundExt(sum / 3));
}

// The z values are Real6 values, so exactly doubles, and the mean in doubles
// is within 2^-50 * size of the exact one (size = |z0| + |z1| + |z2|: two
// sums, the factor 1/3 and the product, each within 2^-53 of its own size);
// the extended mean is within 2^-61 * size. While every |z| is below 2^10
// (the torus lies within 70 units of the origin) the size is below 2^12 and
// the two differ by less than 2^-38, so a double mean more than 2^-30 from
// every half rounds to the integer the extended mean rounds to. The rest
// (halves, which sums of Real6 values reach exactly, and frames with larger
// values) takes the extended computation.
void ComputeDepthKeys() {
  static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must round to double");
  double z[kVertexCount];
  bool small = true;
  for (int v = 0; v < kVertexCount; ++v) {
    z[v] = Real6ToDouble(ViewVertices[v].z);
    small &= std::fabs(z[v]) < 0x1p10;
  }
  if (!small) [[unlikely]] {
    for (int f = 0; f < kFaceCount; ++f) DepthKey[f] = ExtendedDepthKey(f);
    return;
  }
  constexpr double kThird = 1.0 / 3, kRounder = 0x1.8p52, kMargin = 0.5 - 0x1p-30;
  for (int f = 0; f < kFaceCount; ++f) {
    const Face& face = ModelFaces[f];
    const double mean = ((z[face.corner[0]] + z[face.corner[1]]) + z[face.corner[2]]) * kThird;
    const double nearest = (mean + kRounder) - kRounder;  // to an integer: |mean| < 2^51
    if (std::fabs(mean - nearest) < kMargin) [[likely]] {
      DepthKey[f] = std::int16_t(nearest);
    } else {
      DepthKey[f] = ExtendedDepthKey(f);
    }
  }
}

namespace {

// During the sort a slot is one integer, its key times 256 plus its face id,
// so that one exchange moves both, and a key compares with the pivot key p
// as the slot compares with p * 256 (key < p) or (p + 1) * 256 (key <= p).
std::int32_t Slots[kFaceCount + 1];  // one past the last, read and not listed

constexpr std::int32_t KeyPart(std::int32_t slot) { return slot & ~0xff; }

// A range of 2 slots: its pivot is the first key, so the pass exchanges the
// two unless the second key is the greater, and leaves nothing to sort.
void SortPair(int lo) {
  const std::int32_t first = Slots[lo], second = Slots[lo + 1];
  const std::int32_t exchange = -std::int32_t(KeyPart(second) <= KeyPart(first));  // a mask, not a branch
  const std::int32_t difference = (first ^ second) & exchange;
  Slots[lo] = first ^ difference;
  Slots[lo + 1] = second ^ difference;
}

// Ranges of 3 and 4 slots are sorted by table. The quicksort only ever
// compares keys, so its permutation of a range is decided by the order of
// the range's keys (ties included), which the count of smaller keys beside
// each slot describes; the table holds the plain quicksort's permutation for
// every such order, found by sorting the keys 0..n-1 in every arrangement.

// The order's number: slot s's count of smaller keys in base 4 digit s.
template <int N>
constexpr int SmallOrder(const std::int32_t (&keys)[N]) {
  static_assert(N == 3 || N == 4);
  int smaller[4] = {};
  const auto count = [&](int s, int t) {
    smaller[s] += keys[t] < keys[s];
    smaller[t] += keys[s] < keys[t];
  };
  count(0, 1);
  count(0, 2);
  count(1, 2);
  if constexpr (N == 4) {
    count(0, 3);
    count(1, 3);
    count(2, 3);
  }
  return smaller[0] | smaller[1] << 2 | smaller[2] << 4 | smaller[3] << 6;
}

// For each order: the source slot of each slot, in 2 bits each.
template <int N>
constexpr std::array<std::uint8_t, 1 << 2 * N> MakeSmallTable() {
  std::array<std::uint8_t, 1 << 2 * N> table{};
  int arrangements = 1;
  for (int s = 0; s < N; ++s) arrangements *= N;
  for (int arrangement = 0; arrangement < arrangements; ++arrangement) {
    std::int32_t keys[N] = {};
    std::uint8_t source[N] = {};
    for (int s = 0, rest = arrangement; s < N; ++s, rest /= N) {
      keys[s] = rest % N;
      source[s] = std::uint8_t(s);
    }
    const int order = SmallOrder(keys);
    PlainQuickSort(keys, source, 0, N - 1);
    std::uint8_t packed = 0;
    for (int s = 0; s < N; ++s) packed |= std::uint8_t(source[s] << 2 * s);
    table[order] = packed;
  }
  return table;
}

template <int N>
constexpr std::array<std::uint8_t, 1 << 2 * N> kSmallTable = MakeSmallTable<N>();

// Sorts the N slots from lo by table, without a branch on the keys.
template <int N>
void SortSmallRange(int lo) {
  const std::int32_t slot[4] = {Slots[lo], Slots[lo + 1], Slots[lo + 2], N == 4 ? Slots[lo + 3] : 0};
  std::int32_t keys[N];
  for (int s = 0; s < N; ++s) keys[s] = KeyPart(slot[s]);
  const unsigned source = kSmallTable<N>[SmallOrder(keys)];
  Slots[lo] = slot[source & 3];
  Slots[lo + 1] = slot[(source >> 2) & 3];
  Slots[lo + 2] = slot[(source >> 4) & 3];
  if constexpr (N == 4) Slots[lo + 3] = slot[(source >> 6) & 3];
}

// One Hoare partition pass of lo..hi without a branch per key. Its scans
// stop, in turn, at the slots whose keys are >= the pivot from the left and
// those whose keys are <= the pivot from the right; the k-th of each are
// exchanged for as long as the left one is not past the right one, and
// between the exchanged slots the keys are still the original ones. So the
// two lists of slots are made from the original keys first, then the
// exchanges done. Gives the i and j at which the pass ends.
// Each list has room for every slot, its end mark and the masked last write.
std::int16_t LeftStops[kFaceCount + 2];
std::int16_t RightStops[kFaceCount + 2];  // RightStops[0] is below every slot

void Partition(int lo, int hi, int& i, int& j) {
  const std::int32_t below = KeyPart(Slots[(lo + hi) / 2]), above = below + 256;
  std::int16_t* leftEnd = LeftStops;
  std::int16_t* rightEnd = RightStops + 1;
  // Two slots a step; a last odd slot is listed with a mask, not a branch
  // (past the end, when there is none, nothing is listed).
  const auto list = [&](int s, bool inRange) {
    const std::int32_t slot = Slots[s];
    *leftEnd = std::int16_t(s);
    leftEnd += inRange & (slot >= below);
    *rightEnd = std::int16_t(s);
    rightEnd += inRange & (slot < above);
  };
  int s = lo;
  for (; s < hi; s += 2) {
    list(s, true);
    list(s + 1, true);
  }
  list(s, s == hi);
  *leftEnd = INT16_MAX;
  RightStops[0] = -1;
  // The stops from the right are read from the end of their list down. The
  // pivot's own slot is in both lists, so there is at least one exchange.
  const std::int16_t* nextLeft = LeftStops;
  const std::int16_t* nextRight = rightEnd - 1;
  int left, right;
  do {
    left = *nextLeft++;
    right = *nextRight--;
    const std::int32_t slot = Slots[left];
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

// Sorts slots lo..hi of Slots.
void SortSlots(int lo, int hi) {
  // Ranges of 5 slots or more wait on a stack, the right range below the left
  // one, so that the left range is partitioned first; ranges of 2, 3 and 4
  // slots are put aside, by size, and sorted at the end. The ranges are
  // disjoint, so the order in which they are sorted changes nothing, and
  // every range is smaller than the one it came from. Where a range goes is
  // decided without a branch; the fourth list takes the rest, unkept.
  std::uint8_t rangeLo[kFaceCount], rangeHi[kFaceCount], smallLo[4][kFaceCount];
  int ranges = 0, smalls[4] = {};
  const auto keep = [&](int first, int last) {
    rangeLo[ranges] = std::uint8_t(first);
    rangeHi[ranges] = std::uint8_t(last);
    ranges += last - first >= 4;
    const int list = int(std::min(unsigned(last - first - 1), 3u));
    smallLo[list][smalls[list]] = std::uint8_t(first);
    smalls[list] += list < 3;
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
}

void Unpack(int lo, int hi) {
  for (int s = lo; s <= hi; ++s) {
    DepthKey[s] = std::int16_t(Slots[s] >> 8);
    DrawOrder[s] = std::uint8_t(Slots[s]);
  }
}

}  // namespace

void QuickSortFaces(std::int16_t lo, std::int16_t hi) {
  for (int s = lo; s <= hi; ++s) Slots[s] = DepthKey[s] * 256 + DrawOrder[s];
  SortSlots(lo, hi);
  Unpack(lo, hi);
}

void SortFaces() {
  ComputeDepthKeys();
  // The identity order goes straight into the slots, and DrawOrder is written
  // once, sorted; LoopIndex is left where the identity loop over it ends.
  for (int f = 0; f < kFaceCount; ++f) Slots[f] = DepthKey[f] * 256 + f;
  LoopIndex = 191;
  SortSlots(0, 191);
  Unpack(0, 191);
}
