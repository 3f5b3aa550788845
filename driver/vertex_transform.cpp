#include "driver/vertex_transform.h"

RotationWork Rotation;

namespace {

// The model's coordinates as doubles: the model changes only at start-up.
KnownReal6 KnownVertices[kVertexCount][3];

}  // namespace

[[gnu::noinline]] double ProjectExtended(double turned, double z, double eyeZ, double center) {
  Real6 r;
  return Store(r, Extended(turned) * kProjectionScale / (Extended(z) - Extended(eyeZ)) + Extended(center));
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
  for (int v = 0; v < kVertexCount; ++v) {
    const TurnedPoint w = RotatePoint(ModelVertices[v], KnownVertices[v], turn);
    // Screen x and y stay unrounded to whole pixels; the face drawing rounds them.
    ViewVertices[v].x = Real6FromDouble(Project(w.x2, w.z3, eyeZ, centerX));
    ViewVertices[v].y = Real6FromDouble(Project(w.y3, w.z3, eyeZ, centerY));
    ViewVertices[v].z = Real6FromDouble(w.z3);
  }
  LoopIndex = kVertexCount - 1;  // where the shared counter ends after the loop over it
  // The last vertex's working values, turned once more rather than carried
  // through the loop.
  KeepRotation(RotatePoint(ModelVertices[kVertexCount - 1], KnownVertices[kVertexCount - 1], turn));
}
