// Unsigned 128-bit steps of the software extended precision and of the sine:
// a 64 x 64 -> 128-bit product and a 128 / 64-bit quotient. The compiler's
// 128-bit integer is used where it has one; the portable forms beside it give
// the same results on any C++20 compiler, and the tests compare the two.
#pragma once

#include <cstdint>

struct Wide128 {
  std::uint64_t high, low;
};

// The product from 32-bit halves: four partial products and their carries.
constexpr Wide128 MultiplyWidePortable(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t aLow = a & 0xffffffff, aHigh = a >> 32, bLow = b & 0xffffffff, bHigh = b >> 32;
  const std::uint64_t lowLow = aLow * bLow, lowHigh = aLow * bHigh, highLow = aHigh * bLow;
  const std::uint64_t middle = (lowLow >> 32) + (lowHigh & 0xffffffff) + (highLow & 0xffffffff);
  return {aHigh * bHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32), (middle << 32) | (lowLow & 0xffffffff)};
}

// (high:low) / divisor and its remainder, for high < divisor (the quotient
// fits 64 bits): restoring division, one quotient bit per step.
constexpr std::uint64_t DivideWidePortable(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                                           std::uint64_t& remainder) {
  std::uint64_t quotient = 0;
  for (int bit = 63; bit >= 0; --bit) {
    const bool carry = high >> 63;  // the shifted remainder needs a 65th bit
    high = high << 1 | (low >> bit & 1);
    if (carry || high >= divisor) {
      high -= divisor;
      quotient |= std::uint64_t(1) << bit;
    }
  }
  remainder = high;
  return quotient;
}

#if defined(__SIZEOF_INT128__)

constexpr Wide128 MultiplyWide(std::uint64_t a, std::uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return {std::uint64_t(product >> 64), std::uint64_t(product)};
}

constexpr std::uint64_t DivideWide(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                                   std::uint64_t& remainder) {
  const unsigned __int128 dividend = static_cast<unsigned __int128>(high) << 64 | low;
  remainder = std::uint64_t(dividend % divisor);
  return std::uint64_t(dividend / divisor);
}

#else

constexpr Wide128 MultiplyWide(std::uint64_t a, std::uint64_t b) { return MultiplyWidePortable(a, b); }

constexpr std::uint64_t DivideWide(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                                   std::uint64_t& remainder) {
  return DivideWidePortable(high, low, divisor, remainder);
}

#endif
