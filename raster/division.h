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

// n / d truncated towards zero, d != 0. For |n|, |d| <= 2^15 the product of
// |n| and ceil(2^32 / |d|) exceeds |n| / |d| * 2^32 by less than 2^-17 * 2^32,
// too little to reach the next integer, so the quotient is exact.
inline std::int32_t DivideTruncating(std::int32_t n, std::int32_t d) {
  const std::uint32_t magnitude = std::uint32_t(d < 0 ? -d : d);
  if (magnitude >= division_detail::kTableSize) return n / d;
  const std::uint32_t dividend = std::uint32_t(n < 0 ? -n : n);
  const auto quotient = std::int32_t((dividend * division_detail::kReciprocals[magnitude]) >> 32);
  return (n < 0) != (d < 0) ? -quotient : quotient;
}
