// The frame's rotation, shared by the vertices and the face normals, and the
// perspective projection of the vertices.
#pragma once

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

// The stored results x2, y3 and z3, exactly.
struct TurnedPoint {
  double x, y, z;
};


// Turns p by AngleY (x-z plane), then AngleZ (x-y), then AngleX (y-z),
// leaving the result in Rotation.x2, Rotation.y3, Rotation.z3.
inline TurnedPoint RotatePoint(const Vec3& p, const FrameTurn& t) {
  const double x = Real6ToDouble(p.x), y = Real6ToDouble(p.y), z = Real6ToDouble(p.z);
  // Each step: both products, then their sum, in extended precision; one
  // rounding when stored. Later steps read the stored values.
  // (The differences negate their second factor: negation is exact, and so
  // is the rounding of a negated product.)
  const double x1 = StoreProductSum(Rotation.x1, t.cY, x, -t.sY, z);
  const double z1 = StoreProductSum(Rotation.z1, t.sY, x, t.cY, z);
  const double x2 = StoreProductSum(Rotation.x2, t.cZ, x1, t.sZ, y);
  const double y2 = StoreProductSum(Rotation.y2, t.cZ, y, -t.sZ, x1);
  const double z3 = StoreProductSum(Rotation.z3, t.cX, z1, -t.sX, y2);
  const double y3 = StoreProductSum(Rotation.y3, t.sX, z1, t.cX, y2);
  return {x2, y3, z3};
}

// ViewVertices[v] for v = 0..95: the rotated vertex projected to the screen.
void TransformVertices();
