#include "driver/vertex_transform.h"

#include <cmath>

RotationWork Rotation;

namespace {

// The projection scale, a 32-bit float in the original; the value is exact.
constexpr float kProjectionScale = 256.0f;

}  // namespace

[[gnu::noinline]] double ProjectExtended(double turned, double z, double eyeZ, double center) {
  Real6 r;
  return Store(r, Extended(turned) * kProjectionScale / (Extended(z) - Extended(eyeZ)) + Extended(center));
}

// The product with 256 is exact; the difference, the quotient q and the sum r
// each round once, so r lies within (|r| + 2|q|) * 2^-53 * (1 + 2^-10) of the
// extended result, which RoundNearDouble takes.
double Project(double turned, double z, double eyeZ, double center) {
  const double q = turned * kProjectionScale / (z - eyeZ), r = q + center;
  double stored;
  if (RoundNearDouble(r, 2 * std::fabs(q), stored)) [[likely]] return stored;
  return ProjectExtended(turned, z, eyeZ, center);
}

FrameTurn CurrentTurn() {
  return {Real6ToDouble(CosTable[AngleX]), Real6ToDouble(SinTable[AngleX]), Real6ToDouble(CosTable[AngleY]),
          Real6ToDouble(SinTable[AngleY]), Real6ToDouble(CosTable[AngleZ]), Real6ToDouble(SinTable[AngleZ])};
}

void KeepRotation(const TurnedPoint& w) {
  Rotation = {Real6FromDouble(w.x1), Real6FromDouble(w.z1), Real6FromDouble(w.x2),
              Real6FromDouble(w.y2), Real6FromDouble(w.y3), Real6FromDouble(w.z3)};
}

void TransformVertices() {
  const FrameTurn turn = CurrentTurn();
  // EyeZ, CenterX and CenterY are 32-bit integers: exactly doubles.
  const double eyeZ = EyeZ, centerX = CenterX, centerY = CenterY;
  TurnedPoint w{};
  for (int v = 0; v < kVertexCount; ++v) {
    w = RotatePoint(ModelVertices[v], turn);
    // Screen x and y stay unrounded to whole pixels; the face drawing rounds them.
    ViewVertices[v].x = Real6FromDouble(Project(w.x2, w.z3, eyeZ, centerX));
    ViewVertices[v].y = Real6FromDouble(Project(w.y3, w.z3, eyeZ, centerY));
    ViewVertices[v].z = Real6FromDouble(w.z3);
  }
  LoopIndex = kVertexCount - 1;
  KeepRotation(w);
}
