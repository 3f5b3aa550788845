// The 128-bit integer steps the tests' exact models take, on Wide128's two
// 64-bit words: 32-bit processors have no __int128.
#pragma once

#include <bit>
#include <cstdint>

#include "platform/wide_arithmetic.h"

constexpr Wide128 Wide(std::uint64_t low) { return {0, low}; }

constexpr bool operator==(Wide128 a, Wide128 b) { return a.high == b.high && a.low == b.low; }
constexpr bool operator<(Wide128 a, Wide128 b) { return a.high != b.high ? a.high < b.high : a.low < b.low; }

constexpr Wide128 operator+(Wide128 a, Wide128 b) {
  const std::uint64_t low = a.low + b.low;
  return {a.high + b.high + (low < a.low), low};
}

// Modulo 2^128, as unsigned arithmetic is.
constexpr Wide128 operator-(Wide128 a, Wide128 b) { return {a.high - b.high - (a.low < b.low), a.low - b.low}; }

constexpr Wide128 operator&(Wide128 a, Wide128 b) { return {a.high & b.high, a.low & b.low}; }

// Shifts by 0 to 127 bits.
constexpr Wide128 operator<<(Wide128 x, int n) {
  if (n == 0) return x;
  if (n >= 64) return {x.low << (n - 64), 0};
  return {x.high << n | x.low >> (64 - n), x.low << n};
}
constexpr Wide128 operator>>(Wide128 x, int n) {
  if (n == 0) return x;
  if (n >= 64) return {0, x.high >> (n - 64)};
  return {x.high >> n, x.low >> n | x.high << (64 - n)};
}

// The number of bits up to the highest one (0 for zero).
constexpr int BitLength(Wide128 x) {
  return x.high ? 128 - std::countl_zero(x.high) : 64 - std::countl_zero(x.low);
}
