#include "platform/real6.h"

#include "platform/runtime_error.h"

namespace {

constexpr std::uint64_t kFractionMask = (std::uint64_t(1) << 39) - 1;

// Packs a 40-bit significand with its leading 1; an exponent below 1 underflows
// to zero, one above 255 is a floating-point overflow.
Real6 Pack(std::uint64_t significand, int exponent, bool negative, const void* where) {
  if (exponent <= 0) return Real6{};
  if (exponent > 255) RuntimeError(kFloatOverflow, where);
  const std::uint64_t bits = std::uint64_t(exponent) | (significand & kFractionMask) << 8 | std::uint64_t(negative) << 47;
  Real6 r;
  std::memcpy(r.bytes, &bits, 6);
  return r;
}

}  // namespace

Real6 real6_detail::OutOfRange(int exponent, const void* where) {
  if (exponent <= 0) return Real6{};
  RuntimeError(kFloatOverflow, where);
}

std::int32_t RoundReal6OutOfRange(const void* where) { RuntimeError(kInvalidFloatOperation, where); }

Real6 StoreOutOfRange(Extended x, const void* where) {
  unsigned char raw[sizeof(Extended)];
  std::memcpy(raw, &x, sizeof raw);
  std::uint64_t significand;
  std::uint16_t signExponent;
  std::memcpy(&significand, raw, 8);
  std::memcpy(&signExponent, raw + 8, 2);
  const int biased = signExponent & 0x7fff;
  if (biased == 0x7fff) RuntimeError((significand << 1) ? kInvalidFloatOperation : kFloatOverflow, where);
  if (biased == 0 || significand == 0) return Real6{};  // zero, or far below 2^-128
  std::uint64_t top40 = significand >> 24;
  int exponent = biased - 16383 + 129;
  if ((significand >> 23) & 1) {
    ++top40;
    if (top40 >> 40) {
      top40 >>= 1;
      ++exponent;
    }
  }
  return Pack(top40, exponent, signExponent >> 15, where);
}

void Real6Hex(Real6 r, char out[13]) {
  static const char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < 6; ++i) {
    out[2 * i] = kDigits[r.bytes[i] >> 4];
    out[2 * i + 1] = kDigits[r.bytes[i] & 15];
  }
  out[12] = '\0';
}
