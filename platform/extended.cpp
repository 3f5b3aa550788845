/*
 * Out-of-line x87 square root and rounding error; the software type uses neither.
 */
#include "platform/extended.h"

#if TORUS_X87_EXTENDED

#include <cmath>

#include "platform/runtime_error.h"

Extended SqrtExt(Extended x) { return sqrtl(x); }

void RoundExtOutOfRange(const void* where) { RuntimeError(kInvalidFloatOperation, where); }

#endif
