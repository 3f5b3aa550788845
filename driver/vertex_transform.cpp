#include "driver/vertex_transform.h"

RotationWork Rotation;

namespace {

// The projection scale, a 32-bit float in the original; the value is exact.
constexpr float kProjectionScale = 256.0f;

}  // namespace

void RotatePoint(const Vec3& p) {
  const Extended x = Widen(p.x), y = Widen(p.y), z = Widen(p.z);
  const Extended cX = Widen(CosTable[AngleX]), sX = Widen(SinTable[AngleX]);
  const Extended cY = Widen(CosTable[AngleY]), sY = Widen(SinTable[AngleY]);
  const Extended cZ = Widen(CosTable[AngleZ]), sZ = Widen(SinTable[AngleZ]);
  // Each step: both products, then their sum, in extended precision; one
  // rounding when stored. Later steps read the stored values.
  const Extended x1 = Store(Rotation.x1, cY * x - sY * z);
  const Extended z1 = Store(Rotation.z1, sY * x + cY * z);
  Rotation.x2 = ToReal6(cZ * x1 + sZ * y);
  const Extended y2 = Store(Rotation.y2, cZ * y - sZ * x1);
  Rotation.z3 = ToReal6(cX * z1 - sX * y2);
  Rotation.y3 = ToReal6(sX * z1 + cX * y2);
}

void TransformVertices() {
  for (LoopIndex = 0;; ++LoopIndex) {
    RotatePoint(ModelVertices[LoopIndex]);
    Vec3& view = ViewVertices[LoopIndex];
    const Extended z3 = Widen(Rotation.z3);
    // Screen x and y stay unrounded to whole pixels; the face drawing rounds them.
    view.x = ToReal6(Widen(Rotation.x2) * kProjectionScale / (z3 - Extended(EyeZ)) + Extended(CenterX));
    view.y = ToReal6(Widen(Rotation.y3) * kProjectionScale / (z3 - Extended(EyeZ)) + Extended(CenterY));
    view.z = Rotation.z3;
    if (LoopIndex == 95) break;
  }
}
