#include "platform/extended.h"

#include <cmath>

#include "platform/runtime_error.h"

Extended SinExt(Extended x) { return sinl(x); }
Extended CosExt(Extended x) { return cosl(x); }
Extended SqrtExt(Extended x) { return sqrtl(x); }

std::int32_t RoundExt(Extended x) {
  // rintl rounds in the current mode, which stays round-to-nearest-even.
  const Extended r = __builtin_rintl(x);
  if (!(r >= Extended(INT32_MIN) && r <= Extended(INT32_MAX))) {
    RuntimeError(kInvalidFloatOperation, __builtin_return_address(0));
  }
  return std::int32_t(r);
}
