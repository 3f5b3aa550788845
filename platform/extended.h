// Extended precision: the x87 80-bit format (64-bit significand, round to
// nearest even, each operation rounded once). The demo's driver, geometry and
// light-map arithmetic is evaluated in this type and rounded only on stores.
//
// One name, two implementations: where long double is the x87 format (x86
// with GCC or Clang) it is the processor's own, and its faults arrive as
// traps; everywhere else, and wherever TORUS_SOFT_EXTENDED is set, it is the
// software type of soft_extended.h, which checks its own faults. Both give
// the same bits for every operation.
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>

#include "platform/runtime_error.h"

#if !(defined(TORUS_SOFT_EXTENDED) && TORUS_SOFT_EXTENDED) && (defined(__x86_64__) || defined(__i386__)) && \
    LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384
#define TORUS_X87_EXTENDED 1
#else
#define TORUS_X87_EXTENDED 0
#endif

#if TORUS_X87_EXTENDED
using Extended = long double;
inline constexpr char kExtendedName[] = "x87 long double";
#else
#include "platform/soft_extended.h"
using Extended = SoftExtended;
inline constexpr char kExtendedName[] = "software extended";
#endif

// The format's fields: the significand with its explicit leading bit, and
// the sign (bit 15) above the exponent biased by 16383.
struct ExtendedFields {
  std::uint64_t significand;
  std::uint16_t signExponent;
};

[[gnu::always_inline]] inline ExtendedFields FieldsOf(Extended x) {
#if TORUS_X87_EXTENDED
  // The x87 stores its 10 bytes, read back as exactly 8 and 2 bytes: a read
  // reaching past them could not be forwarded from the store and would stall
  // the processor, so the compiler is not left to choose the reads.
  struct {
    std::uint64_t significand;
    std::uint16_t signExponent;
  } stored;
  asm("fstpt %0" : "=m"(stored) : "t"(x) : "st");
  ExtendedFields fields;
  asm("movq %1, %0" : "=r"(fields.significand) : "m"(stored.significand));
  asm("movw %1, %0" : "=r"(fields.signExponent) : "m"(stored.signExponent));
  return fields;
#else
  return {x.significand, x.signExponent};
#endif
}

inline Extended FromFields(ExtendedFields fields) {
#if TORUS_X87_EXTENDED
  Extended x = 0;
  std::memcpy(&x, &fields.significand, 8);
  std::memcpy(reinterpret_cast<char*>(&x) + 8, &fields.signExponent, 2);
  return x;
#else
  return SoftExtended::FromBits(fields.signExponent, fields.significand);
#endif
}

// significand * 2^exponent, exactly, for constants: the same value on every
// target, whatever its long double literals would round to.
constexpr Extended ExtendedConstant(std::uint64_t significand, int exponent) {
#if TORUS_X87_EXTENDED
  Extended x = significand;
  for (; exponent > 0; --exponent) x *= 2;
  for (; exponent < 0; ++exponent) x /= 2;
  return x;
#else
  const SoftExtended x(significand);
  return SoftExtended::FromBits(std::uint16_t(x.signExponent + exponent), x.significand);
#endif
}

// With the processor's extended precision, makes its invalid-operation,
// division-by-zero and overflow exceptions trap, so that they reach the
// run-time's fault handler; the software type checks them itself.
inline void UnmaskExtendedExceptions() {
#if TORUS_X87_EXTENDED
  std::uint16_t control;
  asm volatile("fnclex\n\tfnstcw %0" : "=m"(control));
  control &= ~std::uint16_t(0x01 | 0x04 | 0x08);  // invalid, zero divide, overflow
  asm volatile("fldcw %0" : : "m"(control));
#endif
}

// Sine and cosine (radians), correctly rounded for |x| <= 8 and accurate to
// the last bit far beyond; the same on every target. An infinite, NaN or
// larger than 2^63 argument is run-time error 207.
Extended SinExt(Extended x);
Extended CosExt(Extended x);

#if TORUS_X87_EXTENDED

// The square root, correctly rounded by the processor.
Extended SqrtExt(Extended x);

// Error 207 for a value that does not round into the signed 32-bit range.
[[noreturn]] void RoundExtOutOfRange(const void* where);

// Rounds to the nearest integer, halves to the even neighbour (the rounding
// mode stays round-to-nearest-even). A result outside the signed 32-bit
// range, or a NaN, is run-time error 207.
inline std::int32_t RoundExt(Extended x) {
  const long long rounded = __builtin_llrintl(x);  // a NaN or a huge value gives the 64-bit minimum
  if (rounded < INT32_MIN || rounded > INT32_MAX) RoundExtOutOfRange(ERROR_LOCATION());
  return std::int32_t(rounded);
}

#else

inline Extended SqrtExt(Extended x) { return SoftSquareRoot(x); }
inline std::int32_t RoundExt(Extended x) { return SoftRound(x); }

#endif
