// The triangle with its edges and spans, for the usual triangle that lies
// inside the frame: both ends of a row walked together with a reciprocal in
// place of a division per row, and eight pixels of a span at a time.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "fast/division.h"
#include "fast/stages.h"
#include "fast/triangle.h"
#include "raster/triangle.h"
#include "scene/scene_state.h"

namespace {

constexpr int kFirstRow = 1;  // rows 0 and 199 are never written
constexpr int kLastRow = 198;

using Corner = FastCorner;

// The fast walk's own edge tables: where each side of the triangle crosses a
// row, end 1 for edges running down the screen, end 0 for the others.
std::int16_t EdgeX[200][2];
std::int16_t EdgeU[200][2];
std::int16_t EdgeV[200][2];

// Both ends of one of x, u and v at a row of a triangle, end 0 in lane 0: the
// 64-bit sums of the edges' walks.
using EndSums = std::int64_t __attribute__((vector_size(16)));
using EndSumHalves = std::int32_t __attribute__((vector_size(16)));
using EndSumWords = std::int16_t __attribute__((vector_size(16)));
using Ends = std::int16_t __attribute__((vector_size(4)));

// Enters the top halves of both lanes into the row's two ends in one store.
inline void EnterEnds(std::int16_t (&row)[2], EndSums sums) {
  constexpr bool kLittle = std::endian::native == std::endian::little;
  constexpr int kTopHalf = kLittle ? 1 : 0, kLowWord = kLittle ? 0 : 1;
  const auto halves = EndSumHalves(sums);
  const auto tops = EndSumWords(__builtin_shufflevector(halves, halves, kTopHalf, 2 + kTopHalf, 0, 0));
  const Ends ends = __builtin_shufflevector(tops, tops, kLowWord, 2 + kLowWord);
  std::memcpy(row, &ends, sizeof ends);
}

// An edge's walk from s seen from row y, one of its rows, walking down the
// screen: the sums t = |y - s.y| rows from s, and their change a row down,
// which steps an edge that runs up backwards towards s (the same sums as the
// walk from s, in the other order). Without branches: the directions follow
// no pattern.
struct DownWalk {
  DownWalk(const Corner& s, const Corner& e, int y)
      : s(s),
        e(e),
        m(division_detail::kReciprocals[std::abs(e.y - s.y)]),
        t(std::abs(y - s.y)),
        up((e.y - s.y) >> 31) {}
  void Start(std::int16_t Corner::*value, std::int64_t& sum, std::int64_t& down) const {
    const int difference = e.*value - s.*value;
    const std::int64_t towardsZero = (std::int64_t(difference) >> 63) & 0xffffffff;
    const std::int64_t step = std::int64_t(difference) * std::int64_t(m);
    sum = std::int64_t(s.*value) * (std::int64_t(1) << 32) + towardsZero + step * t;
    down = (step ^ up) - up;
  }
  const Corner &s, &e;
  std::uint64_t m;
  int t;
  std::int64_t up;  // all ones for an edge that runs up
};

// A triangle over rows top..bottom within 1..198 whose products cannot wrap,
// walked down its drawn rows once with both ends of a row entered together.
// The long edge, from the top corner to the bottom one, is one side; the two
// others, which meet at the third corner m, the other. Every row gets the
// values of the three edges' own walks, so their order does not matter:
// where two edges share a drawn row at the same end, both enter their common
// corner, and a horizontal edge (at the top: the bottom row is not drawn)
// enters its start, where the edge running up to that corner ends. The walk
// has no branch before the rows.
void WalkTriangleInside(const Corner (&c)[3], int top, int bottom) {
  // Of two corners' indices.
  const auto pick = [](bool which, int a, int b) { return b ^ ((a ^ b) & -int(which)); };
  // The long edge runs from corner is to ie.
  const int d0 = std::abs(c[1].y - c[0].y), d1 = std::abs(c[2].y - c[1].y), d2 = std::abs(c[0].y - c[2].y);
  const int first = (d0 >= d1) & (d0 >= d2), second = !first & (d1 >= d2);
  const int is = second + 2 * (1 - first - second), ie = pick(is == 2, 0, is + 1), im = pick(ie == 2, 0, ie + 1);
  // Running down, the long edge is end 1, and the other side runs up from ie
  // through im to is; running up, it is end 0 and the other side runs down.
  const bool down = c[is].y < c[ie].y;
  const DownWalk zero(c[pick(down, im, is)], c[pick(down, is, ie)], top);
  const DownWalk one(c[pick(down, is, ie)], c[pick(down, ie, im)], top);
  const DownWalk lower(c[pick(down, ie, im)], c[pick(down, im, is)], c[im].y);
  // From the third corner's row on, the other side's lower edge takes over its lane.
  const EndSums otherLane = EndSums{0, -1} ^ -std::int64_t(down);
  EndSums sums[3], downs[3], lowerSums[3], lowerDowns[3];
  const auto start = [&](int i, std::int16_t Corner::*value) {
    std::int64_t sum0, down0, sum1, down1, lowerSum, lowerDown;
    zero.Start(value, sum0, down0);
    one.Start(value, sum1, down1);
    lower.Start(value, lowerSum, lowerDown);
    sums[i] = EndSums{sum0, sum1};
    downs[i] = EndSums{down0, down1};
    lowerSums[i] = EndSums{lowerSum, lowerSum} & otherLane;
    lowerDowns[i] = EndSums{lowerDown, lowerDown} & otherLane;
  };
  start(0, &Corner::x);
  start(1, &Corner::u);
  start(2, &Corner::v);
  const auto walk = [&](int from, int to) {
    for (int y = from; y < to; ++y) {
      EnterEnds(EdgeX[y], sums[0]);
      EnterEnds(EdgeU[y], sums[1]);
      EnterEnds(EdgeV[y], sums[2]);
      for (int i = 0; i < 3; ++i) sums[i] += downs[i];
    }
  };
  walk(top, c[im].y);
  for (int i = 0; i < 3; ++i) {
    sums[i] = (sums[i] & ~otherLane) | lowerSums[i];
    downs[i] = (downs[i] & ~otherLane) | lowerDowns[i];
  }
  walk(c[im].y, bottom);
}

// Pixel k of a span reads row v0 + ((k * dv) >> 7), column u0 + ((k * du) >> 7)
// of the light map: 16-bit products and arithmetic shifts that round towards
// minus infinity. Row * 256 + column is formed modulo 65536: the light map is
// one ring of bytes. Eight pixels at a time in 16-bit lanes of the compiler's
// generic vectors: products and sums in unsigned lanes, which wrap exactly
// like that arithmetic, shifts in signed ones.
using Lanes = std::uint16_t __attribute__((vector_size(16)));
using SignedLanes = std::int16_t __attribute__((vector_size(16)));

// A span's steps du and dv (7 fractional bits) and v0 * 256 + u0, each in every lane.
struct SpanSteps {
  Lanes du, dv, origin;
};

// The light-map indices of pixels k .. k + 7.
inline Lanes Indices(const SpanSteps& steps, int k) {
  const Lanes ks = Lanes{0, 1, 2, 3, 4, 5, 6, 7} + std::uint16_t(k);
  const auto columns = Lanes(SignedLanes(ks * steps.du) >> 7);
  const auto rows = Lanes(SignedLanes(ks * steps.dv) >> 7);
  return Lanes(steps.origin + (rows << 8) + columns);
}

// The set-ups of the spans of an inside triangle, by row, in one object so
// that the rows reach them all from one address: the smaller end, the length
// less one and v0 * 256 + u0 (its 16 bits) in the first word of each row's
// pair, where the vectors of four rows leave them (the second word is not
// used); the steps du and dv.
struct {
  std::int16_t start[200][2], lengthLessOne[200][2], origin[200][2];
  std::int32_t du[200], dv[200];
} SpanSetUps;

// The set-ups of rows top..bottom - 1 of an inside triangle, whose ends the
// walk has entered: every x within 0..318 (so 1 <= n <= 319) and no product
// wrapped. The same values as the plain span's, four rows at a time in
// 16-bit lanes of the rows' two ends, of which only end 0's result counts,
// and 32-bit lanes of whole rows for the divisions; no branch on which end is
// the smaller. The last four rows read may reach below bottom, or above top
// near the table's end, into rows left by other triangles: their set-ups are
// never drawn, and even they divide by a length of 1 to 65536 (the length
// less one is taken as an unsigned 16-bit value).
void SetUpInsideSpans(int top, int bottom) {
  using Ends = std::int16_t __attribute__((vector_size(16)));  // end 0 and end 1 of four rows
  using Words = std::uint16_t __attribute__((vector_size(16)));
  using Rows = Int32Lanes;
  // End 0's word of each row as an unsigned value in the row's 32-bit lane:
  // the low half on a little-endian machine.
  constexpr bool kLittle = std::endian::native == std::endian::little;
  const auto end0 = [](Ends e) {
    using Bits = std::uint32_t __attribute__((vector_size(16)));
    const auto r = Bits(e);
    return Rows(kLittle ? r & 0xffff : r >> 16);
  };
  // The same word times 128, wrapped to 16 bits like the plain span's scaled
  // difference (which depends only on the difference modulo 2^16), then
  // sign-extended.
  const auto times128 = [](Ends e) {
    const auto r = Rows(e);
    return ((kLittle ? r : r >> 16) << 23) >> 16;
  };
  const auto other = [](Ends e) { return __builtin_shufflevector(e, e, 1, 0, 3, 2, 5, 4, 7, 6); };
  for (int y = top; y < bottom; y += 4) {
    const int at = std::min(y, 200 - 4);
    Ends x, u, v;
    std::memcpy(&x, EdgeX[at], sizeof x);
    std::memcpy(&u, EdgeU[at], sizeof u);
    std::memcpy(&v, EdgeV[at], sizeof v);
    // In end 0's word, all ones where the ends are exchanged: x0 > x1 (equal
    // ends are not).
    const auto exchange = Words(x > other(x));
    // The value at the smaller end, and the other end's value less that one
    // (e1 - e0, negated where the ends are exchanged), modulo 2^16: in
    // unsigned lanes, which wrap.
    const auto from = [&](Ends e) { return Words(e) + ((Words(other(e)) - Words(e)) & exchange); };
    const auto change = [&](Ends e) { return Ends(((Words(other(e)) - Words(e)) ^ exchange) - exchange); };
    const Ends lengthLessOne = change(x), origin = Ends((from(v) << 8) + from(u));
    const Rows n = end0(lengthLessOne) + 1;
    const Rows du = DivideByFloat(times128(change(u)), n), dv = DivideByFloat(times128(change(v)), n);
    const auto start = Ends(from(x));
    std::memcpy(SpanSetUps.start[at], &start, sizeof start);
    std::memcpy(SpanSetUps.lengthLessOne[at], &lengthLessOne, sizeof lengthLessOne);
    std::memcpy(SpanSetUps.origin[at], &origin, sizeof origin);
    std::memcpy(SpanSetUps.du + at, &du, sizeof du);
    std::memcpy(SpanSetUps.dv + at, &dv, sizeof dv);
  }
}

// The pixels of an inside span, which needs no clipping: pixels 1 .. n of row.
[[gnu::always_inline]] inline void InsideSpan(std::uint8_t* row, int n, const SpanSteps& steps,
                                              const std::uint8_t* map, std::uint8_t colourBase) {
  if (n >= 8) {
    // A span of eight pixels or more ends with the group n - 7 .. n, written
    // over part of the group before it with the same values: whole groups
    // only, and no loop of single pixels whose exit the predictor would miss.
    const auto whole = [&](int k) {
      const Lanes lanes = Indices(steps, k);
      std::uint8_t* const pixels = row + k;
#pragma GCC unroll 8
      for (int j = 0; j < 8; ++j) pixels[j] = std::uint8_t(map[std::uint16_t(lanes[j])] + colourBase);
    };
    for (int k = 1; k < n - 7; k += 8) whole(k);
    whole(n - 7);
    return;
  }
  // Shorter spans: pixel 1, then one test for each further pixel, each of
  // which flips only where the span's length crosses it.
  const Lanes lanes = Indices(steps, 1);
  const auto pixel = [&](int j) { row[1 + j] = std::uint8_t(map[std::uint16_t(lanes[j])] + colourBase); };
  pixel(0);
  if (n >= 2) pixel(1);
  if (n >= 3) pixel(2);
  if (n >= 4) pixel(3);
  if (n >= 5) pixel(4);
  if (n >= 6) pixel(5);
  if (n >= 7) pixel(6);
}

// Of three corners, without branches.
inline int Least(int a, int b, int c) { return std::min(std::min(a, b), c); }
inline int Greatest(int a, int b, int c) { return std::max(std::max(a, b), c); }

}  // namespace

void FastDrawCorners(const Corner (&c)[3], std::uint8_t colourBase) {
  const int xmin = Least(c[0].x, c[1].x, c[2].x), xmax = Greatest(c[0].x, c[1].x, c[2].x);
  const int ymin = Least(c[0].y, c[1].y, c[2].y), ymax = Greatest(c[0].y, c[1].y, c[2].y);
  const int ulow = Least(c[0].u, c[1].u, c[2].u), uhigh = Greatest(c[0].u, c[1].u, c[2].u);
  const int vlow = Least(c[0].v, c[1].v, c[2].v), vhigh = Greatest(c[0].v, c[1].v, c[2].v);
  // The usual triangle: within rows 1..198 and columns 0..318, and no edge's
  // difference times its row count, bounded by the box around the corners,
  // beyond the 16 bits.
  const int height = ymax - ymin;
  if (xmin >= 0 && xmax <= 318 && ymin >= kFirstRow && ymax <= kLastRow && (xmax - xmin) * height <= 32767 &&
      (uhigh - ulow) * height <= 32767 && (vhigh - vlow) * height <= 32767) {
    WalkTriangleInside(c, ymin, ymax);
    SetUpInsideSpans(ymin, ymax);
    // Neither segment moves while the rows are drawn.
    std::uint8_t* const screen = ScreenSeg;
    const std::uint8_t* const map = MapSeg;
    for (int y = ymin; y < ymax; ++y) {
      const SpanSteps steps{Lanes{} + std::uint16_t(SpanSetUps.du[y]), Lanes{} + std::uint16_t(SpanSetUps.dv[y]),
                            Lanes{} + std::uint16_t(SpanSetUps.origin[y][0])};
      InsideSpan(screen + y * 320 + SpanSetUps.start[y][0], SpanSetUps.lengthLessOne[y][0] + 1, steps, map,
                 colourBase);
    }
    return;
  }
  // Any other triangle is drawn as written.
  DrawTriangle(c[0].x, c[0].y, c[0].u, c[0].v, c[1].x, c[1].y, c[1].u, c[1].v, c[2].x, c[2].y, c[2].u, c[2].v,
               colourBase);
}
void FastDrawTriangle(std::int16_t x0, std::int16_t y0, std::int16_t u0, std::int16_t v0, std::int16_t x1,
                      std::int16_t y1, std::int16_t u1, std::int16_t v1, std::int16_t x2, std::int16_t y2,
                      std::int16_t u2, std::int16_t v2, std::uint8_t colourBase) {
  FastDrawCorners({{x0, y0, u0, v0}, {x1, y1, u1, v1}, {x2, y2, u2, v2}}, colourBase);
}
