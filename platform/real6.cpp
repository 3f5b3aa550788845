#include "platform/real6.h"

#include "platform/runtime_error.h"

namespace {

constexpr std::uint64_t kFractionMask = (std::uint64_t(1) << 39) - 1;
constexpr std::uint64_t kLeadingBit = std::uint64_t(1) << 39;

// A Real6 taken apart: 40-bit significand with the leading 1, exponent byte, sign.
struct Unpacked {
  std::uint64_t significand;
  int exponent;
  bool negative;
};

Unpacked Unpack(Real6 r) {
  std::uint64_t low40 = 0;
  std::memcpy(&low40, r.bytes + 1, 5);
  return {(low40 & kFractionMask) | kLeadingBit, r.bytes[0], (low40 >> 39) != 0};
}

// Packs a 40-bit significand with its leading 1; an exponent below 1 underflows
// to zero, one above 255 is a floating-point overflow.
[[gnu::noinline]] Real6 Pack(std::uint64_t significand, int exponent, bool negative, const void* where) {
  Real6 r{};
  if (exponent <= 0) return r;
  if (exponent > 255) RuntimeError(kFloatOverflow, where);
  const std::uint64_t low40 = (significand & kFractionMask) | (std::uint64_t(negative) << 39);
  r.bytes[0] = std::uint8_t(exponent);
  std::memcpy(r.bytes + 1, &low40, 5);
  return r;
}

// Rounds a significand of 40 + guard bits, normalised so that bit 39 + guard is
// its top bit, to 40 bits: the first dropped bit decides, halves away from zero.
void RoundGuarded(std::uint64_t& significand, int& exponent, int guard) {
  significand = (significand + (std::uint64_t(1) << (guard - 1))) >> guard;
  if (significand >> 40) {  // the rounding carried into a 41st bit
    significand >>= 1;
    ++exponent;
  }
}

}  // namespace

Real6 R(Extended x) {
  const void* where = __builtin_return_address(0);
  unsigned char raw[sizeof(Extended)];
  std::memcpy(raw, &x, sizeof raw);
  std::uint64_t significand;
  std::uint16_t signExponent;
  std::memcpy(&significand, raw, 8);
  std::memcpy(&signExponent, raw + 8, 2);
  const int biased = signExponent & 0x7fff;
  const bool negative = signExponent >> 15;
  if (biased == 0x7fff) RuntimeError((significand << 1) ? kInvalidFloatOperation : kFloatOverflow, where);
  if (biased == 0 || significand == 0) return Real6{};  // zero, or far below 2^-128
  // Keep the top 40 of the 64 significand bits, rounding on the first dropped bit.
  std::uint64_t top40 = significand >> 24;
  int exponent = biased - 16383 + 129;
  if ((significand >> 23) & 1) {
    ++top40;
    if (top40 >> 40) {
      top40 >>= 1;
      ++exponent;
    }
  }
  return Pack(top40, exponent, negative, where);
}

Real6 Real6Mul(Real6 a, Real6 b) {
  const void* where = __builtin_return_address(0);
  if (a.bytes[0] == 0 || b.bytes[0] == 0) return Real6{};
  const Unpacked x = Unpack(a), y = Unpack(b);
  // The 80-bit product of two 40-bit significands lies in [2^78, 2^80).
  const unsigned __int128 product = static_cast<unsigned __int128>(x.significand) * y.significand;
  int exponent = x.exponent + y.exponent - 129;
  std::uint64_t guarded;  // 40 bits + 8 guard bits, lower bits dropped
  if (product >> 79) {
    guarded = std::uint64_t(product >> 32);
    ++exponent;
  } else {
    guarded = std::uint64_t(product >> 31);
  }
  RoundGuarded(guarded, exponent, 8);
  return Pack(guarded, exponent, x.negative != y.negative, where);
}

Real6 Real6Add(Real6 a, Real6 b) {
  const void* where = __builtin_return_address(0);
  if (b.bytes[0] == 0) return a;
  if (a.bytes[0] == 0) return b;
  Unpacked x = Unpack(a), y = Unpack(b);
  if (y.exponent > x.exponent || (y.exponent == x.exponent && y.significand > x.significand)) {
    const Unpacked t = x;
    x = y;
    y = t;
  }
  const int shift = x.exponent - y.exponent;
  if (shift >= 41) return Pack(x.significand, x.exponent, x.negative, where);  // too small to count
  // Align both with 8 guard bits; the bits of the smaller one shifted out below
  // the guard bits are dropped.
  const std::uint64_t big = x.significand << 8;
  const std::uint64_t small = (y.significand << 8) >> shift;
  std::uint64_t sum;
  int exponent = x.exponent;
  if (x.negative == y.negative) {
    sum = big + small;
    if (sum >> 48) {  // carried past the top: renormalise, dropping the lowest guard bit
      sum >>= 1;
      ++exponent;
    }
  } else {
    sum = big - small;
    if (sum == 0) return Real6{};
    while (!(sum >> 47)) {  // cancellation: shift the leading 1 back to the top
      sum <<= 1;
      --exponent;
    }
  }
  RoundGuarded(sum, exponent, 8);
  return Pack(sum, exponent, x.negative, where);
}

std::int32_t RoundReal6(Real6 r) {
  const void* where = __builtin_return_address(0);
  if (r.bytes[0] == 0) return 0;
  const Unpacked x = Unpack(r);
  // value = significand * 2^(exponent - 129 - 39)
  const int scale = x.exponent - 129 - 39;
  std::int64_t magnitude;
  if (scale >= 0) {
    if (scale > 24) RuntimeError(kInvalidFloatOperation, where);
    magnitude = std::int64_t(x.significand << scale);
  } else if (scale < -41) {
    magnitude = 0;  // below one half
  } else {
    // Add one half and truncate: halves go away from zero.
    magnitude = std::int64_t((x.significand + (std::uint64_t(1) << (-scale - 1))) >> -scale);
  }
  const std::int64_t value = x.negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) RuntimeError(kInvalidFloatOperation, where);
  return std::int32_t(value);
}

void Real6Hex(Real6 r, char out[13]) {
  static const char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < 6; ++i) {
    out[2 * i] = kDigits[r.bytes[i] >> 4];
    out[2 * i + 1] = kDigits[r.bytes[i] & 15];
  }
  out[12] = '\0';
}
