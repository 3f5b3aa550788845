#include "driver/vertex_transform.h"

RotationWork Rotation;

namespace {

// The projection scale, a 32-bit float in the original; the value is exact.
constexpr float kProjectionScale = 256.0f;

}  // namespace

FrameTurn CurrentTurn() {
  return {Real6ToDouble(CosTable[AngleX]), Real6ToDouble(SinTable[AngleX]), Real6ToDouble(CosTable[AngleY]),
          Real6ToDouble(SinTable[AngleY]), Real6ToDouble(CosTable[AngleZ]), Real6ToDouble(SinTable[AngleZ])};
}

void TransformVertices() {
  const FrameTurn turn = CurrentTurn();
  const Extended eyeZ = Extended(EyeZ), centerX = Extended(CenterX), centerY = Extended(CenterY);
  for (LoopIndex = 0;; ++LoopIndex) {
    const TurnedPoint p = RotatePoint(ModelVertices[LoopIndex], turn);
    Vec3& view = ViewVertices[LoopIndex];
    // Screen x and y stay unrounded to whole pixels; the face drawing rounds them.
    view.x = ToReal6(Extended(p.x) * kProjectionScale / (Extended(p.z) - eyeZ) + centerX);
    view.y = ToReal6(Extended(p.y) * kProjectionScale / (Extended(p.z) - eyeZ) + centerY);
    view.z = Rotation.z3;
    if (LoopIndex == 95) break;
  }
}
