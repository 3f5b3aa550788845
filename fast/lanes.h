// The fast stages' two-lane arithmetic: RoundNearDouble and its companions
// of fast/doubles.h on two values at once.
#pragma once

#include <cstdint>
#include <cstring>

#include "fast/doubles.h"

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
