// Extended precision: the x87 80-bit format (64-bit significand, round to
// nearest even, each operation rounded once), in software on every target
// (soft_extended.h): the same bits everywhere, and faults checked by the
// operations themselves rather than trapped. The demo's driver, geometry and
// light-map arithmetic is evaluated in this type and rounded only on stores.
#pragma once

#include <cstdint>

#include "platform/soft_extended.h"

using Extended = SoftExtended;

// The format's fields: the significand with its explicit leading bit, and
// the sign (bit 15) above the exponent biased by 16383.
struct ExtendedFields {
  std::uint64_t significand;
  std::uint16_t signExponent;
};

[[gnu::always_inline]] inline ExtendedFields FieldsOf(Extended x) { return {x.significand, x.signExponent}; }

inline Extended FromFields(ExtendedFields fields) {
  return SoftExtended::FromBits(fields.signExponent, fields.significand);
}

// significand * 2^exponent, exactly, for constants: the same value on every
// target, whatever its long double literals would round to.
constexpr Extended ExtendedConstant(std::uint64_t significand, int exponent) {
  const SoftExtended x(significand);
  return SoftExtended::FromBits(std::uint16_t(x.signExponent + exponent), x.significand);
}

// Sine and cosine (radians), correctly rounded for |x| <= 8 and accurate to
// the last bit far beyond. An infinite, NaN or larger than 2^63 argument is
// run-time error 207.
Extended SinExt(Extended x);
Extended CosExt(Extended x);

// The square root, correctly rounded; a negative or NaN argument is error 207.
inline Extended SqrtExt(Extended x) { return SoftSquareRoot(x); }

// Rounds to the nearest integer, halves to the even neighbour. A result
// outside the signed 32-bit range, or a NaN, is run-time error 207.
inline std::int32_t RoundExt(Extended x) { return SoftRound(x); }
