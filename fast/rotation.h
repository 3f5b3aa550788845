// The frame's rotation in doubles, two points at a time, and the projection
// of two turned vertices: shared by the fast vertex transform and the fast
// face-normal turn.
#pragma once

#include "fast/lanes.h"
#include "scene/scene_state.h"

// CosTable and SinTable at AngleX, AngleY and AngleZ, unpacked once for a
// pass over all points into the doubles they exactly are.
struct FrameTurn {
  double cX, sX, cY, sY, cZ, sZ;
};
FrameTurn CurrentTurn();

// Two points' six working values, lane by lane, each exactly a double.
struct TurnedPoints {
  Doubles2 x1, z1, x2, y2, z3, y3;
};

// The plain rotation for two points at once: each step's products and sum in
// doubles, rounded as the extended ones would be where the doubles tell. A
// lane any of whose steps the doubles leave open is cleared in `decided`:
// that point is turned by the plain stage.
[[gnu::always_inline]] inline TurnedPoints RotatePoints(Doubles2 x, Doubles2 y, Doubles2 z, const FrameTurn& t,
                                                        Bits2& decided) {
  const Doubles2 cX = {t.cX, t.cX}, sX = {t.sX, t.sX}, cY = {t.cY, t.cY}, sY = {t.sY, t.sY}, cZ = {t.cZ, t.cZ},
                 sZ = {t.sZ, t.sZ};
  // (The differences negate their second factor: negation is exact, and so
  // is the rounding of a negated product.)
  TurnedPoints w;
  decided = ~Bits2{};
  w.x1 = RoundProductSums(cY, x, -sY, z, decided);
  w.z1 = RoundProductSums(sY, x, cY, z, decided);
  w.x2 = RoundProductSums(cZ, w.x1, sZ, y, decided);
  w.y2 = RoundProductSums(cZ, y, -sZ, w.x1, decided);
  w.z3 = RoundProductSums(cX, w.z1, -sX, w.y2, decided);
  w.y3 = RoundProductSums(sX, w.z1, cX, w.y2, decided);
  return w;
}

// Rotation := lane i of w, stored, as the plain pass leaves its last point's
// working values there.
void KeepRotation(const TurnedPoints& w, int i);

// A screen coordinate of two turned points, R(turned * 256 / (z - eyeZ) +
// center), from values that are exactly doubles (Real6 values, integers).
// The product with 256 is exact; the difference, the quotient q and the sum
// r each round once, so r lies within (|r| + 2|q|) * 2^-53 * (1 + 2^-10) of
// the extended result, which RoundNearDoubles takes; a lane it leaves open
// is cleared in `decided`.
[[gnu::always_inline]] inline Doubles2 Projections(Doubles2 turned, Doubles2 z, double eyeZ, double center,
                                                   Bits2& decided) {
  const Doubles2 q = turned * 256.0 / (z - eyeZ), r = q + center;
  return RoundNearDoubles(r, 2 * Magnitudes(q), decided);
}
