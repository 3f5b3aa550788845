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

// The same for a point of a table, with the KnownReal6 of its coordinates.
[[gnu::always_inline]] inline TurnedPoint RotatePoint(const Vec3& p, KnownReal6 (&known)[3], const FrameTurn& t) {
  return RotatePoint(UnpackKnown(p.x, known[0]), UnpackKnown(p.y, known[1]), UnpackKnown(p.z, known[2]), t);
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

// ViewVertices[v] for v = 0..95: the rotated vertex projected to the screen.
void TransformVertices();
