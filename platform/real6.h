// The 6-byte real in which the demo stores every geometric quantity.
//
// Byte 0 is the exponent (bias 129; 0 means the value is zero). Bytes 1 to 5
// hold, least significant first, a 39-bit fraction below an implied leading 1,
// and bit 7 of byte 5 is the sign. Value: +-(1 + f / 2^39) * 2^(e - 129).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cfloat>
#include <cstring>
#include <limits>
#include <string>

#include "platform/byte_order.h"
#include "platform/extended.h"
#include "platform/runtime_error.h"
#include "platform/wide_arithmetic.h"

struct Real6 {
  std::uint8_t bytes[6];
};
static_assert(sizeof(Real6) == 6, "Real6 must occupy exactly 6 bytes");

// The 6 bytes as one integer, byte 0 lowest. Read as 4 + 2 bytes straight into
// registers: assembling them in memory first would stall the following read.
inline std::uint64_t Real6Bits(Real6 r) {
  return LoadLittle<std::uint32_t>(r.bytes) | std::uint64_t(LoadLittle<std::uint16_t>(r.bytes + 4)) << 32;
}

// The Real6 whose 6 bytes are the low 48 bits of `bits`, byte 0 lowest
// (Real6Bits turned round); written as 4 + 2 bytes from registers.
[[gnu::always_inline]] inline Real6 Real6FromBits(std::uint64_t bits) {
  Real6 r;
  StoreLittle(r.bytes, std::uint32_t(bits));
  StoreLittle(r.bytes + 4, std::uint16_t(bits >> 32));
  return r;
}

// Exact conversion of a small whole number, usable in constant tables.
constexpr Real6 Real6FromInt(int value) {
  Real6 r{};
  if (value == 0) return r;
  std::uint64_t magnitude = value < 0 ? std::uint64_t(-std::int64_t(value)) : std::uint64_t(value);
  int top = 63;
  while (!(magnitude >> top)) --top;
  std::uint64_t fraction = (magnitude << (39 - top)) & ((std::uint64_t(1) << 39) - 1);
  if (value < 0) fraction |= std::uint64_t(1) << 39;
  r.bytes[0] = std::uint8_t(129 + top);
  for (int i = 0; i < 5; ++i) r.bytes[1 + i] = std::uint8_t(fraction >> (8 * i));
  return r;
}

// Every Real6 value is exactly a double (40 significant bits, exponents
// -128..126): the bits of that double are assembled directly.
inline double Real6ToDouble(Real6 r) {
  const std::uint64_t raw = Real6Bits(r);
  const std::uint64_t exponent = raw & 0xff;
  std::uint64_t bits = ((raw >> 47) << 63) | ((exponent + 1023 - 129) << 52) |
                       (((raw >> 8) & ((std::uint64_t(1) << 39) - 1)) << 13);
  if (exponent == 0) bits = 0;
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

// The extended value of a Real6's fields: sign, exponent (1..255) and 39-bit
// fraction; exact.
[[gnu::always_inline]] inline Extended FromReal6Fields(std::uint64_t sign, std::uint64_t exponent,
                                                      std::uint64_t fraction) {
  return FromFields({(fraction | std::uint64_t(1) << 39) << 24, std::uint16_t(sign << 15 | (exponent + 16383 - 129))});
}

// Widening to extended precision is exact.
[[gnu::always_inline]] inline Extended Widen(Real6 r) {
  const std::uint64_t raw = Real6Bits(r);
  const std::uint64_t exponent = raw & 0xff;
  if (exponent == 0) return Extended(0);
  return FromReal6Fields(raw >> 47, exponent, (raw >> 8) & ((std::uint64_t(1) << 39) - 1));
}

// The rare stores, given the x87 fields and the Real6 exponent the rounding
// gave: zero, magnitudes below 2^-128 (zero), 2^127 or more (error 205),
// infinities (205) and NaNs (207).
Real6 StoreOutOfRange(std::uint64_t significand, std::uint32_t signExponent, int exponent, const void* where);

// A store into a Real6: the significand is rounded to 40 bits, to nearest with
// halves away from zero; magnitudes below 2^-128 become zero; 2^127 or more
// after rounding is run-time error 205 (a NaN is error 207). The stored value
// is also returned, as the double it exactly is (Real6ToDouble(target)), but
// straight from the rounded bits: code that goes on computing with it need
// not wait for the Real6 to come back from memory, and a double stays in the
// processor's registers where an extended value would be spilled in 10 bytes.
//
// This is the store from the extended value's own fields.
[[gnu::always_inline]] inline double StoreExact(Real6& target, Extended x) {
  const ExtendedFields fields = FieldsOf(x);
  const std::uint64_t significand = fields.significand;
  const std::uint32_t signExponent = fields.signExponent;
  // Keep the top 40 of the 64 significand bits; the first dropped bit decides.
  const std::uint64_t rounded = significand + (std::uint64_t(1) << 23);
  const bool carry = rounded < significand;  // rounded up to the next power of two
  const std::uint64_t fraction = carry ? 0 : (rounded >> 24) & ((std::uint64_t(1) << 39) - 1);
  const int exponent = int(signExponent & 0x7fff) - 16383 + 129 + carry;
  if (unsigned(exponent - 1) > 254u || significand == 0) {
    target = StoreOutOfRange(significand, signExponent, exponent, ERROR_LOCATION());
    return Real6ToDouble(target);
  }
  const std::uint64_t sign = signExponent >> 15;
  target = Real6FromBits(std::uint64_t(exponent) | fraction << 8 | sign << 47);
  const std::uint64_t asDouble = sign << 63 | std::uint64_t(exponent + 1023 - 129) << 52 | fraction << 13;
  double d;
  std::memcpy(&d, &asDouble, 8);
  return d;
}

// The store of a value whose one rounding to a double gave `d`, when that
// decides the Real6: the double's rounding to its 53 bits changes nothing
// unless it lands exactly on a half of the Real6's last place, with its 13
// bits below that place 1000000000000 (values just below or above the half
// give that double too); nor does the extended rounding to 64 bits, which
// cannot carry a value across a half it does not reach. A half decides when
// `exact` says the double is the value itself: it rounds away from zero.
// False, with nothing stored, for the other halves and for values outside
// the Real6's range (zero among them): those take the exact store.
[[gnu::always_inline]] inline bool StoreFromDouble(Real6& target, double d, bool exact, double& stored) {
  static_assert(std::numeric_limits<double>::is_iec559, "doubles must be IEEE binary64");
  std::uint64_t bits;
  std::memcpy(&bits, &d, 8);
  constexpr std::uint64_t kDropped = (std::uint64_t(1) << 13) - 1, kHalf = std::uint64_t(1) << 12;
  // Adding the half carries into the exponent field when the significand
  // rounds up to the next power of two, as it should.
  const std::uint64_t rounded = (bits + kHalf) & ~kDropped;
  const unsigned biased = unsigned(rounded >> 52) & 0x7ff;  // 895..1149 is 2^-128 .. below 2^127
  if (biased - 895u > 1149u - 895u || ((bits & kDropped) == kHalf && !exact)) return false;
  target = Real6FromBits((biased - 1023 + 129) | ((rounded >> 13) & ((std::uint64_t(1) << 39) - 1)) << 8 |
                         (rounded >> 63) << 47);
  std::memcpy(&stored, &rounded, 8);
  return true;
}

// The store: the extended value has its fields at hand.
[[gnu::always_inline]] inline double Store(Real6& target, Extended x) { return StoreExact(target, x); }

// The Real6 a store of `x` would leave, for results that are not used again
// at once in extended precision.
[[gnu::always_inline]] inline Real6 ToReal6(Extended x) {
  Real6 r;
  Store(r, x);
  return r;
}

namespace real6_detail {

constexpr std::uint64_t kFractionMask = (std::uint64_t(1) << 39) - 1;
constexpr std::uint64_t kLeadingBit = std::uint64_t(1) << 39;

inline std::uint64_t Significand(std::uint64_t bits) { return ((bits >> 8) & kFractionMask) | kLeadingBit; }
inline int Exponent(std::uint64_t bits) { return int(bits & 0xff); }
inline std::uint64_t Sign(std::uint64_t bits) { return bits >> 47; }

// Below 2^-128 a result is zero; above the range it is error 205.
Real6 OutOfRange(int exponent, const void* where);

// Rounds a significand of 48 bits (top bit 47 set: 40 bits and 8 guard bits)
// to 40 bits on its first dropped bit, halves away from zero, and packs it.
[[gnu::always_inline]] inline Real6 RoundAndPack(std::uint64_t guarded, int exponent, std::uint64_t sign,
                                                 const void* where) {
  std::uint64_t significand = (guarded + 0x80) >> 8;
  if (significand >> 40) {  // the rounding carried into a 41st bit
    significand >>= 1;
    ++exponent;
  }
  if (unsigned(exponent - 1) > 254u) return OutOfRange(exponent, where);
  return Real6FromBits(std::uint64_t(exponent) | (significand & kFractionMask) << 8 | sign << 47);
}

}  // namespace real6_detail

// The face drawing's own arithmetic: every sum and product is rounded at once
// to a Real6, from 8 guard bits with lower bits dropped, halves away from zero.
[[gnu::always_inline]] inline Real6 Real6Mul(Real6 a, Real6 b) {
  using namespace real6_detail;
  const std::uint64_t x = Real6Bits(a), y = Real6Bits(b);
  if (Exponent(x) == 0 || Exponent(y) == 0) return Real6{};
  // The 80-bit product of two 40-bit significands lies in [2^78, 2^80); its
  // top 48 bits are kept and the rest dropped.
  const Wide128 product = MultiplyWide(Significand(x), Significand(y));
  const int top = int(product.high >> 15);
  const int shift = 31 + top;
  const std::uint64_t guarded = product.high << (64 - shift) | product.low >> shift;
  return RoundAndPack(guarded, Exponent(x) + Exponent(y) - 129 + top, Sign(x) ^ Sign(y), ERROR_LOCATION());
}

[[gnu::always_inline]] inline Real6 Real6Add(Real6 a, Real6 b) {
  using namespace real6_detail;
  std::uint64_t x = Real6Bits(a), y = Real6Bits(b);
  if (Exponent(y) == 0) return a;
  if (Exponent(x) == 0) return b;
  // x becomes the operand of the larger magnitude.
  if (Exponent(y) > Exponent(x) || (Exponent(y) == Exponent(x) && Significand(y) > Significand(x))) {
    const std::uint64_t t = x;
    x = y;
    y = t;
  }
  const int shift = Exponent(x) - Exponent(y);
  if (shift >= 41) return Real6Bits(a) == x ? a : b;  // too small to count: the larger stays as it is
  // Both aligned with 8 guard bits; bits of the smaller one shifted out below
  // the guard bits are dropped.
  const std::uint64_t big = Significand(x) << 8;
  const std::uint64_t small = (Significand(y) << 8) >> shift;
  int exponent = Exponent(x);
  std::uint64_t sum;
  if (Sign(x) == Sign(y)) {
    sum = big + small;
    const int carry = int(sum >> 48);  // past the top: renormalise, dropping the lowest guard bit
    sum >>= carry;
    exponent += carry;
  } else {
    sum = big - small;
    if (sum == 0) return Real6{};
    const int cancelled = std::countl_zero(sum) - 16;  // bring the leading 1 back to bit 47
    sum <<= cancelled;
    exponent -= cancelled;
  }
  return RoundAndPack(sum, exponent, Sign(x), ERROR_LOCATION());
}

// Error 207 for a Real6 outside the signed 32-bit range.
std::int32_t RoundReal6OutOfRange(const void* where);

// Rounds a Real6 to the nearest integer, halves away from zero; outside the
// signed 32-bit range is run-time error 207.
[[gnu::always_inline]] inline std::int32_t RoundReal6(Real6 r) {
  using namespace real6_detail;
  const std::uint64_t bits = Real6Bits(r);
  const int e = Exponent(bits);
  if (e == 0 || e < 129 - 2) return 0;  // zero, or below one half
  if (e >= 129 + 32) return RoundReal6OutOfRange(ERROR_LOCATION());  // 2^32 or more
  // value = significand * 2^(e - 168): add one half and truncate, so halves go
  // away from zero. The range is that of the rounded value: -2^31 - 0.25
  // rounds to -2^31, which fits.
  const int drop = 168 - e;  // 8 .. 41
  const auto magnitude = std::int64_t((Significand(bits) + (std::uint64_t(1) << (drop - 1))) >> drop);
  if (magnitude > std::int64_t(INT32_MAX) + std::int64_t(Sign(bits))) return RoundReal6OutOfRange(ERROR_LOCATION());
  return std::int32_t(Sign(bits) ? -magnitude : magnitude);
}

// The 6 bytes as 12 lowercase hex digits in memory order, exponent first.
std::string Real6Hex(Real6 r);
