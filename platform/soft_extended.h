// The x87 80-bit extended format in software: a 64-bit significand with its
// leading bit explicit, a 15-bit exponent biased by 16383 and a sign. Every
// operation is rounded once, to nearest with ties to even, to exactly the
// result the x87 gives with 64-bit precision; results below the normal range
// are denormalised and rounded as the x87 does with underflow masked.
//
// Invalid operations, divisions by zero and overflows are the run-time errors
// 207, 200 and 205, raised by the operation itself at its caller's address:
// no processor trap is needed. NaNs and infinities therefore never arise
// from the checked operations; a NaN operand counts as an invalid operation.
#pragma once

#include <bit>
#include <compare>
#include <concepts>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "platform/wide_arithmetic.h"

// The fault flags of one operation, as the x87 status word numbers them.
enum SoftExtendedFlag : unsigned {
  kSoftInvalid = 0x01,
  kSoftDivideByZero = 0x04,
  kSoftOverflow = 0x08,
};

struct SoftExtended {
  std::uint64_t significand;   // bit 63 is the explicit leading bit
  std::uint16_t signExponent;  // bit 15 the sign, bits 0..14 the biased exponent

  static constexpr int kBias = 16383;
  static constexpr int kMaxExponent = 0x7fff;  // infinities and NaNs

  SoftExtended() = default;

  static constexpr SoftExtended FromBits(std::uint16_t signExponent, std::uint64_t significand) {
    SoftExtended x{};
    x.significand = significand;
    x.signExponent = signExponent;
    return x;
  }

  // Whole numbers of up to 64 bits convert exactly.
  template <std::integral T>
  constexpr SoftExtended(T value) : significand(0), signExponent(0) {
    bool negative = false;
    std::uint64_t magnitude;
    if constexpr (std::is_signed_v<T>) {
      negative = value < 0;
      magnitude = negative ? 0 - std::uint64_t(value) : std::uint64_t(value);
    } else {
      magnitude = std::uint64_t(value);
    }
    if (magnitude == 0) return;
    const int shift = std::countl_zero(magnitude);
    significand = magnitude << shift;
    signExponent = std::uint16_t((negative ? 0x8000 : 0) | (kBias + 63 - shift));
  }

  // float and double convert exactly, their subnormals included. (The
  // builtin: not every C++20 library has std::bit_cast yet.)
  constexpr SoftExtended(float value) : SoftExtended(FromBinary(__builtin_bit_cast(std::uint32_t, value), 23, 8)) {}
  constexpr SoftExtended(double value) : SoftExtended(FromBinary(__builtin_bit_cast(std::uint64_t, value), 52, 11)) {}
  // Exact where long double is the x87 format, as in the tests' literals;
  // elsewhere rounded to nearest.
  SoftExtended(long double value);

  // Rounded to nearest, for messages and tests.
  explicit operator double() const;

  constexpr bool Negative() const { return signExponent >> 15; }
  constexpr int BiasedExponent() const { return signExponent & 0x7fff; }
  constexpr bool IsZero() const { return significand == 0 && BiasedExponent() == 0; }
  constexpr bool IsNaN() const {
    return (BiasedExponent() == kMaxExponent && (significand << 1) != 0) ||
           (BiasedExponent() != 0 && !(significand >> 63));  // unnormals: invalid operands on the x87
  }

 private:
  // An IEEE binary value of the given field widths, widened.
  static constexpr SoftExtended FromBinary(std::uint64_t bits, int fractionBits, int exponentBits) {
    const int binaryBias = (1 << (exponentBits - 1)) - 1;
    const auto sign = std::uint16_t((bits >> (fractionBits + exponentBits)) & 1) << 15;
    const int exponent = int((bits >> fractionBits) & ((std::uint64_t(1) << exponentBits) - 1));
    const std::uint64_t fraction = bits & ((std::uint64_t(1) << fractionBits) - 1);
    if (exponent == (1 << exponentBits) - 1) {  // infinity or NaN: the payload moves along
      return FromBits(std::uint16_t(sign | kMaxExponent), std::uint64_t(1) << 63 | fraction << (63 - fractionBits));
    }
    if (exponent == 0) {
      if (fraction == 0) return FromBits(sign, 0);
      const int shift = std::countl_zero(fraction);  // subnormal: normalised
      return FromBits(std::uint16_t(sign | (kBias - binaryBias + 1 - (shift - 63 + fractionBits))), fraction << shift);
    }
    return FromBits(std::uint16_t(sign | (exponent - binaryBias + kBias)),
                    std::uint64_t(1) << 63 | fraction << (63 - fractionBits));
  }
};

namespace soft_extended_detail {

constexpr std::uint64_t kLeadingBit = std::uint64_t(1) << 63;
constexpr std::uint64_t kHalf = kLeadingBit;  // a rounding remainder of exactly one half

constexpr SoftExtended Pack(bool negative, int exponent, std::uint64_t significand) {
  return SoftExtended::FromBits(std::uint16_t((negative ? 0x8000 : 0) | exponent), significand);
}

// Normal operands with exponent fields in 1 .. 0x7ffc: their sum cannot
// overflow, even with a carry and a rounding; the range of a product or a
// quotient, and a result below the normal range, each operation checks.
[[gnu::always_inline]] inline bool Ordinary(SoftExtended a, SoftExtended b) {
  return unsigned(a.BiasedExponent() - 1) < 0x7ffcu && unsigned(b.BiasedExponent() - 1) < 0x7ffcu &&
         (a.significand & b.significand) >> 63;
}

// Round to nearest, ties to even, on the rest `extra` / 2^64 below the last bit.
[[gnu::always_inline]] inline bool RoundsUp(std::uint64_t significand, std::uint64_t extra) {
  return (extra > kHalf) | ((extra == kHalf) & bool(significand & 1));
}

// Rounds and packs a normalised result known to stay in the normal range
// even if the rounding carries into the next exponent.
[[gnu::always_inline]] inline SoftExtended RoundOrdinary(bool negative, int exponent, std::uint64_t significand,
                                                         std::uint64_t extra) {
  significand += RoundsUp(significand, extra);
  if (significand == 0) {  // rounded up past all ones: the next exponent
    significand = kLeadingBit;
    ++exponent;
  }
  return Pack(negative, exponent, significand);
}

// The common cases of the operations, inline so that independent operations
// of the demo overlap: ordinary operands, a sum of operands less than 64
// exponents apart (aligned without losing a bit) and results in the normal
// range. Anything else returns false and is left to the general path.
[[gnu::always_inline]] inline bool AddOrdinary(SoftExtended a, SoftExtended b, bool negateB, SoftExtended& result) {
  if (!Ordinary(a, b)) return false;
  // The demo's operands vary from frame to frame, so the choices below are
  // selections rather than branches that the processor would mispredict.
  const int distanceAB = a.BiasedExponent() - b.BiasedExponent();
  const bool swap = distanceAB < 0 || (distanceAB == 0 && a.significand < b.significand);
  const std::uint64_t large = swap ? b.significand : a.significand, small = swap ? a.significand : b.significand;
  const bool negative = swap ? b.Negative() != negateB : a.Negative();
  const int distance = swap ? -distanceAB : distanceAB;
  int exponent = swap ? b.BiasedExponent() : a.BiasedExponent();
  if (distance >= 64) return false;
  // The smaller operand aligned below the larger one: 128 bits hold it whole.
  const std::uint64_t high = small >> distance, low = (small << 1) << (63 - distance);
  std::uint64_t significand, extra;
  if (a.Negative() == (b.Negative() != negateB)) {
    const std::uint64_t sum = large + high;
    const bool carry = sum < large;  // out of bit 63: one more exponent
    significand = carry ? sum >> 1 | kLeadingBit : sum;
    extra = carry ? sum << 63 | low >> 1 | (low & 1) : low;
    exponent += carry;
  } else {
    extra = 0 - low;
    significand = large - high - (low != 0);
    if (significand == 0) {  // cancelled 64 bits or more
      if (extra) return false;
      result = Pack(false, 0, 0);  // x - x is +0
      return true;
    }
    // Normalised again, exactly: only operands at most one exponent apart
    // can lose more than the top bit.
    const int shift = std::countl_zero(significand);
    if (shift >= exponent) return false;  // below the normal range
    significand = significand << shift | (extra >> 1) >> (63 - shift);
    extra <<= shift;
    exponent -= shift;
  }
  result = RoundOrdinary(negative, exponent, significand, extra);
  return true;
}

[[gnu::always_inline]] inline bool MultiplyOrdinary(SoftExtended a, SoftExtended b, SoftExtended& result) {
  if (!Ordinary(a, b)) return false;
  // The 128-bit product of two normalised significands has its top bit at
  // 127 or 126; it is brought to 127.
  Wide128 product = MultiplyWide(a.significand, b.significand);
  int exponent = a.BiasedExponent() + b.BiasedExponent() - SoftExtended::kBias + 1;
  const int shift = int(1 - (product.high >> 63));
  product = {product.high << shift | (product.low >> 63 & shift), product.low << shift};
  exponent -= shift;
  if (unsigned(exponent - 1) >= 0x7ffdu) return false;
  result = RoundOrdinary(a.Negative() != b.Negative(), exponent, product.high, product.low);
  return true;
}

// The 64-bit quotient of two normalised significands, with its top bit set,
// and the rest below its last bit as a rounding remainder; `exponent` loses
// one when the dividend's significand is the smaller.
[[gnu::always_inline]] inline std::uint64_t DivideSignificands(std::uint64_t dividend, std::uint64_t divisor,
                                                               int& exponent, std::uint64_t& extra) {
  // The dividend is placed 63 or 64 bits up, so that the quotient lands in
  // [2^63, 2^64).
  const bool smaller = dividend < divisor;
  std::uint64_t remainder;
  const std::uint64_t quotient =
      DivideWide(smaller ? dividend : dividend >> 1, smaller ? 0 : dividend << 63, divisor, remainder);
  exponent -= smaller;
  // The remainder against half the divisor says where the rest lies.
  const std::uint64_t rest = divisor - remainder;
  extra = remainder == 0 ? 0 : remainder > rest ? kHalf + 1 : remainder == rest ? kHalf : 1;
  return quotient;
}

[[gnu::always_inline]] inline bool DivideOrdinary(SoftExtended a, SoftExtended b, SoftExtended& result) {
  if (!Ordinary(a, b)) return false;
  int exponent = a.BiasedExponent() - b.BiasedExponent() + SoftExtended::kBias;
  std::uint64_t extra;
  const std::uint64_t quotient = DivideSignificands(a.significand, b.significand, exponent, extra);
  if (unsigned(exponent - 1) >= 0x7ffdu) return false;
  result = RoundOrdinary(a.Negative() != b.Negative(), exponent, quotient, extra);
  return true;
}

// The general paths, for every other operand and result. Called from the
// inlined operators, they raise the run-time errors at the operation.
SoftExtended AddGeneral(SoftExtended a, SoftExtended b, bool negateB);
SoftExtended MultiplyGeneral(SoftExtended a, SoftExtended b);
SoftExtended DivideGeneral(SoftExtended a, SoftExtended b);

}  // namespace soft_extended_detail

// The operations with their x87 masked results, for tests that compare them
// with the processor: `flags` gains the invalid-operation, division-by-zero
// and overflow flags the operation raises.
namespace soft_extended {
SoftExtended Add(SoftExtended a, SoftExtended b, unsigned& flags);
SoftExtended Subtract(SoftExtended a, SoftExtended b, unsigned& flags);
SoftExtended Multiply(SoftExtended a, SoftExtended b, unsigned& flags);
SoftExtended Divide(SoftExtended a, SoftExtended b, unsigned& flags);
SoftExtended SquareRoot(SoftExtended a, unsigned& flags);
// Rounds to the nearest integer, ties to even; a NaN or a result outside the
// 32-bit range is flagged invalid (the x87 then stores the integer
// indefinite, the 32-bit minimum).
std::int32_t RoundToInt32(SoftExtended a, unsigned& flags);
}  // namespace soft_extended

// The checked operations: an invalid operation, a division by zero or an
// overflow is the run-time error at the caller.
[[gnu::always_inline]] inline SoftExtended operator+(SoftExtended a, SoftExtended b) {
  SoftExtended result;
  if (soft_extended_detail::AddOrdinary(a, b, false, result)) return result;
  return soft_extended_detail::AddGeneral(a, b, false);
}
[[gnu::always_inline]] inline SoftExtended operator-(SoftExtended a, SoftExtended b) {
  SoftExtended result;
  if (soft_extended_detail::AddOrdinary(a, b, true, result)) return result;
  return soft_extended_detail::AddGeneral(a, b, true);
}
[[gnu::always_inline]] inline SoftExtended operator*(SoftExtended a, SoftExtended b) {
  SoftExtended result;
  if (soft_extended_detail::MultiplyOrdinary(a, b, result)) return result;
  return soft_extended_detail::MultiplyGeneral(a, b);
}
[[gnu::always_inline]] inline SoftExtended operator/(SoftExtended a, SoftExtended b) {
  SoftExtended result;
  if (soft_extended_detail::DivideOrdinary(a, b, result)) return result;
  return soft_extended_detail::DivideGeneral(a, b);
}
inline SoftExtended& operator+=(SoftExtended& a, SoftExtended b) { return a = a + b; }
inline SoftExtended& operator-=(SoftExtended& a, SoftExtended b) { return a = a - b; }
inline SoftExtended& operator*=(SoftExtended& a, SoftExtended b) { return a = a * b; }
inline SoftExtended& operator/=(SoftExtended& a, SoftExtended b) { return a = a / b; }
SoftExtended SoftSquareRoot(SoftExtended a);
std::int32_t SoftRound(SoftExtended a);

// Negation flips the sign, of zeros too, as the x87's change of sign does.
constexpr SoftExtended operator-(SoftExtended a) {
  return SoftExtended::FromBits(std::uint16_t(a.signExponent ^ 0x8000), a.significand);
}
constexpr SoftExtended operator+(SoftExtended a) { return a; }

// Comparisons as the x87 compares: +0 equals -0, a NaN is unordered.
constexpr std::partial_ordering operator<=>(SoftExtended a, SoftExtended b) {
  if (a.IsNaN() || b.IsNaN()) return std::partial_ordering::unordered;
  if (a.IsZero() && b.IsZero()) return std::partial_ordering::equivalent;
  if (a.Negative() != b.Negative()) return a.Negative() ? std::partial_ordering::less : std::partial_ordering::greater;
  // Same sign: the magnitudes order as (exponent, significand) does, a
  // denormal's exponent 0 below every normal one.
  const std::partial_ordering order = a.BiasedExponent() != b.BiasedExponent()
                                         ? a.BiasedExponent() <=> b.BiasedExponent()
                                         : a.significand <=> b.significand;
  return a.Negative() ? 0 <=> order : order;
}
constexpr bool operator==(SoftExtended a, SoftExtended b) { return (a <=> b) == 0; }
