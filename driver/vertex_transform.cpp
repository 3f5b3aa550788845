#include "driver/vertex_transform.h"

#include <cstring>

#include "raster/face_drawing.h"

RotationWork Rotation;

namespace {

// The model's coordinates as the doubles they exactly are, coordinate by
// coordinate, with the vertices they came from: they change only at start-up,
// and are then all unpacked again. All zero, the values of zero vertices.
Vec3 KnownVertices[kVertexCount];
alignas(16) double VertexX[kVertexCount], VertexY[kVertexCount], VertexZ[kVertexCount];

// ViewVertices[v] of the turned vertex w.
void StoreViewVertex(int v, const TurnedPoint& w, double eyeZ, double centerX, double centerY) {
  CornerDoubles.screenX[v] = Project(w.x2, w.z3, eyeZ, centerX);
  CornerDoubles.screenY[v] = Project(w.y3, w.z3, eyeZ, centerY);
  ViewVertices[v].x = Real6FromDouble(CornerDoubles.screenX[v]);
  ViewVertices[v].y = Real6FromDouble(CornerDoubles.screenY[v]);
  ViewVertices[v].z = Real6FromDouble(w.z3);
}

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

static_assert(kVertexCount % 2 == 0, "the vertices are turned two at a time");

void TransformVertices() {
  if (std::memcmp(KnownVertices, ModelVertices, sizeof ModelVertices) != 0) [[unlikely]] {
    std::memcpy(KnownVertices, ModelVertices, sizeof ModelVertices);
    for (int v = 0; v < kVertexCount; ++v) {
      VertexX[v] = Real6ToDouble(ModelVertices[v].x);
      VertexY[v] = Real6ToDouble(ModelVertices[v].y);
      VertexZ[v] = Real6ToDouble(ModelVertices[v].z);
    }
  }
  // Two vertices at a time; a vertex whose lane the doubles leave open is
  // transformed again on its own.
  const FrameTurn turn = CurrentTurn();
  // EyeZ, CenterX and CenterY are 32-bit integers: exactly doubles.
  const double eyeZ = EyeZ, centerX = CenterX, centerY = CenterY;
  Doubles2 x, y, z;
  TurnedPoints turned;
  Bits2 decided;
  for (int v = 0; v < kVertexCount; v += 2) {
    std::memcpy(&x, &VertexX[v], 16);
    std::memcpy(&y, &VertexY[v], 16);
    std::memcpy(&z, &VertexZ[v], 16);
    turned = RotatePoints(x, y, z, turn, decided);
    // Screen x and y stay unrounded to whole pixels; the face drawing rounds them.
    Bits2 projected = decided;
    const Doubles2 x2 = Projections(turned.x2, turned.z3, eyeZ, centerX, projected);
    const Doubles2 y3 = Projections(turned.y3, turned.z3, eyeZ, centerY, projected);
    std::memcpy(&CornerDoubles.screenX[v], &x2, 16);
    std::memcpy(&CornerDoubles.screenY[v], &y3, 16);
    const Bits2 screenX = Real6BitsOf(x2), screenY = Real6BitsOf(y3);
    const Bits2 depth = Real6BitsOf(turned.z3);
    for (int i = 0; i < 2; ++i) {
      StoreLane(ViewVertices[v + i].x, screenX, i);
      StoreLane(ViewVertices[v + i].y, screenY, i);
      StoreLane(ViewVertices[v + i].z, depth, i);
    }
    if ((projected[0] & projected[1]) == 0) [[unlikely]] {
      for (int i = 0; i < 2; ++i) {
        if (projected[i] == 0) StoreViewVertex(v + i, RotatePoint(x[i], y[i], z[i], turn), eyeZ, centerX, centerY);
      }
    }
  }
  std::memcpy(CornerDoubles.screenFrom, ViewVertices, sizeof ViewVertices);
  LoopIndex = kVertexCount - 1;  // where the shared counter ends after the loop over it
  // The last vertex's working values, from the last two.
  KeepRotation(PointOf(turned, decided, 1, x[1], y[1], z[1], turn));
}
