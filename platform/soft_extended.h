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

// The exception flags of one operation, as the x87 status word numbers them.
enum SoftExtendedFlag : unsigned {
  kSoftInvalid = 0x01,
  kSoftDivideByZero = 0x04,
  kSoftOverflow = 0x08,
  kSoftUnderflow = 0x10,
  kSoftInexact = 0x20,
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

// The operations with their x87 masked results and exception flags, for tests
// that compare them with the processor; `flags` gains the operation's flags.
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
SoftExtended SoftAdd(SoftExtended a, SoftExtended b);
SoftExtended SoftSubtract(SoftExtended a, SoftExtended b);
SoftExtended SoftMultiply(SoftExtended a, SoftExtended b);
SoftExtended SoftDivide(SoftExtended a, SoftExtended b);
SoftExtended SoftSquareRoot(SoftExtended a);
std::int32_t SoftRound(SoftExtended a);

inline SoftExtended operator+(SoftExtended a, SoftExtended b) { return SoftAdd(a, b); }
inline SoftExtended operator-(SoftExtended a, SoftExtended b) { return SoftSubtract(a, b); }
inline SoftExtended operator*(SoftExtended a, SoftExtended b) { return SoftMultiply(a, b); }
inline SoftExtended operator/(SoftExtended a, SoftExtended b) { return SoftDivide(a, b); }
inline SoftExtended& operator+=(SoftExtended& a, SoftExtended b) { return a = a + b; }
inline SoftExtended& operator-=(SoftExtended& a, SoftExtended b) { return a = a - b; }
inline SoftExtended& operator*=(SoftExtended& a, SoftExtended b) { return a = a * b; }
inline SoftExtended& operator/=(SoftExtended& a, SoftExtended b) { return a = a / b; }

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
