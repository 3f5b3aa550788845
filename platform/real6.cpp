/*
 * Slow paths for the inline Real6 arithmetic: results too small become zero, others end in a
 * run-time error at the caller's `where`.
 */
#include "platform/real6.h"

#include "platform/runtime_error.h"

Real6 real6_detail::OutOfRange(int exponent, const void* where) {
  // Exponent byte 0 is reserved for zero, so 1 is the smallest usable; callers otherwise arrive
  // with 256 or more.
  if (exponent <= 0) return Real6{};
  RuntimeError(kFloatOverflow, where);
}

Real6 StoreOutOfRange(std::uint64_t significand, std::uint32_t signExponent, int exponent, const void* where) {
  if ((signExponent & 0x7fff) == 0x7fff) {  // infinity or NaN
    // The shift drops the explicit leading bit; any fraction bits left mean a NaN.
    RuntimeError((significand << 1) ? kInvalidFloatOperation : kFloatOverflow, where);
  }
  if (significand == 0) return Real6{};
  return real6_detail::OutOfRange(exponent, where);
}

std::int32_t RoundReal6OutOfRange(const void* where) { RuntimeError(kInvalidFloatOperation, where); }

// The value 1 gives "810000000000": exponent byte 129, then five zero bytes.
std::string Real6Hex(Real6 r) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex(12, '0');
  for (int i = 0; i < 6; ++i) {
    hex[2 * i] = kDigits[r.bytes[i] >> 4];
    hex[2 * i + 1] = kDigits[r.bytes[i] & 15];
  }
  return hex;
}
