#include "platform/extended.h"

#include <cmath>

#include "platform/runtime_error.h"

Extended SinExt(Extended x) { return sinl(x); }
Extended CosExt(Extended x) { return cosl(x); }
Extended SqrtExt(Extended x) { return sqrtl(x); }

void RoundExtOutOfRange(const void* where) { RuntimeError(kInvalidFloatOperation, where); }
