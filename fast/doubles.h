// Real6 results from plain doubles: where a store's rounding can be told
// from the double result of an operation on Real6 values, the fast stages
// take it so, and the rare values next to a half of the Real6's last place
// take the extended operations. These assume doubles that round to double
// (FLT_EVAL_METHOD 0) and a little-endian byte order; fast/stages.cpp uses
// them only where both hold.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/extended.h"
#include "platform/real6.h"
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

// R(a * b + c * d) stored.
[[gnu::always_inline]] inline double StoreProductSum(Real6& target, double a, double b, double c, double d) {
  const double value = RoundProductSum(a, b, c, d);
  target = Real6FromDouble(value);
  return value;
}
