#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>
#include <string>

#include "fast/lanes.h"
#include "platform/real6.h"
#include "tests/fast_twins.h"
#include "tests/wide_integer.h"

namespace {

Real6 FromHex(const char* hex) {
  Real6 r{};
  for (int i = 0; i < 6; ++i) r.bytes[i] = std::uint8_t(std::stoi(std::string(hex + 2 * i, 2), nullptr, 16));
  return r;
}

TEST(Real6, StoresTheDocumentedBytes) {
  const struct {
    Extended value;
    const char* hex;
  } cases[] = {
      {0.0L, "000000000000"},          {-0.0L, "000000000000"},         {1.0L, "810000000000"},
      {-1.0L, "810000000080"},         {128.0L, "880000000000"},        {0.5L, "800000000000"},
      {-49.5L, "8600000000c6"},        {-19.75L, "85000000009e"},       {0x1p-128L, "010000000000"},
      {0x1p-129L, "000000000000"},     {0x1.fffffffffep126L, "ffffffffff7f"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Real6Hex(ToReal6(c.value)), c.hex) << double(c.value);
    if (c.value != 0 && c.value >= 0x1p-128L) {
      EXPECT_EQ(Widen(ToReal6(c.value)), c.value) << c.hex;
    }
  }
  EXPECT_EQ(Real6Hex(Real6FromInt(-277)), Real6Hex(ToReal6(-277.0L)));
}

TEST(Real6, StoreRoundsTo40BitsHalvesAwayFromZero) {
  const struct {
    Extended value, expected;
  } cases[] = {
      {1 + 0x1p-40L, 1 + 0x1p-39L},             // a half rounds up
      {1 + 0x1p-41L, 1.0L},                     // below a half rounds down
      {-(1 + 0x1p-40L), -(1 + 0x1p-39L)},       // halves go away from zero on both sides
      {FromFields({0x80000000007fffff, 16383}), 1.0L},  // 1 + 2^-40 - 2^-63: only the first dropped bit decides
      {2 - 0x1p-41L, 2.0L},                     // the carry moves into the exponent
      {0x1.ffffffffffp-128L, 0x1p-127L},
      {0x1.ffffffffffp-129L, 0x1p-128L},        // rounds up into the range
  };
  for (const auto& c : cases) EXPECT_EQ(Real6Hex(ToReal6(c.value)), Real6Hex(ToReal6(c.expected))) << double(c.value);
}

TEST(Real6, WideningIsExactForEveryPattern) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 100000; ++i) {
    Real6 r;
    const std::uint64_t bits = random();
    std::memcpy(r.bytes, &bits, 6);
    if (r.bytes[0] == 0) continue;
    EXPECT_EQ(Real6Hex(ToReal6(Widen(r))), Real6Hex(r));
  }
}

// The conversions two lanes at a time against Real6ToDouble and
// Real6FromDouble, zeros (exponent 0, any fraction) among them.
TEST(Real6, LanesConvertAsSingleValues) {
  if (!FastDoublesApply()) GTEST_SKIP() << kNoFastDoubles;
  std::mt19937_64 random(8);
  for (int i = 0; i < 100000; ++i) {
    Real6 r[2];
    for (Real6& one : r) {
      const std::uint64_t bits = random();
      std::memcpy(one.bytes, &bits, 6);
      if (bits >> 61 == 0) one.bytes[0] = 0;
    }
    const Doubles2 values = Real6ToDoubles(Bits2{Real6Bits(r[0]), Real6Bits(r[1])});
    const Bits2 back = Real6BitsOf(values);
    for (int k = 0; k < 2; ++k) {
      ASSERT_EQ(AsBits(values)[k], AsBits(Doubles2{Real6ToDouble(r[k]), 0})[0]);
      Real6 stored;
      StoreLane(stored, back, k);
      ASSERT_EQ(Real6Hex(stored), Real6Hex(Real6FromDouble(Real6ToDouble(r[k]))));
    }
  }
}

// The store through a double against the store from the extended fields,
// above all where the double's own rounding lands on or next to a half of the
// Real6's last place: the 64-bit significand's low 24 bits near 800000h.
TEST(Real6, StoreThroughADoubleEqualsTheExactStore) {
  std::mt19937_64 random(11);
  const std::uint32_t nearHalf[] = {0x7ffbff, 0x7ffc00, 0x7ffc01, 0x7fffff, 0x800000, 0x800001,
                                    0x8003ff, 0x800400, 0x800401, 0xfffc00, 0xfffbff, 0x000400};
  const int exponents[] = {-140, -129, -128, -127, -1, 0, 1, 40, 125, 126};
  for (int i = 0; i < 200000; ++i) {
    std::uint64_t significand = random() | std::uint64_t(1) << 63;
    if (i % 2) significand = (significand & ~std::uint64_t(0xffffff)) | nearHalf[i / 2 % std::size(nearHalf)];
    if (i % 8 == 1) significand |= 0xffffffffff000000u;  // rounds up into the next power of two
    const int exponent = i % 3 ? exponents[i / 3 % std::size(exponents)] : int(random() % 240) - 120;
    if (exponent == 126) significand &= ~(std::uint64_t(1) << 62);  // 2^127 and more are a fatal error
    const auto sign = std::uint16_t(i % 5 == 0 ? 0x8000 : 0);
    const Extended x = FromFields({significand, std::uint16_t(sign | (16383 + exponent))});
    Real6 fast, exact;
    const double fastValue = Store(fast, x), exactValue = StoreExact(exact, x);
    ASSERT_EQ(Real6Hex(fast), Real6Hex(exact)) << std::hex << significand << " " << std::dec << exponent;
    ASSERT_EQ(fastValue, exactValue);
    ASSERT_EQ(fastValue, Real6ToDouble(exact));
  }
  Real6 zero;
  EXPECT_EQ(Store(zero, 0.0L), 0.0);
  EXPECT_EQ(Real6Hex(zero), "000000000000");
}

// Sums and quotients of Real6 values through doubles against the same
// operation in extended precision and its store: exponents apart by 0 to 63
// bits, where the extended rounding itself comes into play, opposite signs
// that cancel, and divisors from 1 to 12.
TEST(Real6, SumsAndQuotientsThroughDoublesEqualTheExtendedStores) {
  if (!FastDoublesApply()) GTEST_SKIP() << kNoFastDoubles;
  std::mt19937_64 random(13);
  const auto randomReal6 = [&](int exponent) {
    Real6 r;
    const std::uint64_t bits = random();
    std::memcpy(r.bytes, &bits, 6);
    if (random() % 4 == 0) r.bytes[1] = r.bytes[2] = 0;  // few low bits: exact sums over wider gaps
    if (random() % 4 == 0) r.bytes[1] = r.bytes[2] = 0xff;
    r.bytes[0] = std::uint8_t(exponent);
    return r;
  };
  for (int i = 0; i < 400000; ++i) {
    const int e = 2 + int(random() % 240);
    const int gap = int(random() % 64);
    const Real6 a = randomReal6(e), b = randomReal6(std::max(1, e - gap));
    const double da = Real6ToDouble(a), db = Real6ToDouble(b);
    Real6 fast, exact;
    const double sum = RoundSum(da, db);
    fast = Real6FromDouble(sum);
    StoreExact(exact, Widen(a) + Widen(b));
    ASSERT_EQ(Real6Hex(fast), Real6Hex(exact)) << Real6Hex(a) << " + " << Real6Hex(b);
    ASSERT_EQ(sum, Real6ToDouble(exact));
    const int n = 1 + i % 12;
    const double quotient = RoundQuotient(da, n);
    fast = Real6FromDouble(quotient);
    StoreExact(exact, Widen(a) / Extended(n));
    ASSERT_EQ(Real6Hex(fast), Real6Hex(exact)) << Real6Hex(a) << " / " << n;
    ASSERT_EQ(quotient, Real6ToDouble(exact));
    // Two lanes at a time, the second dividing by 2n: a lane decided is
    // the plain quotient, and only a half or the range leaves one open.
    Bits2 decided = ~Bits2{};
    const Doubles2 lanes = RoundQuotients(Doubles2{da, da}, Doubles2{double(n), double(2 * n)}, decided);
    for (int k = 0; k < 2; ++k) {
      const double plain = RoundQuotient(da, n << k), raw = da / (n << k);
      std::uint64_t rawBits;
      std::memcpy(&rawBits, &raw, 8);
      const bool onHalf = (rawBits & 0x1fff) == 0x1000;
      const bool inRange = std::fabs(plain) >= 0x1p-128 && std::fabs(plain) < 0x1p127;
      ASSERT_EQ(decided[k] != 0, !onHalf && inRange) << Real6Hex(a) << " / " << (n << k);
      if (decided[k] != 0) {
        ASSERT_EQ(lanes[k], plain) << Real6Hex(a) << " / " << (n << k);
      }
    }
  }
}

// The range of the lanes, taken before the rounding, against the rounded
// value's exponent: at the edges, where a half of the last place rounds up
// into 2^-128 and out to 2^127.
TEST(Real6, LanesTellTheRangeBeforeTheRounding) {
  const double edges[] = {0x1p-128, 0x1.ffffffffffp-129, 0x1p127, 0x1.ffffffffffp126, 0x1.fffffffffep126, 1, 0};
  for (const double edge : edges) {
    for (const double value : {edge, std::nextafter(edge, 0.0), std::nextafter(edge, 1e300)}) {
      std::uint64_t bits;
      std::memcpy(&bits, &value, 8);
      const unsigned biased = unsigned(((bits + 0x1000) & ~std::uint64_t(0x1fff)) >> 52) & 0x7ff;
      const Bits2 inRange = RoundsInRange(Doubles2{value, value});
      EXPECT_EQ(inRange[0] != 0, biased >= 895 && biased <= 1149) << value;
    }
  }
}

// a * b + c * d from doubles against the extended operations: products far
// apart in size, and sums that cancel to a few bits.
TEST(Real6, ProductSumsEqualTheExtendedOperations) {
  if (!FastDoublesApply()) GTEST_SKIP() << kNoFastDoubles;
  std::mt19937_64 random(19);
  const auto randomReal6 = [&](int exponent) {
    Real6 r;
    const std::uint64_t bits = random();
    std::memcpy(r.bytes, &bits, 6);
    if (random() % 4 == 0) r.bytes[1] = r.bytes[2] = r.bytes[3] = 0;  // few bits: exact products
    r.bytes[0] = std::uint8_t(std::clamp(exponent, 1, 255));
    return r;
  };
  for (int i = 0; i < 1000000; ++i) {
    const int e = 100 + int(random() % 50);  // products from 2^-118 to 2^100
    const Real6 a = randomReal6(e), b = randomReal6(e + int(random() % 40) - 20);
    Real6 c = randomReal6(e + int(random() % 60) - 30), d = randomReal6(e + int(random() % 60) - 30);
    if (i % 3 == 0) {  // c * d close to -(a * b): the sum cancels
      c = a;
      c.bytes[5] ^= 0x80;
      d = b;
      const int byte = 1 + int(random() % 5);  // a change in byte 5 leaves a few bits, in byte 1 hardly any
      d.bytes[byte] = std::uint8_t(d.bytes[byte] + (byte == 5 ? 1 + int(random() % 16) : int(random() % 5) - 2));
    }
    const double da = Real6ToDouble(a), db = Real6ToDouble(b), dc = Real6ToDouble(c), dd = Real6ToDouble(d);
    Real6 fast, extended;
    const double value = StoreProductSum(fast, da, db, dc, dd);
    StoreProductSumExtended(extended, da, db, dc, dd);
    ASSERT_EQ(Real6Hex(fast), Real6Hex(extended))
        << Real6Hex(a) << " " << Real6Hex(b) << " " << Real6Hex(c) << " " << Real6Hex(d);
    ASSERT_EQ(value, Real6ToDouble(extended));
    // Two lanes at a time, the second with the operands turned round: each
    // lane decides as RoundNearDouble does, and a lane decided is the result.
    Bits2 decided = ~Bits2{};
    const Doubles2 lanes =
        RoundProductSums(Doubles2{da, dc}, Doubles2{db, dd}, Doubles2{dc, da}, Doubles2{dd, db}, decided);
    double stored;
    const bool decides = RoundNearDouble(da * db + dc * dd, std::fabs(da * db) + std::fabs(dc * dd), stored);
    for (int k = 0; k < 2; ++k) {
      ASSERT_EQ(decided[k] != 0, decides) << k;
      if (decides) {
        ASSERT_EQ(lanes[k], value) << k;
      }
    }
  }
}

// The raster arithmetic, recomputed from exact integers: significands of 40
// bits, an exact product or an exact sum of aligned operands, then rounding
// to 40 significant bits with halves away from zero.
struct Operand {
  std::int64_t significand;  // signed, |s| in [2^39, 2^40)
  int exponent;              // value = significand * 2^(exponent - 168)
};

Operand Split(Real6 r) {
  const std::uint64_t low40 = Real6Bits(r) >> 8;
  const auto magnitude = std::int64_t((low40 & ((1ull << 39) - 1)) | (1ull << 39));
  return {(low40 >> 39) ? -magnitude : magnitude, r.bytes[0]};
}

std::uint64_t Magnitude(std::int64_t significand) { return std::uint64_t(significand < 0 ? -significand : significand); }

// Rounds +-magnitude * 2^scale to a Real6, halves away from zero.
Real6 RoundExact(bool negative, Wide128 magnitude, int scale) {
  if (magnitude == Wide(0)) return Real6{};
  const int top = BitLength(magnitude) - 1;
  if (top > 39) {
    const int drop = top - 39;
    magnitude = (magnitude + (Wide(1) << (drop - 1))) >> drop;
    scale += drop;
    if (!(magnitude >> 40 == Wide(0))) {
      magnitude = magnitude >> 1;
      ++scale;
    }
  } else {
    magnitude = magnitude << (39 - top);
    scale -= 39 - top;
  }
  const Extended v = Extended(magnitude.low) * __builtin_powil(2.0L, scale);
  return ToReal6(negative ? -v : v);
}

Real6 ExactProduct(Real6 a, Real6 b) {
  const Operand x = Split(a), y = Split(b);
  return RoundExact((x.significand < 0) != (y.significand < 0),
                    MultiplyWide(Magnitude(x.significand), Magnitude(y.significand)),
                    x.exponent + y.exponent - 2 * 168);
}

// `guardBits`: how many bits of the smaller addend survive below the larger
// one's last bit; the run-time keeps 8. A large value is the exact sum.
Real6 ModelSum(Real6 a, Real6 b, int guardBits) {
  Operand x = Split(a), y = Split(b);
  if (y.exponent > x.exponent || (y.exponent == x.exponent && std::abs(y.significand) > std::abs(x.significand))) {
    std::swap(x, y);
  }
  const int shift = x.exponent - y.exponent;
  if (shift >= 41) return a.bytes[0] >= b.bytes[0] ? a : b;
  const Wide128 big = Wide(Magnitude(x.significand)) << 64;
  Wide128 small = Wide(Magnitude(y.significand)) << (64 - shift);
  const int dropped = 64 - guardBits;  // truncate the smaller magnitude below the guard bits
  if (dropped > 0) small = small >> dropped << dropped;
  // x is the larger magnitude: the sum has its sign.
  const bool sameSign = (x.significand < 0) == (y.significand < 0);
  return RoundExact(x.significand < 0, sameSign ? big + small : big - small, x.exponent - 168 - 64);
}

Real6 RandomReal6(std::mt19937_64& random, int exponentLow, int exponentHigh) {
  Real6 r;
  const std::uint64_t bits = random();
  std::memcpy(r.bytes + 1, &bits, 5);
  r.bytes[0] = std::uint8_t(std::uniform_int_distribution<int>(exponentLow, exponentHigh)(random));
  return r;
}

TEST(Real6, RasterProductMatchesExactRounding) {
  std::mt19937_64 random(11);
  for (int i = 0; i < 200000; ++i) {
    const Real6 a = RandomReal6(random, 100, 160), b = RandomReal6(random, 100, 160);
    ASSERT_EQ(Real6Hex(Real6Mul(a, b)), Real6Hex(ExactProduct(a, b))) << Real6Hex(a) << " * " << Real6Hex(b);
  }
}

TEST(Real6, RasterSumKeepsEightGuardBits) {
  std::mt19937_64 random(13);
  int differsFromExact = 0;
  for (int i = 0; i < 200000; ++i) {
    const Real6 a = RandomReal6(random, 120, 140);
    Real6 b = RandomReal6(random, 120, 140);
    b.bytes[0] = std::uint8_t(std::clamp(int(a.bytes[0]) - int(random() % 46), 1, 255));
    const Real6 sum = Real6Add(a, b);
    ASSERT_EQ(Real6Hex(sum), Real6Hex(ModelSum(a, b, 8))) << Real6Hex(a) << " + " << Real6Hex(b);
    ASSERT_EQ(Real6Hex(Real6Add(b, a)), Real6Hex(sum));
    if (Real6Hex(sum) != Real6Hex(ModelSum(a, b, 120))) ++differsFromExact;
  }
  // The operands are varied enough that a sum rounded from all bits, or from
  // another number of guard bits, would fail above.
  EXPECT_GT(differsFromExact, 50);
}

TEST(Real6, RasterEdgeCases) {
  const Real6 one = ToReal6(1), zero{};
  const struct {
    Real6 result;
    Extended expected;
  } cases[] = {
      {Real6Add(one, ToReal6(0x1p-41L)), 1.0L},             // 41 exponents below: ignored
      {Real6Add(one, ToReal6(0x1p-40L)), 1 + 0x1p-39L},     // 40 below: a guard-bit half, rounded up
      {Real6Add(one, ToReal6(-1)), 0.0L},
      {Real6Add(zero, ToReal6(-3)), -3.0L},
      {Real6Add(ToReal6(0.75L), ToReal6(-0.5L)), 0.25L},
      {Real6Mul(ToReal6(3), zero), 0.0L},
      {Real6Mul(ToReal6(0x1p-100L), ToReal6(0x1p-100L)), 0.0L},  // underflow gives zero
      {Real6Mul(ToReal6(-1.5L), ToReal6(128)), -192.0L},
  };
  for (const auto& c : cases) EXPECT_EQ(Real6Hex(c.result), Real6Hex(ToReal6(c.expected)));
}

TEST(Real6, IntegerRoundings) {
  const struct {
    Extended value;
    std::int32_t fromExtended, fromReal6;
  } cases[] = {
      {2.5L, 2, 3},   {3.5L, 4, 4},     {-2.5L, -2, -3}, {-1.5L, -2, -2},       {0.5L, 0, 1},
      {-0.5L, 0, -1}, {100.5L, 100, 101}, {1.25L, 1, 1}, {0x1p-60L, 0, 0},
      {2147483647.0L, 2147483647, 2147483647}, {-2147483648.0L, -2147483647 - 1, -2147483647 - 1},
      // The range applies to the rounded value: just below -2^31 still rounds to it.
      {-2147483648.25L, -2147483647 - 1, -2147483647 - 1}, {2147483647.25L, 2147483647, 2147483647},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoundExt(c.value), c.fromExtended) << double(c.value);
    EXPECT_EQ(RoundReal6(ToReal6(c.value)), c.fromReal6) << double(c.value);
  }
}

// The integer forms take byte 0 lowest whatever the processor's byte order.
TEST(Real6, BitsHoldTheBytesLowestFirst) {
  EXPECT_EQ(Real6Bits(FromHex("8600000000c6")), 0xc60000000086u);
  EXPECT_EQ(Real6Hex(Real6FromBits(0x123456789a81u)), "819a78563412");
  const std::uint8_t bytes[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
  EXPECT_EQ(LoadLittle<std::uint16_t>(bytes), 0x2301u);
  EXPECT_EQ(LoadLittle<std::uint32_t>(bytes), 0x67452301u);
  EXPECT_EQ(LoadLittle<std::uint64_t>(bytes), 0xefcdab8967452301u);
  std::uint8_t stored[8] = {};
  StoreLittle(stored, std::uint64_t(0xefcdab8967452301u));
  EXPECT_EQ(std::memcmp(stored, bytes, 8), 0);
}

TEST(Real6, HexRoundTrip) { EXPECT_EQ(Real6Hex(FromHex("40fdd175e6ec")), "40fdd175e6ec"); }

}  // namespace
