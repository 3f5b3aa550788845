#include "platform/soft_extended.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "platform/runtime_error.h"
#include "platform/wide_arithmetic.h"

namespace {

using namespace soft_extended_detail;

constexpr int kBias = SoftExtended::kBias;
constexpr unsigned kFaults = kSoftInvalid | kSoftDivideByZero | kSoftOverflow;

// A finite nonzero value with its significand normalised: bit 63 set, value
// = significand * 2^(exponent - kBias - 63). Denormals get exponents <= 0.
struct Parts {
  bool negative;
  int exponent;
  std::uint64_t significand;
};

enum class Kind { kZero, kFinite, kInfinity, kNaN };

[[gnu::always_inline]] inline Kind Classify(SoftExtended x, Parts& parts) {
  parts = {x.Negative(), 0, 0};
  const int exponent = x.BiasedExponent();
  if (x.IsNaN()) return Kind::kNaN;
  if (exponent == SoftExtended::kMaxExponent) return Kind::kInfinity;
  if (exponent == 0) {
    if (x.significand == 0) return Kind::kZero;
    const int shift = std::countl_zero(x.significand);
    parts.exponent = 1 - shift;
    parts.significand = x.significand << shift;
    return Kind::kFinite;
  }
  parts.exponent = exponent;
  parts.significand = x.significand;
  return Kind::kFinite;
}

SoftExtended Zero(bool negative) { return Pack(negative, 0, 0); }
SoftExtended Infinity(bool negative) { return Pack(negative, SoftExtended::kMaxExponent, kLeadingBit); }

// The x87's default NaN, the masked response to an invalid operation.
SoftExtended Invalid(unsigned& flags) {
  flags |= kSoftInvalid;
  return Pack(true, SoftExtended::kMaxExponent, 0xc000000000000000);
}

// (high:low) shifted right by `count` bits; any bit shifted out is kept as a
// set lowest bit, so that the rounding still sees an inexact remainder.
[[gnu::always_inline]] inline Wide128 ShiftRightJamming(std::uint64_t high, std::uint64_t low, int count) {
  if (count == 0) return {high, low};
  if (count < 64) return {high >> count, high << (64 - count) | low >> count | ((low << (64 - count)) != 0)};
  if (count == 64) return {0, high | (low != 0)};
  if (count < 128) return {0, high >> (count - 64) | ((high << (128 - count) | low) != 0)};
  return {0, (high | low) != 0};
}

// Rounds significand + extra / 2^64 (significand normalised) to 64 bits, to
// nearest with ties to even, and packs it; below the normal range the value
// is first denormalised, above it the result overflows to infinity.
[[gnu::always_inline]] inline SoftExtended RoundAndPack(bool negative, int exponent, std::uint64_t significand, std::uint64_t extra,
                          unsigned& flags) {
  if (exponent <= 0) {
    const Wide128 shifted = ShiftRightJamming(significand, extra, 1 - exponent);
    significand = shifted.high;
    extra = shifted.low;
    exponent = 0;
    if (RoundsUp(significand, extra)) {
      // The increment may carry into bit 63: the smallest normal value.
      if (++significand == kLeadingBit) exponent = 1;
    }
    return Pack(negative, exponent, significand);
  }
  if (RoundsUp(significand, extra)) {
    if (++significand == 0) {  // carried into a new exponent
      significand = kLeadingBit;
      ++exponent;
    }
  }
  if (exponent >= SoftExtended::kMaxExponent) {
    flags |= kSoftOverflow;
    return Infinity(negative);
  }
  return Pack(negative, exponent, significand);
}

[[gnu::always_inline]] inline SoftExtended AddSigned(SoftExtended a, SoftExtended b, bool negateB, unsigned& flags) {
  Parts x, y;
  const Kind kindA = Classify(a, x), kindB = Classify(b, y);
  y.negative ^= negateB;
  if (kindA == Kind::kNaN || kindB == Kind::kNaN) return Invalid(flags);
  if (kindA == Kind::kInfinity) {
    if (kindB == Kind::kInfinity && x.negative != y.negative) return Invalid(flags);
    return Infinity(x.negative);
  }
  if (kindB == Kind::kInfinity) return Infinity(y.negative);
  if (kindA == Kind::kZero && kindB == Kind::kZero) return Zero(x.negative && y.negative);
  // A zero addend leaves the other operand, re-encoded (a denormal stays one).
  if (kindA == Kind::kZero) return RoundAndPack(y.negative, y.exponent, y.significand, 0, flags);
  if (kindB == Kind::kZero) return RoundAndPack(x.negative, x.exponent, x.significand, 0, flags);

  if (x.negative == y.negative) {
    if (x.exponent < y.exponent) std::swap(x, y);
    // The smaller operand aligned below the larger one in 128 bits.
    const Wide128 aligned = ShiftRightJamming(y.significand, 0, x.exponent - y.exponent);
    std::uint64_t sum = x.significand + aligned.high;
    std::uint64_t extra = aligned.low;
    int exponent = x.exponent;
    if (sum < x.significand) {  // a carry out of bit 63: one more exponent
      extra = sum << 63 | extra >> 1 | (extra & 1);
      sum = sum >> 1 | kLeadingBit;
      ++exponent;
    }
    return RoundAndPack(x.negative, exponent, sum, extra, flags);
  }

  // Opposite signs: the smaller magnitude is taken from the larger one.
  if (x.exponent < y.exponent || (x.exponent == y.exponent && x.significand < y.significand)) std::swap(x, y);
  if (x.exponent == y.exponent && x.significand == y.significand) return Zero(false);  // exact cancellation
  const Wide128 aligned = ShiftRightJamming(y.significand, 0, x.exponent - y.exponent);
  std::uint64_t low = 0 - aligned.low;
  std::uint64_t high = x.significand - aligned.high - (aligned.low != 0);
  int exponent = x.exponent;
  if (high == 0) {  // cancelled at least 64 bits: only an exact difference gets here
    high = low;
    low = 0;
    exponent -= 64;
  }
  const int shift = std::countl_zero(high);
  if (shift) {
    high = high << shift | low >> (64 - shift);
    low <<= shift;
    exponent -= shift;
  }
  return RoundAndPack(x.negative, exponent, high, low, flags);
}

// The integer square root of (high:low), digit by digit, and whether the
// remainder exceeds the root (the exact root then lies above root + 1/2).
std::uint64_t SquareRootWide(std::uint64_t high, std::uint64_t low, bool& roundUp, bool& inexact) {
  std::uint64_t root = 0;
  Wide128 remainder{0, 0};
  for (int digit = 63; digit >= 0; --digit) {
    const std::uint64_t pair = digit >= 32 ? high >> (2 * digit - 64) & 3 : low >> (2 * digit) & 3;
    remainder = {remainder.high << 2 | remainder.low >> 62, remainder.low << 2 | pair};
    // Trial subtrahend 4 * root + 1, up to 66 bits.
    const Wide128 trial{root >> 62, root << 2 | 1};
    if (remainder.high > trial.high || (remainder.high == trial.high && remainder.low >= trial.low)) {
      remainder = {remainder.high - trial.high - (remainder.low < trial.low), remainder.low - trial.low};
      root = root << 1 | 1;
    } else {
      root <<= 1;
    }
  }
  inexact = remainder.high || remainder.low;
  roundUp = remainder.high || remainder.low > root;
  return root;
}

[[gnu::always_inline]] inline SoftExtended MultiplyCore(SoftExtended a, SoftExtended b, unsigned& flags) {
  Parts x, y;
  const Kind kindA = Classify(a, x), kindB = Classify(b, y);
  const bool negative = x.negative != y.negative;
  if (kindA == Kind::kNaN || kindB == Kind::kNaN) return Invalid(flags);
  if (kindA == Kind::kInfinity || kindB == Kind::kInfinity) {
    if (kindA == Kind::kZero || kindB == Kind::kZero) return Invalid(flags);
    return Infinity(negative);
  }
  if (kindA == Kind::kZero || kindB == Kind::kZero) return Zero(negative);
  // The 128-bit product of two normalised significands has its top bit at
  // 127 or 126; bring it to 127.
  Wide128 product = MultiplyWide(x.significand, y.significand);
  int exponent = x.exponent + y.exponent - kBias + 1;
  if (!(product.high >> 63)) {
    product = {product.high << 1 | product.low >> 63, product.low << 1};
    --exponent;
  }
  return RoundAndPack(negative, exponent, product.high, product.low, flags);
}

[[gnu::always_inline]] inline SoftExtended DivideCore(SoftExtended a, SoftExtended b, unsigned& flags) {
  Parts x, y;
  const Kind kindA = Classify(a, x), kindB = Classify(b, y);
  const bool negative = x.negative != y.negative;
  if (kindA == Kind::kNaN || kindB == Kind::kNaN) return Invalid(flags);
  if (kindA == Kind::kInfinity) return kindB == Kind::kInfinity ? Invalid(flags) : Infinity(negative);
  if (kindB == Kind::kInfinity) return Zero(negative);
  if (kindB == Kind::kZero) {
    if (kindA == Kind::kZero) return Invalid(flags);
    flags |= kSoftDivideByZero;
    return Infinity(negative);
  }
  if (kindA == Kind::kZero) return Zero(negative);
  int exponent = x.exponent - y.exponent + kBias;
  std::uint64_t extra;
  const std::uint64_t quotient = DivideSignificands(x.significand, y.significand, exponent, extra);
  return RoundAndPack(negative, exponent, quotient, extra, flags);
}

[[gnu::always_inline]] inline SoftExtended SquareRootCore(SoftExtended a, unsigned& flags) {
  Parts x;
  const Kind kind = Classify(a, x);
  if (kind == Kind::kZero) return a;  // the root of -0 is -0
  if (kind == Kind::kNaN || x.negative) return Invalid(flags);
  if (kind == Kind::kInfinity) return a;
  // value = significand * 2^(e - 63): with e odd the root of significand *
  // 2^64 is taken, with e even that of significand * 2^63; either root has
  // exactly 64 bits.
  const int e = x.exponent - kBias;
  const bool odd = e & 1;
  bool roundUp, inexact;
  std::uint64_t root = odd ? SquareRootWide(x.significand, 0, roundUp, inexact)
                           : SquareRootWide(x.significand >> 1, x.significand << 63, roundUp, inexact);
  root += roundUp;  // no tie is possible, and the root cannot carry past 64 bits
  return Pack(false, (odd ? (e - 1) / 2 : e / 2) + kBias, root);
}

[[gnu::always_inline]] inline std::int32_t RoundCore(SoftExtended a, unsigned& flags) {
  Parts x;
  const Kind kind = Classify(a, x);
  if (kind == Kind::kZero) return 0;
  const int e = x.exponent - kBias;  // value = significand * 2^(e - 63)
  if (kind != Kind::kFinite || e >= 63) {
    flags |= kSoftInvalid;
    return INT32_MIN;
  }
  if (e < -1) return 0;  // below one half
  const int shift = 63 - e;  // 1 .. 64
  std::uint64_t whole = shift == 64 ? 0 : x.significand >> shift;
  const std::uint64_t fraction = shift == 64 ? x.significand : x.significand << (64 - shift);
  if (fraction > kHalf || (fraction == kHalf && (whole & 1))) ++whole;
  if (whole > (x.negative ? std::uint64_t(1) << 31 : std::uint64_t(INT32_MAX))) {
    flags |= kSoftInvalid;
    return INT32_MIN;
  }
  return x.negative ? std::int32_t(0 - whole) : std::int32_t(whole);
}

[[noreturn]] void Fault(unsigned flags, const void* where) {
  RuntimeError(flags & kSoftInvalid        ? kInvalidFloatOperation
               : flags & kSoftDivideByZero ? kDivisionByZero
                                           : kFloatOverflow,
               where);
}

}  // namespace

SoftExtended soft_extended::Add(SoftExtended a, SoftExtended b, unsigned& flags) {
  SoftExtended result;
  return AddOrdinary(a, b, false, result) ? result : AddSigned(a, b, false, flags);
}

SoftExtended soft_extended::Subtract(SoftExtended a, SoftExtended b, unsigned& flags) {
  SoftExtended result;
  return AddOrdinary(a, b, true, result) ? result : AddSigned(a, b, true, flags);
}

SoftExtended soft_extended::Multiply(SoftExtended a, SoftExtended b, unsigned& flags) {
  SoftExtended result;
  return MultiplyOrdinary(a, b, result) ? result : MultiplyCore(a, b, flags);
}

SoftExtended soft_extended::Divide(SoftExtended a, SoftExtended b, unsigned& flags) {
  SoftExtended result;
  return DivideOrdinary(a, b, result) ? result : DivideCore(a, b, flags);
}

SoftExtended soft_extended::SquareRoot(SoftExtended a, unsigned& flags) { return SquareRootCore(a, flags); }

std::int32_t soft_extended::RoundToInt32(SoftExtended a, unsigned& flags) { return RoundCore(a, flags); }

SoftExtended soft_extended_detail::AddGeneral(SoftExtended a, SoftExtended b, bool negateB) {
  unsigned flags = 0;
  const SoftExtended result = AddSigned(a, b, negateB, flags);
  if (flags & kFaults) Fault(flags, ERROR_LOCATION());
  return result;
}

SoftExtended soft_extended_detail::MultiplyGeneral(SoftExtended a, SoftExtended b) {
  unsigned flags = 0;
  const SoftExtended result = MultiplyCore(a, b, flags);
  if (flags & kFaults) Fault(flags, ERROR_LOCATION());
  return result;
}

SoftExtended soft_extended_detail::DivideGeneral(SoftExtended a, SoftExtended b) {
  unsigned flags = 0;
  const SoftExtended result = DivideCore(a, b, flags);
  if (flags & kFaults) Fault(flags, ERROR_LOCATION());
  return result;
}

SoftExtended SoftSquareRoot(SoftExtended a) {
  unsigned flags = 0;
  const SoftExtended result = SquareRootCore(a, flags);
  if (flags & kFaults) Fault(flags, ERROR_LOCATION());
  return result;
}

std::int32_t SoftRound(SoftExtended a) {
  unsigned flags = 0;
  const std::int32_t result = RoundCore(a, flags);
  if (flags & kFaults) Fault(flags, ERROR_LOCATION());
  return result;
}

SoftExtended::SoftExtended(long double value) {
#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384
  // The same format: its 10 bytes, least significant first.
  std::memcpy(&significand, &value, 8);
  std::memcpy(&signExponent, reinterpret_cast<const char*>(&value) + 8, 2);
#else
  const bool negative = std::signbit(value);
  if (std::isnan(value)) {
    *this = Pack(negative, kMaxExponent, 0xc000000000000000);
  } else if (std::isinf(value)) {
    *this = Infinity(negative);
  } else if (value == 0) {
    *this = Zero(negative);
  } else {
    // The top 64 bits as an integer, the rest decides the rounding.
    int exponent;
    const long double scaled = std::ldexp(std::frexp(std::fabs(value), &exponent), 64);
    const auto whole = std::uint64_t(scaled);
    const long double rest = scaled - (long double)whole;
    const std::uint64_t extra = rest == 0 ? 0 : rest > 0.5L ? kHalf + 1 : rest == 0.5L ? kHalf : 1;
    unsigned flags = 0;
    *this = RoundAndPack(negative, exponent - 1 + kBias, whole, extra, flags);
  }
#endif
}

SoftExtended::operator double() const {
  Parts x;
  switch (Classify(*this, x)) {
    case Kind::kZero:
      return x.negative ? -0.0 : 0.0;
    case Kind::kInfinity:
      return x.negative ? -HUGE_VAL : HUGE_VAL;
    case Kind::kNaN:
      return NAN;
    case Kind::kFinite:
      break;
  }
  const double magnitude = std::ldexp(double(x.significand), x.exponent - kBias - 63);
  return x.negative ? -magnitude : magnitude;
}
