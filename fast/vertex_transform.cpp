// The vertex transform, two vertices at a time in doubles.
#include <cstring>

#include "driver/vertex_transform.h"
#include "fast/caches.h"
#include "fast/rotation.h"
#include "fast/stages.h"

TurnedNormalValues TurnedValues;
CornerValues CornerDoubles;

FrameTurn CurrentTurn() {
  return {Real6ToDouble(CosTable[AngleX]), Real6ToDouble(SinTable[AngleX]), Real6ToDouble(CosTable[AngleY]),
          Real6ToDouble(SinTable[AngleY]), Real6ToDouble(CosTable[AngleZ]), Real6ToDouble(SinTable[AngleZ])};
}

void KeepRotation(const TurnedPoints& w, int i) {
  Rotation = {Real6FromDouble(w.x1[i]), Real6FromDouble(w.z1[i]), Real6FromDouble(w.x2[i]),
              Real6FromDouble(w.y2[i]), Real6FromDouble(w.y3[i]), Real6FromDouble(w.z3[i])};
}

namespace {

// The model's coordinates as the doubles they exactly are, coordinate by
// coordinate, with the vertices they came from: they change only at start-up,
// and are then all unpacked again. All zero, the values of zero vertices.
Vec3 KnownVertices[kVertexCount];
alignas(16) double VertexX[kVertexCount], VertexY[kVertexCount], VertexZ[kVertexCount];

}  // namespace

static_assert(kVertexCount % 2 == 0, "the vertices are turned two at a time");

void FastTransformVertices() {
  if (std::memcmp(KnownVertices, ModelVertices, sizeof ModelVertices) != 0) [[unlikely]] {
    std::memcpy(KnownVertices, ModelVertices, sizeof ModelVertices);
    for (int v = 0; v < kVertexCount; ++v) {
      VertexX[v] = Real6ToDouble(ModelVertices[v].x);
      VertexY[v] = Real6ToDouble(ModelVertices[v].y);
      VertexZ[v] = Real6ToDouble(ModelVertices[v].z);
    }
  }
  const FrameTurn turn = CurrentTurn();
  // EyeZ, CenterX and CenterY are 32-bit integers: exactly doubles.
  const double eyeZ = EyeZ, centerX = CenterX, centerY = CenterY;
  TurnedPoints turned{};
  bool lastDecided = true;  // whether Rotation still has to be set from `turned`
  for (int v = 0; v < kVertexCount; v += 2) {
    Doubles2 x, y, z;
    std::memcpy(&x, &VertexX[v], 16);
    std::memcpy(&y, &VertexY[v], 16);
    std::memcpy(&z, &VertexZ[v], 16);
    const TurnedPoints previous = turned;
    Bits2 decided;
    turned = RotatePoints(x, y, z, turn, decided);
    const Doubles2 x2 = Projections(turned.x2, turned.z3, eyeZ, centerX, decided);
    const Doubles2 y3 = Projections(turned.y3, turned.z3, eyeZ, centerY, decided);
    if ((decided[0] & decided[1]) == 0) [[unlikely]] {
      // A pair the doubles leave open is transformed as written, vertex by
      // vertex, from the working values the vertex before it left: a
      // run-time error then arises where the plain stage raises it.
      if (v > 0 && lastDecided) KeepRotation(previous, 1);
      for (int i = 0; i < 2; ++i) {
        LoopIndex = std::uint16_t(v + i);
        TransformVertex(v + i);
        CornerDoubles.screenX[v + i] = Real6ToDouble(ViewVertices[v + i].x);
        CornerDoubles.screenY[v + i] = Real6ToDouble(ViewVertices[v + i].y);
      }
      lastDecided = false;
      continue;
    }
    lastDecided = true;
    // Screen x and y stay unrounded to whole pixels; the face drawing rounds them.
    std::memcpy(&CornerDoubles.screenX[v], &x2, 16);
    std::memcpy(&CornerDoubles.screenY[v], &y3, 16);
    const Bits2 screenX = Real6BitsOf(x2), screenY = Real6BitsOf(y3);
    const Bits2 depth = Real6BitsOf(turned.z3);
    for (int i = 0; i < 2; ++i) {
      StoreLane(ViewVertices[v + i].x, screenX, i);
      StoreLane(ViewVertices[v + i].y, screenY, i);
      StoreLane(ViewVertices[v + i].z, depth, i);
    }
  }
  std::memcpy(CornerDoubles.screenFrom, ViewVertices, sizeof ViewVertices);
  LoopIndex = kVertexCount - 1;  // where the plain loop over the vertices ends
  if (lastDecided) KeepRotation(turned, 1);
}
