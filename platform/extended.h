// Extended precision: the x87 80-bit format (64-bit significand, round to
// nearest even, each operation rounded once). The demo's driver, geometry and
// light-map arithmetic is evaluated in this type and rounded only on stores.
#pragma once

#include <cfloat>
#include <cstdint>
#include <limits>

#if LDBL_MANT_DIG != 64 || LDBL_MAX_EXP != 16384
#error "torusdemo needs long double to be the x87 80-bit extended format (x86 or x86-64 with GCC or Clang); a software extended type must replace platform/extended.h on this target"
#endif

// One name for the format, so that a software version can take its place on
// processors without x87 arithmetic.
using Extended = long double;

static_assert(std::numeric_limits<Extended>::digits == 64, "extended precision must have a 64-bit significand");
static_assert(std::numeric_limits<Extended>::round_style == std::round_to_nearest, "extended precision must round to nearest");

// Sine, cosine (radians) and square root, each rounded once to extended precision.
Extended SinExt(Extended x);
Extended CosExt(Extended x);
Extended SqrtExt(Extended x);

// Error 207 for a value that does not round into the signed 32-bit range.
[[noreturn]] void RoundExtOutOfRange(const void* where);

// Rounds to the nearest integer, halves to the even neighbour (the rounding
// mode stays round-to-nearest-even). A result outside the signed 32-bit
// range, or a NaN, is run-time error 207.
inline std::int32_t RoundExt(Extended x) {
  const long long rounded = __builtin_llrintl(x);  // a NaN or a huge value gives the 64-bit minimum
  if (rounded < INT32_MIN || rounded > INT32_MAX) RoundExtOutOfRange(__builtin_return_address(0));
  return std::int32_t(rounded);
}
