// The frame's rotation, shared by the vertices and the face normals, and the
// perspective projection of the vertices.
#pragma once

#include <cmath>

#include "driver/scene_state.h"

// The six working values of a rotation, each stored as a Real6.
struct RotationWork {
  Real6 x1, z1, x2, y2, y3, z3;
};
extern RotationWork Rotation;

// CosTable and SinTable at AngleX, AngleY and AngleZ, unpacked once for a
// pass over all points into the doubles they exactly are.
struct FrameTurn {
  double cX, sX, cY, sY, cZ, sZ;
};
FrameTurn CurrentTurn();

// The six working values of one point as stored, each exactly a double.
struct TurnedPoint {
  double x1, z1, x2, y2, z3, y3;
};

// Turns the point (x, y, z), Real6 values, by AngleY (x-z plane), then
// AngleZ (x-y), then AngleX (y-z). The result is x2, y3, z3.
[[gnu::always_inline]] inline TurnedPoint RotatePoint(double x, double y, double z, const FrameTurn& t) {
  // Each step: both products, then their sum, in extended precision; one
  // rounding when stored. Later steps read the stored values.
  // (The differences negate their second factor: negation is exact, and so
  // is the rounding of a negated product.)
  TurnedPoint w;
  w.x1 = RoundProductSum(t.cY, x, -t.sY, z);
  w.z1 = RoundProductSum(t.sY, x, t.cY, z);
  w.x2 = RoundProductSum(t.cZ, w.x1, t.sZ, y);
  w.y2 = RoundProductSum(t.cZ, y, -t.sZ, w.x1);
  w.z3 = RoundProductSum(t.cX, w.z1, -t.sX, w.y2);
  w.y3 = RoundProductSum(t.sX, w.z1, t.cX, w.y2);
  return w;
}

// Two points' working values, lane by lane.
struct TurnedPoints {
  Doubles2 x1, z1, x2, y2, z3, y3;
};

// RotatePoint for two points at once. A lane any of whose steps the doubles
// leave open is cleared in `decided`: that point is turned by RotatePoint.
[[gnu::always_inline]] inline TurnedPoints RotatePoints(Doubles2 x, Doubles2 y, Doubles2 z, const FrameTurn& t,
                                                        Bits2& decided) {
  const Doubles2 cX = {t.cX, t.cX}, sX = {t.sX, t.sX}, cY = {t.cY, t.cY}, sY = {t.sY, t.sY}, cZ = {t.cZ, t.cZ},
                 sZ = {t.sZ, t.sZ};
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

// Lane i of two points, or the point turned on its own where the lane was
// left open.
[[gnu::always_inline]] inline TurnedPoint PointOf(const TurnedPoints& w, Bits2 decided, int i, double x, double y,
                                                  double z, const FrameTurn& t) {
  if (decided[i] == 0) [[unlikely]] return RotatePoint(x, y, z, t);
  return {w.x1[i], w.z1[i], w.x2[i], w.y2[i], w.z3[i], w.y3[i]};
}

// Rotation := w, stored. A pass over the points leaves its last point's
// working values there.
void KeepRotation(const TurnedPoint& w);

// The projection scale, a 32-bit float in the original; the value is exact.
constexpr float kProjectionScale = 256.0f;

// A screen coordinate of a turned point, R(turned * 256 / (z - eyeZ) +
// center), from values that are exactly doubles (Real6 values, integers):
// the plain form in extended precision.
double ProjectExtended(double turned, double z, double eyeZ, double center);

// The same from doubles. The product with 256 is exact; the difference, the
// quotient q and the sum r each round once, so r lies within (|r| + 2|q|) *
// 2^-53 * (1 + 2^-10) of the extended result, which RoundNearDouble takes;
// the rare rest takes the plain form.
[[gnu::always_inline]] inline double Project(double turned, double z, double eyeZ, double center) {
  const double q = turned * kProjectionScale / (z - eyeZ), r = q + center;
  double stored;
  if (RoundNearDouble(r, 2 * std::fabs(q), stored)) [[likely]] return stored;
  return ProjectExtended(turned, z, eyeZ, center);
}

// Project in two lanes; a lane the doubles leave open is cleared in
// `decided`: its value is Project's.
[[gnu::always_inline]] inline Doubles2 Projections(Doubles2 turned, Doubles2 z, double eyeZ, double center,
                                                   Bits2& decided) {
  const Doubles2 q = turned * double(kProjectionScale) / (z - eyeZ), r = q + center;
  return RoundNearDoubles(r, 2 * Magnitudes(q), decided);
}

// ViewVertices[v] for v = 0..95: the rotated vertex projected to the screen.
void TransformVertices();
