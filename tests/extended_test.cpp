// The extended precision of this build, whichever type it is, and the
// software type's own rules on every target.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "platform/extended.h"
#include "platform/soft_extended.h"
#include "platform/wide_arithmetic.h"

namespace {

// The text shows the sign and exponent as four hex digits and the significand as sixteen, so
// comparisons are by bit pattern. +0 and -0 therefore count as different, which comparing the
// numbers themselves would not show.
std::string Hex(ExtendedFields f) {
  char text[32];
  std::snprintf(text, sizeof text, "%04x %016llx", unsigned(f.signExponent), (unsigned long long)f.significand);
  return text;
}

std::string Hex(SoftExtended x) { return Hex(ExtendedFields{x.significand, x.signExponent}); }

// Each data line holds six hex numbers, a sign-exponent and a significand for the argument, its
// sine and its cosine. Both results must match to the last bit, with no tolerance.
TEST(SineCosine, CorrectlyRoundedAgainstValuesComputedOffline) {
  std::ifstream in(std::string(TORUSDEMO_TEST_DATA) + "/sine_cosine.txt");
  ASSERT_TRUE(in) << "missing sine_cosine.txt";
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    ExtendedFields argument, sine, cosine;
    unsigned se[3];
    fields >> std::hex >> se[0] >> argument.significand >> se[1] >> sine.significand >> se[2] >> cosine.significand;
    argument.signExponent = std::uint16_t(se[0]);
    sine.signExponent = std::uint16_t(se[1]);
    cosine.signExponent = std::uint16_t(se[2]);
    const Extended x = FromFields(argument);
    EXPECT_EQ(Hex(FieldsOf(SinExt(x))), Hex(sine)) << "sin of " << line;
    EXPECT_EQ(Hex(FieldsOf(CosExt(x))), Hex(cosine)) << "cos of " << line;
    ++checked;
  }
  // A file holding nothing but comments would pass the loop without a single check, so the number
  // of lines compared is tested too.
  EXPECT_GT(checked, 300);
}

TEST(SineCosine, SmallArgumentsAndSigns) {
  // At 2^-70 the sine differs from its argument by x^3/6, about 2^-142 of it in proportion, and
  // the cosine differs from 1 by 2^-141. Both are far below half a unit of a 64-bit significand,
  // so the rounded results are x itself and 1.
  const Extended tiny = ExtendedConstant(1, -70);
  EXPECT_EQ(Hex(FieldsOf(SinExt(tiny))), Hex(FieldsOf(tiny)));
  EXPECT_EQ(Hex(FieldsOf(SinExt(-tiny))), Hex(FieldsOf(-tiny)));
  EXPECT_EQ(Hex(FieldsOf(CosExt(tiny))), Hex(FieldsOf(Extended(1))));
  EXPECT_EQ(Hex(FieldsOf(SinExt(-Extended(0)))), Hex(FieldsOf(-Extended(0))));  // the sign of zero stays
  const Extended x = ExtendedConstant(0xb504f333f9de6484, -63);  // about 1.41
  EXPECT_EQ(Hex(FieldsOf(SinExt(-x))), Hex(FieldsOf(-SinExt(x))));
  EXPECT_EQ(Hex(FieldsOf(CosExt(-x))), Hex(FieldsOf(CosExt(x))));
}

TEST(WideArithmetic, PortableFormsEqualTheCompilersIntegers) {
  std::mt19937_64 random(5);
  for (int i = 0; i < 200000; ++i) {
    // The random shifts of 0 to 63 bits give operands of all lengths, so that small values and
    // empty upper halves turn up as well as full words.
    const std::uint64_t a = random() >> (random() % 64), b = random() >> (random() % 64);
    const Wide128 fast = MultiplyWide(a, b), portable = MultiplyWidePortable(a, b);
    ASSERT_EQ(fast.high, portable.high);
    ASSERT_EQ(fast.low, portable.low);
    // Setting the low bit keeps the divisor from being zero, and the remainder keeps high below
    // it, so the quotient fits 64 bits. With divisor 3, high is at most 2, and (3 * 2^64 - 1) / 3
    // is still below 2^64.
    const std::uint64_t divisor = b | 1, high = a % divisor, low = random();
    std::uint64_t fastRemainder, portableRemainder;
    ASSERT_EQ(DivideWide(high, low, divisor, fastRemainder), DivideWidePortable(high, low, divisor, portableRemainder));
    ASSERT_EQ(fastRemainder, portableRemainder);
  }
}

// The significand carries its leading 1 explicitly, so Bits(0x3fff, 1ull << 63) is 1.
// Sign-exponent 0 has the same scale as 1, which makes Bits(0, 1) equal to 2^-16445.
SoftExtended Bits(std::uint16_t signExponent, std::uint64_t significand) {
  return SoftExtended::FromBits(signExponent, significand);
}

// Cases worked out by hand, so that the software type is checked on targets
// without an x87 to compare with too.
TEST(SoftExtended, RoundingAndRangeCases) {
  const SoftExtended one = 1, ulp = Bits(0x3fff - 63, 1ull << 63);  // 2^-63, the last bit of 1
  // This is 2^-64. Added to 1 it lies midway between two neighbours and goes to the even one, 1;
  // added to 1 + 2^-63 it goes up to 1 + 2^-62.
  const SoftExtended halfUlp = Bits(0x3fff - 64, 1ull << 63);
  const SoftExtended smallest = Bits(0, 1), largest = Bits(0x7ffe, ~0ull);
  const struct {
    const char* what;
    SoftExtended result, expected;
  } cases[] = {
      {"a tie rounds to even, down", one + halfUlp, one},
      {"a tie rounds to even, up", (one + ulp) + halfUlp, one + ulp + ulp},
      {"above a tie rounds up", one + Bits(0x3fff - 64, 0xc000000000000000), one + ulp},
      {"the carry moves into the exponent", Bits(0x3fff, ~0ull) + halfUlp, 2},
      {"cancellation is exact", Bits(0x3fff, 0x8000000000000001) - one, ulp},
      {"x - x is +0", one - one, Bits(0, 0)},
      {"-0 + -0 is -0", -SoftExtended(0) + -SoftExtended(0), Bits(0x8000, 0)},
      {"a product's tie", Bits(0x3fff, 0x8000000000000001) * SoftExtended(1.5), Bits(0x3fff, 0xc000000000000002)},
      {"denormal results as with underflow masked", smallest + smallest, Bits(0, 2)},
      {"half the smallest denormal ties to zero", Bits(0, 1) * SoftExtended(0.5), Bits(0, 0)},
      {"out of the normal range", Bits(1, 0x8000000000000000) - Bits(0, 1), Bits(0, 0x7fffffffffffffff)},
      {"division rounds to nearest", one / SoftExtended(3), Bits(0x3ffd, 0xaaaaaaaaaaaaaaab)},
      {"square root", SoftSquareRoot(2), Bits(0x3fff, 0xb504f333f9de6484)},
      {"square root of a denormal", SoftSquareRoot(Bits(0, 4)), Bits(0x3fff - 8222, 0xb504f333f9de6484)},
      {"the largest value", largest * one, largest},
      {"exact conversions", SoftExtended(-0x1p-149f), Bits(0xbf6a, 1ull << 63)},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex(c.result), Hex(c.expected)) << c.what;
  EXPECT_EQ(SoftRound(SoftExtended(2.5)), 2);
  EXPECT_EQ(SoftRound(SoftExtended(-3.5)), -4);
  // The argument lies below INT32_MIN and comes into range only by rounding, so the range has to
  // be judged on the rounded value.
  EXPECT_EQ(SoftRound(SoftExtended(-2147483648.4)), INT32_MIN);
}

TEST(SoftExtended, FaultsAreFlagged) {
  const SoftExtended zero = 0, one = 1, largest = Bits(0x7ffe, ~0ull);
  // Each lambda runs while the table is being built and starts from its own cleared flags, so no
  // case can see a flag raised by another. The last row expects none, since multiplying the
  // largest value by 1 is exact.
  const struct {
    const char* what;
    unsigned flags;
    unsigned expected;
  } cases[] = {
      {"0 / 0", [&] { unsigned f = 0; soft_extended::Divide(zero, zero, f); return f; }(), kSoftInvalid},
      {"1 / 0", [&] { unsigned f = 0; soft_extended::Divide(one, zero, f); return f; }(), kSoftDivideByZero},
      {"overflow", [&] { unsigned f = 0; soft_extended::Add(largest, largest, f); return f; }(), kSoftOverflow},
      {"root of -1", [&] { unsigned f = 0; soft_extended::SquareRoot(-one, f); return f; }(), kSoftInvalid},
      {"2^31 to int", [&] { unsigned f = 0; soft_extended::RoundToInt32(SoftExtended(0x1p31), f); return f; }(),
       kSoftInvalid},
      {"the largest value rounds down", [&] { unsigned f = 0; soft_extended::Multiply(largest, one, f); return f; }(),
       0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.flags, c.expected) << c.what;
}

}  // namespace
