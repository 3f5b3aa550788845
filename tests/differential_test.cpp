// The software extended type against the x87's long double, bit for bit and
// fault for fault, over seeded random operands of every sign and exponent
// class, with ties at the 64th bit, carries into a new exponent,
// cancellations, results near overflow and below the normal range, and the
// three faults. Where there is no x87 the test is skipped.
//
// TORUS_DIFFERENTIAL_CASES sets the number of cases per operation (default
// 1,000,000; `make test-differential` runs 20,000,000).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <tuple>

#include "platform/soft_extended.h"
#include "tests/wide_integer.h"

#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384
#define TORUS_HAVE_X87 1
#else
#define TORUS_HAVE_X87 0
#endif

namespace {

#if TORUS_HAVE_X87

long double ToX87(SoftExtended x) {
  long double y = 0;
  std::memcpy(&y, &x.significand, 8);
  std::memcpy(reinterpret_cast<char*>(&y) + 8, &x.signExponent, 2);
  return y;
}

SoftExtended FromX87(long double y) { return SoftExtended(y); }

std::string Hex(SoftExtended x) {
  char text[32];
  std::snprintf(text, sizeof text, "%04x:%016llx", unsigned(x.signExponent), (unsigned long long)x.significand);
  return text;
}

bool Identical(SoftExtended a, SoftExtended b) {
  return a.signExponent == b.signExponent && a.significand == b.significand;
}

std::uint64_t CaseCount() {
  const char* text = std::getenv("TORUS_DIFFERENTIAL_CASES");
  return text ? std::strtoull(text, nullptr, 10) : 1000000;
}

// The x87's flags of one operation, in the software type's numbering. The
// operands pass through volatile variables so that the operation stays
// between the clearing and the testing of the flags.
template <typename Operation>
long double OnX87(Operation operation, unsigned& flags) {
  std::feclearexcept(FE_ALL_EXCEPT);
  volatile long double result = operation();
  const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  flags = (raised & FE_INVALID ? unsigned(kSoftInvalid) : 0u) |
          (raised & FE_DIVBYZERO ? unsigned(kSoftDivideByZero) : 0u) |
          (raised & FE_OVERFLOW ? unsigned(kSoftOverflow) : 0u);
  return result;
}

class Operands {
 public:
  explicit Operands(std::uint64_t seed) : random_(seed) {}

  std::uint64_t Bits() { return random_(); }
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  // A significand with its leading bit: random, or with only a few leading
  // bits (exact results and ties), all ones (carries), or a power of two.
  std::uint64_t Significand() {
    const std::uint64_t top = std::uint64_t(1) << 63;
    switch (Between(0, 5)) {
      case 0:
      case 1:
        return Bits() | top;
      case 2:
        return (Bits() | top) & ~((std::uint64_t(1) << Between(0, 63)) - 1);
      case 3:
        return ~std::uint64_t(0) << Between(0, 8);
      case 4:
        return top | Bits() >> Between(40, 63);
      default:
        return top;
    }
  }

  // A biased exponent: the demo's range, anywhere, near overflow, or near
  // the bottom of the normal range.
  int Exponent() {
    switch (Between(0, 4)) {
      case 0:
      case 1:
        return Between(16383 - 45, 16383 + 30);
      case 2:
        return Between(1, 0x7ffe);
      case 3:
        return Between(0x7fc0, 0x7ffe);
      default:
        return Between(1, 80);
    }
  }

  SoftExtended Any() {
    const std::uint16_t sign = (Bits() & 1) ? 0x8000 : 0;
    const int kind = Between(0, 39);
    if (kind == 0) return SoftExtended::FromBits(sign, 0);  // a zero
    if (kind == 1) return SoftExtended::FromBits(sign, Significand() >> Between(1, 63));  // a denormal
    return SoftExtended::FromBits(std::uint16_t(sign | Exponent()), Significand());
  }

  // A second operand near the first one's exponent, often enough to cancel,
  // carry or tie.
  SoftExtended Near(SoftExtended a) {
    if (Between(0, 3) == 0) return Any();
    const int exponent = std::clamp(a.BiasedExponent() + Between(-70, 70), 1, 0x7ffe);
    const std::uint16_t sign = (Bits() & 1) ? 0x8000 : 0;
    std::uint64_t significand = Significand();
    if (Between(0, 2) == 0) {
      // The lowest set bit exactly one place below a's last bit after the
      // alignment: a tie, unless the sum carries.
      const int distance = a.BiasedExponent() - exponent;
      if (distance >= 1 && distance <= 63) {
        significand = (significand & ~((std::uint64_t(2) << (distance - 1)) - 1)) | std::uint64_t(1) << (distance - 1);
        significand |= std::uint64_t(1) << 63;
      }
    }
    return SoftExtended::FromBits(std::uint16_t(sign | exponent), significand);
  }

  // Two factors whose product has exactly 65 or 66 significant bits, odd:
  // a tie at the 64th bit when it has 65.
  std::pair<SoftExtended, SoftExtended> TieFactors() {
    const int n = Between(2, 63), m = Between(65, 66) - n;
    const auto odd = [&](int bits) { return (Bits() >> (64 - bits)) | std::uint64_t(1) << (bits - 1) | 1; };
    const std::uint64_t a = odd(n) << (64 - n), b = m >= 64 ? odd(64) : odd(m) << (64 - m);
    const auto exponent = [&] { return std::uint16_t(((Bits() & 1) ? 0x8000 : 0) | Between(16383 - 40, 16383 + 40)); };
    return {SoftExtended::FromBits(exponent(), a), SoftExtended::FromBits(exponent(), b)};
  }

 private:
  std::mt19937_64 random_;
};

// Counts of the kinds of case each operation met, for the test's output and
// to check that the generator reaches them all.
struct Tally {
  std::map<std::string, std::uint64_t> counts;
  std::uint64_t mismatches = 0;
  std::string firstMismatch;

  void Count(const std::string& kind) { ++counts[kind]; }
  void Print(const char* operation, std::uint64_t cases) const {
    std::string line = std::string(operation) + ": " + std::to_string(cases) + " cases";
    for (const auto& [kind, count] : counts) line += ", " + kind + " " + std::to_string(count);
    std::printf("%s\n", line.c_str());
  }
};

// Compares one result; a fault on either side must be the same fault, and
// without one the bits must be equal.
void Compare(Tally& tally, const char* what, SoftExtended a, SoftExtended b, SoftExtended soft, unsigned softFlags,
             long double x87, unsigned x87Flags) {
  if (softFlags & kSoftInvalid) tally.Count("invalid");
  if (softFlags & kSoftDivideByZero) tally.Count("division by zero");
  if (softFlags & kSoftOverflow) tally.Count("overflow");
  if (!softFlags && soft.BiasedExponent() == 0 && soft.significand) tally.Count("denormal result");
  const SoftExtended fromX87 = FromX87(x87);
  const bool same = softFlags || x87Flags ? softFlags == x87Flags : Identical(soft, fromX87);
  if (!same && tally.mismatches++ == 0) {
    tally.firstMismatch = std::string(what) + " of " + Hex(a) + ", " + Hex(b) + ": software " + Hex(soft) + " flags " +
                          std::to_string(softFlags) + ", x87 " + Hex(FromX87(x87)) + " flags " +
                          std::to_string(x87Flags);
  }
}

// Where an exactly computed sum's bits below the 64th fall exactly on one half.
bool SumIsTie(SoftExtended a, SoftExtended b, bool subtract) {
  if (a.BiasedExponent() < b.BiasedExponent()) std::swap(a, b);
  const int distance = a.BiasedExponent() - b.BiasedExponent();
  if (a.BiasedExponent() == 0 || b.BiasedExponent() == 0 || distance > 63) return false;
  const bool opposite = (a.Negative() != b.Negative()) != subtract;
  const Wide128 large = Wide(a.significand) << distance, small = Wide(b.significand);
  const Wide128 sum = opposite ? (small < large ? large - small : small - large) : large + small;
  const int length = BitLength(sum);
  return length > 64 && ((sum & ((Wide(1) << (length - 64)) - Wide(1))) == Wide(1) << (length - 65));
}

void ExpectNoMismatch(const Tally& tally, const char* operation, std::uint64_t cases,
                      std::initializer_list<const char*> kindsThatMustOccur) {
  tally.Print(operation, cases);
  EXPECT_EQ(tally.mismatches, 0u) << operation << ": first " << tally.firstMismatch;
  for (const char* kind : kindsThatMustOccur) {
    const auto found = tally.counts.find(kind);
    EXPECT_TRUE(found != tally.counts.end() && found->second * 1000 >= cases / 100)
        << operation << " met too few cases of: " << kind;
  }
}

TEST(Differential, SumsAndDifferences) {
  const std::uint64_t cases = CaseCount();
  for (const bool subtract : {false, true}) {
    Operands operands(subtract ? 21 : 20);
    Tally tally;
    for (std::uint64_t i = 0; i < cases; ++i) {
      const SoftExtended a = operands.Any(), b = operands.Near(a);
      unsigned softFlags = 0, x87Flags;
      const SoftExtended soft = subtract ? soft_extended::Subtract(a, b, softFlags) : soft_extended::Add(a, b, softFlags);
      const long double x = ToX87(a), y = ToX87(b);
      const long double x87 = OnX87([&] { volatile long double p = x, q = y; return subtract ? p - q : p + q; }, x87Flags);
      Compare(tally, subtract ? "difference" : "sum", a, b, soft, softFlags, x87, x87Flags);
      if (SumIsTie(a, b, subtract)) tally.Count("tie");
      const int top = std::max(a.BiasedExponent(), b.BiasedExponent());
      if (!softFlags && !soft.IsZero()) {
        if (soft.BiasedExponent() > top) tally.Count("carry into a new exponent");
        if (soft.BiasedExponent() + 1 < top) tally.Count("cancellation");
      }
    }
    ExpectNoMismatch(tally, subtract ? "subtract" : "add", cases,
                     {"tie", "carry into a new exponent", "cancellation", "overflow", "denormal result"});
  }
}

TEST(Differential, Products) {
  const std::uint64_t cases = CaseCount();
  Operands operands(30);
  Tally tally;
  for (std::uint64_t i = 0; i < cases; ++i) {
    SoftExtended a, b;
    if (i % 4 == 0) {
      std::tie(a, b) = operands.TieFactors();
      const Wide128 product = MultiplyWide(a.significand >> std::countr_zero(a.significand),
                                           b.significand >> std::countr_zero(b.significand));
      if (BitLength(product) == 65) tally.Count("tie");
    } else {
      a = operands.Any();
      b = operands.Any();
    }
    unsigned softFlags = 0, x87Flags;
    const SoftExtended soft = soft_extended::Multiply(a, b, softFlags);
    const long double x = ToX87(a), y = ToX87(b);
    const long double x87 = OnX87([&] { volatile long double p = x, q = y; return p * q; }, x87Flags);
    Compare(tally, "product", a, b, soft, softFlags, x87, x87Flags);
  }
  ExpectNoMismatch(tally, "multiply", cases, {"tie", "overflow", "denormal result"});
}

TEST(Differential, Quotients) {
  const std::uint64_t cases = CaseCount();
  Operands operands(40);
  Tally tally;
  for (std::uint64_t i = 0; i < cases; ++i) {
    const SoftExtended a = operands.Any(), b = operands.Any();
    unsigned softFlags = 0, x87Flags;
    const SoftExtended soft = soft_extended::Divide(a, b, softFlags);
    const long double x = ToX87(a), y = ToX87(b);
    const long double x87 = OnX87([&] { volatile long double p = x, q = y; return p / q; }, x87Flags);
    Compare(tally, "quotient", a, b, soft, softFlags, x87, x87Flags);
  }
  ExpectNoMismatch(tally, "divide", cases, {"invalid", "division by zero", "overflow", "denormal result"});
}

TEST(Differential, SquareRoots) {
  const std::uint64_t cases = CaseCount();
  Operands operands(50);
  Tally tally;
  for (std::uint64_t i = 0; i < cases; ++i) {
    SoftExtended a = operands.Any();
    if (i % 8 == 0) {  // an exact square
      const std::uint64_t root = operands.Bits() >> 32 | std::uint64_t(1) << 31;
      a = SoftExtended::FromBits(std::uint16_t(operands.Between(16383 - 40, 16383 + 40)), root * root);
      a = SoftExtended::FromBits(a.signExponent, a.significand << std::countl_zero(a.significand));
      tally.Count("exact square");
    }
    unsigned softFlags = 0, x87Flags;
    const SoftExtended soft = soft_extended::SquareRoot(a, softFlags);
    const long double x = ToX87(a);
    // The processor's own square root: a C library's sqrtl may answer a
    // negative operand itself, without the invalid-operation flag (MinGW's).
    const long double x87 = OnX87(
        [&] {
          volatile long double p = x;
          long double root = p;
          asm("fsqrt" : "+t"(root));
          return root;
        },
        x87Flags);
    Compare(tally, "square root", a, a, soft, softFlags, x87, x87Flags);
    if (a.BiasedExponent() == 0 && a.significand) tally.Count("denormal operand");
  }
  ExpectNoMismatch(tally, "square root", cases, {"invalid", "exact square", "denormal operand"});
}

TEST(Differential, RoundingToIntegers) {
  const std::uint64_t cases = CaseCount();
  Operands operands(60);
  Tally tally;
  for (std::uint64_t i = 0; i < cases; ++i) {
    SoftExtended a;
    if (i % 2) {  // near the 32-bit limits, at halves and between
      const std::int64_t whole = std::int64_t(operands.Bits() % 0x200000000) - 0x100000000;
      const double fraction = operands.Between(0, 4) * 0.25;
      a = SoftExtended(double(whole) + (whole < 0 ? -fraction : fraction));
      if (fraction == 0.5) tally.Count("half");
    } else {
      a = operands.Any();
    }
    unsigned softFlags = 0;
    const std::int32_t soft = soft_extended::RoundToInt32(a, softFlags);
    const long double x = ToX87(a);
    // As the x87 build rounds: a 64-bit integer, then the 32-bit range.
    std::feclearexcept(FE_ALL_EXCEPT);
    volatile long double p = x;
    const long long rounded = __builtin_llrintl(p);
    const bool invalid = std::fetestexcept(FE_INVALID) || rounded < INT32_MIN || rounded > INT32_MAX;
    if (invalid) tally.Count("out of range");
    const bool same = invalid ? softFlags == kSoftInvalid : (softFlags == 0 && soft == rounded);
    if (!same && tally.mismatches++ == 0) tally.firstMismatch = "rounding of " + Hex(a);
  }
  ExpectNoMismatch(tally, "round to int32", cases, {"half", "out of range"});
}

TEST(Differential, ComparisonsAndConversions) {
  const std::uint64_t cases = CaseCount();
  Operands operands(70);
  Tally tally;
  for (std::uint64_t i = 0; i < cases; ++i) {
    const SoftExtended a = operands.Any(), b = i % 4 ? operands.Near(a) : (i % 8 ? a : -a);
    const long double x = ToX87(a), y = ToX87(b);
    if ((a < b) != (x < y) || (a == b) != (x == y) || (a > b) != (x > y) || (a <= b) != (x <= y)) {
      if (tally.mismatches++ == 0) tally.firstMismatch = "comparison of " + Hex(a) + ", " + Hex(b);
    }
    if (x == y) tally.Count("equal");
    if (!Identical(-a, FromX87(-x)) && tally.mismatches++ == 0) tally.firstMismatch = "negation of " + Hex(a);
    // Exact conversions of 64-bit integers, floats and doubles of any bits.
    const std::uint64_t bits = operands.Bits() >> operands.Between(0, 63);
    const auto whole = std::int64_t(bits) * ((bits & 2) ? -1 : 1);
    float f;
    double d;
    const std::uint32_t floatBits = std::uint32_t(bits);
    const std::uint64_t doubleBits = bits;
    std::memcpy(&f, &floatBits, 4);
    std::memcpy(&d, &doubleBits, 8);
    if (f != f || d != d) continue;  // NaN payloads are no concern here
    if (!Identical(SoftExtended(whole), FromX87((long double)whole)) ||
        !Identical(SoftExtended(f), FromX87((long double)f)) || !Identical(SoftExtended(d), FromX87((long double)d))) {
      if (tally.mismatches++ == 0) tally.firstMismatch = "conversion of " + std::to_string(bits);
    }
    tally.Count("conversions");
  }
  ExpectNoMismatch(tally, "compare, negate, convert", cases, {"equal", "conversions"});
}

#else

TEST(Differential, NeedsTheX87) { GTEST_SKIP() << "no x87 long double on this target to compare with"; }

#endif

}  // namespace
