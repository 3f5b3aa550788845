// The fast corners' rounding's one scalar step, for its tests.
#pragma once

#include <cstdint>

#include "fast/doubles.h"
#include "raster/face_drawing.h"

// A normal component's light-map coordinate through a double. For a
// component within -1..1, c * 128 + 128 in a double is the exact sum (or
// within 2^-45 of it for tiny components), and the Real6 sum lies within
// 2^-30 of the exact one, so both round to the same whole number unless the
// sum lies next to a half. There, and outside -1..1, the Real6 arithmetic
// decides.
inline std::int16_t MapCoordinateThroughDouble(Real6 component) {
  const double sum = Real6ToDouble(component) * 128 + 128;
  // (RoundFromDoubles repeats these steps two lanes at a time.)
  if (sum >= 0 && sum <= 256) {
    const double raised = sum + 0.5;
    const int whole = int(raised);  // rounded down: the sum is not negative
    const double fraction = raised - whole;
    if (fraction > 0x1p-20 && fraction < 1 - 0x1p-20) return std::int16_t(whole);
  }
  return MapCoordinate(component);
}
