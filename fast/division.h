// Division of 16-bit values truncating towards zero, by multiplication with a
// reciprocal: the rasterizer divides thousands of times per frame by values
// that repeat along an edge or a span, and a hardware divide costs tens of
// cycles each time.
#pragma once

#include <array>
#include <cstdint>

namespace division_detail {

constexpr int kTableSize = 1024;

// ceil(2^32 / d) for d = 1 .. kTableSize - 1.
constexpr std::array<std::uint64_t, kTableSize> MakeReciprocals() {
  std::array<std::uint64_t, kTableSize> table{};
  for (std::uint64_t d = 1; d < kTableSize; ++d) table[d] = ((std::uint64_t(1) << 32) + d - 1) / d;
  return table;
}
inline constexpr std::array<std::uint64_t, kTableSize> kReciprocals = MakeReciprocals();

}  // namespace division_detail

// n / d truncated towards zero, for |n| <= 2^15 and 1 <= d < kTableSize:
// n * ceil(2^32 / d) lies within |n| * 2^-32 < 2^-17 of n / d * 2^32 on the
// side away from zero, too little to reach the next whole number away from
// zero (at least 1 / d beyond n / d unless n / d is whole), so its quotient
// by 2^32 truncated towards zero is n / d truncated towards zero.
inline std::int32_t DivideByCount(std::int32_t n, std::int32_t d) {
  const std::int64_t scaled = std::int64_t(n) * std::int64_t(division_detail::kReciprocals[d]);
  return std::int32_t(scaled / (std::int64_t(1) << 32));
}

// n / d truncated towards zero for |n| <= 2^15, d != 0; divisors outside the
// table, and negative ones, are divided by the processor.
inline std::int32_t DivideTruncating(std::int32_t n, std::int32_t d) {
  if (std::uint32_t(d - 1) >= std::uint32_t(division_detail::kTableSize - 1)) return n / d;
  return DivideByCount(n, d);
}

// Four 32-bit lanes of the compiler's generic vectors.
using Int32Lanes = std::int32_t __attribute__((vector_size(16)));

// n / d truncated towards zero in each lane, for |n| <= 2^15 and
// 1 <= d < 2^24, through one division of single-precision floats, which
// hold every such n and d exactly. The rounded quotient lies within
// |n / d| * 2^-24 <= 2^-9 / d of n / d. A whole quotient (at most 2^15 in
// size) is exact; any other lies at least 1 / d from every whole number
// (n / d = q + r / d with 0 < |r| < d), farther than the rounding moves it,
// so the rounded quotient lies strictly between the same two whole numbers
// and truncates to the same one.
inline Int32Lanes DivideByFloat(Int32Lanes n, Int32Lanes d) {
  using FloatLanes = float __attribute__((vector_size(16)));
  return __builtin_convertvector(__builtin_convertvector(n, FloatLanes) / __builtin_convertvector(d, FloatLanes),
                                 Int32Lanes);
}
