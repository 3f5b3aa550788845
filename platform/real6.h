// The 6-byte real in which the demo stores every geometric quantity.
//
// Byte 0 is the exponent (bias 129; 0 means the value is zero). Bytes 1 to 5
// hold, least significant first, a 39-bit fraction below an implied leading 1,
// and bit 7 of byte 5 is the sign. Value: +-(1 + f / 2^39) * 2^(e - 129).
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/extended.h"

struct Real6 {
  std::uint8_t bytes[6];
};
static_assert(sizeof(Real6) == 6, "Real6 must occupy exactly 6 bytes");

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

// Widening to extended precision is exact: the 40-bit significand becomes the
// top 40 bits of the x87 significand.
inline Extended Widen(Real6 r) {
  const unsigned e = r.bytes[0];
  if (e == 0) return 0.0L;
  std::uint64_t low40 = 0;
  std::memcpy(&low40, r.bytes + 1, 5);
  const std::uint64_t significand = ((low40 & ((std::uint64_t(1) << 39) - 1)) | (std::uint64_t(1) << 39)) << 24;
  const std::uint16_t signExponent = std::uint16_t((e - 129 + 16383) | ((low40 >> 39) << 15));
  unsigned char raw[sizeof(Extended)] = {};
  std::memcpy(raw, &significand, 8);
  std::memcpy(raw + 8, &signExponent, 2);
  Extended x;
  std::memcpy(&x, raw, sizeof x);
  return x;
}

// A store into a Real6: the significand is rounded to 40 bits, to nearest with
// halves away from zero; magnitudes below 2^-128 become zero; 2^127 or more
// after rounding is run-time error 205 (a NaN is error 207).
Real6 R(Extended x);

// The face drawing's own arithmetic: every sum and product is rounded at once
// to a Real6, from 8 guard bits with lower bits dropped, halves away from zero.
Real6 Real6Add(Real6 a, Real6 b);
Real6 Real6Mul(Real6 a, Real6 b);

// Rounds a Real6 to the nearest integer, halves away from zero; outside the
// signed 32-bit range is run-time error 207.
std::int32_t RoundReal6(Real6 r);

// The 6 bytes as 12 lowercase hex digits in memory order, exponent first.
void Real6Hex(Real6 r, char out[13]);
