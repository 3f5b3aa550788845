#include "driver/vertex_transform.h"

void RotatePoint(const Vec3& p) {
  const Extended cX = Widen(CosTable[AngleX]), sX = Widen(SinTable[AngleX]);
  const Extended cY = Widen(CosTable[AngleY]), sY = Widen(SinTable[AngleY]);
  const Extended cZ = Widen(CosTable[AngleZ]), sZ = Widen(SinTable[AngleZ]);
  const Extended x = Widen(p.x), y = Widen(p.y), z = Widen(p.z);
  // Each step: both products, then their sum, in extended precision; one
  // rounding when stored. Later steps read the stored values.
  Rotation.x1 = ToReal6(cY * x - sY * z);
  Rotation.z1 = ToReal6(sY * x + cY * z);
  Rotation.x2 = ToReal6(cZ * Widen(Rotation.x1) + sZ * y);
  Rotation.y2 = ToReal6(cZ * y - sZ * Widen(Rotation.x1));
  Rotation.z3 = ToReal6(cX * Widen(Rotation.z1) - sX * Widen(Rotation.y2));
  Rotation.y3 = ToReal6(sX * Widen(Rotation.z1) + cX * Widen(Rotation.y2));
}

void TransformVertex(int v) {
  RotatePoint(ModelVertices[v]);
  // The product with 256, then z3 - EyeZ, the quotient and the sum with the
  // centre, all in extended precision; screen x and y stay unrounded to whole
  // pixels (the face drawing rounds them).
  const Extended distance = Widen(Rotation.z3) - Extended(EyeZ);
  ViewVertices[v].x = ToReal6(Widen(Rotation.x2) * kProjectionScale / distance + Extended(CenterX));
  ViewVertices[v].y = ToReal6(Widen(Rotation.y3) * kProjectionScale / distance + Extended(CenterY));
  ViewVertices[v].z = Rotation.z3;
}

void TransformVertices() {
  for (LoopIndex = 0;; ++LoopIndex) {
    TransformVertex(LoopIndex);
    if (LoopIndex == kVertexCount - 1) break;
  }
}
