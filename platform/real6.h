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
  std::uint32_t low;
  std::uint16_t high;
  std::memcpy(&low, r.bytes, 4);
  std::memcpy(&high, r.bytes + 4, 2);
  return low | std::uint64_t(high) << 32;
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
  const std::uint64_t packed = std::uint64_t(exponent) | fraction << 8 | sign << 47;
  std::memcpy(target.bytes, &packed, 6);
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
  const std::uint64_t packed = (biased - 1023 + 129) | ((rounded >> 13) & ((std::uint64_t(1) << 39) - 1)) << 8 |
                               (rounded >> 63) << 47;
  std::memcpy(target.bytes, &packed, 6);
  std::memcpy(&stored, &rounded, 8);
  return true;
}

// The store: the extended value has its fields at hand.
[[gnu::always_inline]] inline double Store(Real6& target, Extended x) { return StoreExact(target, x); }

// The Real6 of a double that is exactly a Real6 value or zero (a value a
// store returned).
[[gnu::always_inline]] inline Real6 Real6FromDouble(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, 8);
  const std::uint32_t biased = std::uint32_t(bits >> 52) & 0x7ff;
  // Bytes 0 to 3: the exponent and the low 24 fraction bits; bytes 4 and 5:
  // the top 15 fraction bits and the sign. Written as 4 and 2 bytes from
  // registers.
  std::uint32_t low = (biased - 1023 + 129) | (std::uint32_t(bits >> 5) & 0xffffff00);
  std::uint16_t high = std::uint16_t((std::uint32_t(bits >> 37) & 0x7fff) | (std::uint32_t(bits >> 48) & 0x8000));
  if (biased == 0) low = high = 0;
  Real6 r;
  std::memcpy(r.bytes, &low, 4);
  std::memcpy(r.bytes + 4, &high, 2);
  return r;
}

namespace real6_detail {

// The rare sums and quotients, in extended precision.
[[gnu::noinline]] inline double RoundSumExtended(double a, double b) {
  Real6 target;
  return StoreExact(target, Extended(a) + Extended(b));
}
[[gnu::noinline]] inline double RoundQuotientExtended(double a, double b) {
  Real6 target;
  return StoreExact(target, Extended(a) / Extended(b));
}

}  // namespace real6_detail

// The values a store of R(a + b) and of R(a / b) keeps, for operands that are
// exactly doubles (Real6 values, small integers): the double operation
// rounds the exact result once, as the extended one does, so the double
// decides as StoreFromDouble tells; the rare rest is computed in extended
// precision. Sums of Real6 values often land on a half exactly, so the sum's
// rounding error is found too (Knuth's two-sum: zero when the double is the
// sum itself), and only an inexact sum on a half takes the extended path.
[[gnu::always_inline]] inline double RoundSum(double a, double b) {
  static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must round to double");
  const double sum = a + b;
  std::uint64_t bits;
  std::memcpy(&bits, &sum, 8);
  const std::uint64_t rounded = (bits + 0x1000) & ~std::uint64_t(0x1fff);
  const unsigned biased = unsigned(rounded >> 52) & 0x7ff;
  const double bPart = sum - a;
  const double error = (a - (sum - bPart)) + (b - bPart);
  if (biased - 895u > 1149u - 895u) [[unlikely]] return real6_detail::RoundSumExtended(a, b);
  if (error != 0 && (bits & 0x1fff) == 0x1000) [[unlikely]] return real6_detail::RoundSumExtended(a, b);
  double stored;
  std::memcpy(&stored, &rounded, 8);
  return stored;
}
[[gnu::always_inline]] inline double RoundQuotient(double a, double b) {
  const double quotient = a / b;
  std::uint64_t bits;
  std::memcpy(&bits, &quotient, 8);
  const std::uint64_t rounded = (bits + 0x1000) & ~std::uint64_t(0x1fff);
  const unsigned biased = unsigned(rounded >> 52) & 0x7ff;
  if (biased - 895u > 1149u - 895u || (bits & 0x1fff) == 0x1000) [[unlikely]] {
    return real6_detail::RoundQuotientExtended(a, b);
  }
  double stored;
  std::memcpy(&stored, &rounded, 8);
  return stored;
}

// The value a store keeps of a double that is exactly the extended result,
// for results known to be zero or to round into the Real6's range.
[[gnu::always_inline]] inline double RoundExactDouble(double exact) {
  std::uint64_t bits;
  std::memcpy(&bits, &exact, 8);
  bits = (bits + 0x1000) & ~std::uint64_t(0x1fff);
  double stored;
  std::memcpy(&stored, &bits, 8);
  return stored;
}

// The value a store would keep of an extended result x, decided from a double
// r known to lie within (|r| + size) * 2^-53 * (1 + 2^-10) of x: that is less
// than 1.001 * (1 + size / |r|) of r's last places, so r rounds as x does
// while it lies farther than that from every half of the Real6's last place.
// Its 13 bits below that place give its distance in its own last places to
// the half in its Real6 step, and the other halves are at least 2048 away.
// False for the rest and for values outside the Real6's range, zero among
// them: those take the extended operations.
[[gnu::always_inline]] inline bool RoundNearDouble(double r, double size, double& stored) {
  std::uint64_t bits;
  std::memcpy(&bits, &r, 8);
  const std::uint64_t rounded = (bits + 0x1000) & ~std::uint64_t(0x1fff);
  const unsigned biased = unsigned(rounded >> 52) & 0x7ff;  // 895..1149 is 2^-128 .. below 2^127
  const double fromHalf = std::fabs(double(std::int64_t(bits & 0x1fff) - 0x1000));
  const double distance = fromHalf < 2048 ? fromHalf : 2048;
  if (biased - 895u > 1149u - 895u || !((distance - 1) * std::fabs(r) > 0x1.01p0 * size)) return false;
  std::memcpy(&stored, &rounded, 8);
  return true;
}

// R(a * b + c * d) for operands that are exactly Real6 values: each product
// rounded to extended precision, then their sum, then the store.
[[gnu::always_inline]] inline double StoreProductSumExtended(Real6& target, double a, double b, double c, double d) {
  return Store(target, Extended(a) * Extended(b) + Extended(c) * Extended(d));
}

namespace real6_detail {

// A Real6 value as two doubles of about 20 significant bits each, whose
// products are exact: the top 20 and the rest (Veltkamp's split at 2^33).
inline void Split(double a, double& high, double& low) {
  const double scaled = a * (0x1p33 + 1);
  high = scaled - (scaled - a);
  low = a - high;
}

// a * b exactly, as its double and the rest (Dekker's product).
inline void ExactProduct(double a, double b, double& product, double& rest) {
  double aHigh, aLow, bHigh, bLow;
  Split(a, aHigh, aLow);
  Split(b, bHigh, bLow);
  product = a * b;
  rest = (((aHigh * bHigh - product) + aHigh * bLow) + aLow * bHigh) + aLow * bLow;
}

// The rare product sums the plain doubles leave open. Both products found
// exactly and their sum to about 2^-100, rounded to a double r, within half
// its last place of the exact sum; the extended roundings move the sum by at
// most 2^-63 of the products' size, less than half r's last place while they
// cancel by fewer than 8 bits; so a double at least two of its last places
// from a half of the Real6's last place rounds as the extended sum does. The
// rest, and values outside the Real6's range, take the extended operations.
[[gnu::noinline]] inline double RoundProductSumSlowly(double a, double b, double c, double d) {
  double p, pRest, q, qRest;
  ExactProduct(a, b, p, pRest);
  ExactProduct(c, d, q, qRest);
  if (p == 0 && q == 0) return 0;  // a zero factor in each product
  const double sum = p + q;  // with Knuth's two-sum error
  const double qPart = sum - p;
  const double sumError = (p - (sum - qPart)) + (q - qPart);
  const double r = sum + ((sumError + pRest) + qRest);
  std::uint64_t bits;
  std::memcpy(&bits, &r, 8);
  const std::uint64_t fromHalf = (bits & 0x1fff) - 0x1000 + 2;  // 0..4 within two places of the half
  const double size = (p < 0 ? -p : p) + (q < 0 ? -q : q), magnitude = r < 0 ? -r : r;
  Real6 target;
  double stored;
  if (fromHalf > 4 && size <= 0x1p8 * magnitude && StoreFromDouble(target, r, false, stored)) return stored;
  return StoreProductSumExtended(target, a, b, c, d);
}

}  // namespace real6_detail

// The value a store of R(a * b + c * d) keeps, for operands that are exactly Real6 values. The products and their sum in
// doubles are each within 2^-53 of their size of the exact ones, the
// extended ones within 2^-64: together within (|r| + |a * b| + |c * d|) *
// 2^-53 * (1 + 2^-10) of the extended sum, which RoundNearDouble takes.
[[gnu::always_inline]] inline double RoundProductSum(double a, double b, double c, double d) {
  const double p = a * b, q = c * d, r = p + q;
  double stored;
  if (RoundNearDouble(r, std::fabs(p) + std::fabs(q), stored)) [[likely]] return stored;
  return real6_detail::RoundProductSumSlowly(a, b, c, d);
}

// Two doubles, and their two 64-bit patterns, side by side: passes over many
// points take two at a time, the width of the processors' vector registers.
// Comparisons give all ones or zero in each lane, as signed integers; as
// unsigned bits (Mask) the compiler keeps them in the vector registers.
using Doubles2 = double __attribute__((vector_size(16)));
using Bits2 = std::uint64_t __attribute__((vector_size(16)));

// A pair's doubles as their bits and back (the compiler's builtin: not every
// C++20 library has std::bit_cast yet).
[[gnu::always_inline]] inline Bits2 AsBits(Doubles2 x) { return __builtin_bit_cast(Bits2, x); }
[[gnu::always_inline]] inline Doubles2 AsDoubles(Bits2 x) { return __builtin_bit_cast(Doubles2, x); }

template <typename Comparison>
[[gnu::always_inline]] inline Bits2 Mask(Comparison c) {
  return __builtin_bit_cast(Bits2, c);
}
[[gnu::always_inline]] inline Doubles2 Magnitudes(Doubles2 x) {
  return AsDoubles(AsBits(x) & ~(std::uint64_t(1) << 63));
}

// The 13 bits below the Real6's last place of each lane, as the double
// 2^52 + those bits (exactly: they are its significand's low bits; 2^52 is
// 4330000000000000h).
[[gnu::always_inline]] inline Doubles2 DroppedBits(Bits2 bits) {
  return AsDoubles((bits & 0x1fff) | 0x4330000000000000);
}

// RoundExactDouble in two lanes: each lane's double rounded to the Real6's
// 40 significant bits, halves away from zero.
[[gnu::always_inline]] inline Doubles2 RoundExactDoubles(Doubles2 exact) {
  return AsDoubles((AsBits(exact) + 0x1000) & ~std::uint64_t(0x1fff));
}

// All ones in the lanes whose magnitude rounds to at least 2^-128 and below
// 2^127 (a biased exponent of 895 to 1149): from 2^-128 and 2^127 less half
// the Real6's last place below them, which round away from zero.
[[gnu::always_inline]] inline Bits2 RoundsInRange(Doubles2 magnitude) {
  return Mask(magnitude >= 0x1.ffffffffffp-129) & Mask(magnitude < 0x1.ffffffffffp126);
}

// 2048 in both lanes, defined out of the compiler's sight: against a known
// constant it spells the minimum below as a select of four instructions,
// against a value from memory as the processor's own minimum.
extern const Doubles2 kDistanceCap;

// RoundNearDouble in two lanes: the rounded values, with each lane the
// doubles leave open cleared in `decided` (all ones in the others).
[[gnu::always_inline]] inline Doubles2 RoundNearDoubles(Doubles2 r, Doubles2 size, Bits2& decided) {
  const Bits2 bits = AsBits(r);
  const Doubles2 rounded = RoundExactDoubles(r);
  const Doubles2 fromHalf = Magnitudes(DroppedBits(bits) - (0x1p52 + 0x1000));
  const Doubles2 distance = fromHalf < kDistanceCap ? fromHalf : kDistanceCap;
  const Doubles2 magnitude = Magnitudes(r);
  decided &= RoundsInRange(magnitude) & Mask((distance - 1) * magnitude > 0x1.01p0 * size);
  return rounded;
}

// RoundProductSum in two lanes. A lane the doubles leave open is cleared in
// `decided`: its value is RoundProductSum's, computed on its own.
[[gnu::always_inline]] inline Doubles2 RoundProductSums(Doubles2 a, Doubles2 b, Doubles2 c, Doubles2 d,
                                                        Bits2& decided) {
  const Doubles2 p = a * b, q = c * d;
  return RoundNearDoubles(p + q, Magnitudes(p) + Magnitudes(q), decided);
}

// RoundQuotient in two lanes; a lane on a half or outside the range is
// cleared in `decided`: its value is RoundQuotient's.
[[gnu::always_inline]] inline Doubles2 RoundQuotients(Doubles2 a, Doubles2 b, Bits2& decided) {
  const Doubles2 quotient = a / b;
  const Bits2 bits = AsBits(quotient);
  const Doubles2 rounded = RoundExactDoubles(quotient);
  decided &= RoundsInRange(Magnitudes(quotient)) & ~Mask(DroppedBits(bits) == 0x1p52 + 0x1000);
  return rounded;
}

// Real6FromDouble in two lanes: each lane's 6 bytes, byte 0 lowest.
[[gnu::always_inline]] inline Bits2 Real6BitsOf(Doubles2 d) {
  const Bits2 bits = AsBits(d);
  const Bits2 packed = (((bits >> 52) & 0x7ff) - (1023 - 129)) | ((bits >> 5) & 0x7fffffffff00) |
                       ((bits >> 16) & (std::uint64_t(1) << 47));
  return packed & ~Mask(d == 0);
}

// Real6ToDouble in two lanes, from each lane's 6 bytes.
[[gnu::always_inline]] inline Doubles2 Real6ToDoubles(Bits2 bits) {
  const Bits2 assembled = (bits >> 47) << 63 | ((bits & 0xff) + (1023 - 129)) << 52 |
                          ((bits >> 8) & ((std::uint64_t(1) << 39) - 1)) << 13;
  // Exponent 0, a zero Real6, gives a magnitude below 2^-128, which no Real6 has.
  const Doubles2 d = AsDoubles(assembled);
  return AsDoubles(assembled & Mask(Magnitudes(d) >= 0x1p-128));
}

// Stores the 6 bytes of Real6BitsOf's lane i.
[[gnu::always_inline]] inline void StoreLane(Real6& target, Bits2 bits, int i) {
  const std::uint64_t lane = bits[i];
  std::memcpy(target.bytes, &lane, 6);
}

// R(a * b + c * d) stored.
[[gnu::always_inline]] inline double StoreProductSum(Real6& target, double a, double b, double c, double d) {
  const double value = RoundProductSum(a, b, c, d);
  target = Real6FromDouble(value);
  return value;
}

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
  const std::uint64_t bits = std::uint64_t(exponent) | (significand & kFractionMask) << 8 | sign << 47;
  Real6 r;
  std::memcpy(r.bytes, &bits, 6);
  return r;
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
