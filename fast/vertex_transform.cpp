// The vertex transform, two vertices at a time in doubles.
#include <cmath>
#include <cstring>

#include "driver/vertex_transform.h"
#include "fast/caches.h"
#include "fast/rotation.h"
#include "fast/stages.h"

namespace {

// The model's coordinates as the doubles they exactly are, coordinate by
// coordinate, with the vertices they came from: they change only at start-up,
// and are then all unpacked again. All zero, the values of zero vertices.
Vec3 KnownVertices[kVertexCount];
alignas(16) double VertexX[kVertexCount], VertexY[kVertexCount], VertexZ[kVertexCount];

// A screen coordinate of one turned point, as Projections; the rare value
// the doubles leave open is computed in extended precision.
[[gnu::noinline]] double ProjectExtended(double turned, double z, double eyeZ, double center) {
  Real6 r;
  return Store(r, Extended(turned) * kProjectionScale / (Extended(z) - Extended(eyeZ)) + Extended(center));
}
double Project(double turned, double z, double eyeZ, double center) {
  const double q = turned * 256.0 / (z - eyeZ), r = q + center;
  double stored;
  if (RoundNearDouble(r, 2 * std::fabs(q), stored)) [[likely]] return stored;
  return ProjectExtended(turned, z, eyeZ, center);
}

// TransformVertex(v) of a vertex whose lane the doubles leave open: each
// step in doubles where they tell and in extended precision where not,
// stored as the plain step stores it, so that a run-time error leaves the
// same memory.
void TransformVertexInDoubles(int v, const FrameTurn& t, double eyeZ, double centerX, double centerY) {
  const double x = VertexX[v], y = VertexY[v], z = VertexZ[v];
  const double x1 = StoreProductSum(Rotation.x1, t.cY, x, -t.sY, z);
  const double z1 = StoreProductSum(Rotation.z1, t.sY, x, t.cY, z);
  const double x2 = StoreProductSum(Rotation.x2, t.cZ, x1, t.sZ, y);
  const double y2 = StoreProductSum(Rotation.y2, t.cZ, y, -t.sZ, x1);
  const double z3 = StoreProductSum(Rotation.z3, t.cX, z1, -t.sX, y2);
  const double y3 = StoreProductSum(Rotation.y3, t.sX, z1, t.cX, y2);
  CornerDoubles.screenX[v] = Project(x2, z3, eyeZ, centerX);
  ViewVertices[v].x = Real6FromDouble(CornerDoubles.screenX[v]);
  CornerDoubles.screenY[v] = Project(y3, z3, eyeZ, centerY);
  ViewVertices[v].y = Real6FromDouble(CornerDoubles.screenY[v]);
  ViewVertices[v].z = Rotation.z3;
}

// ViewVertices[v] from lane i of its pair.
void StoreVertexLane(int v, const TurnedPoints& w, Doubles2 x2, Doubles2 y3, int i) {
  CornerDoubles.screenX[v] = x2[i];
  CornerDoubles.screenY[v] = y3[i];
  ViewVertices[v] = {Real6FromDouble(x2[i]), Real6FromDouble(y3[i]), Real6FromDouble(w.z3[i])};
}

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
  // This pair's working values and the last pair's, in turn.
  TurnedPoints pairs[2] = {};
  bool lastDecided = true;  // the last vertex came from its lane: Rotation is still to be set
  for (int v = 0; v < kVertexCount; v += 2) {
    Doubles2 x, y, z;
    std::memcpy(&x, &VertexX[v], 16);
    std::memcpy(&y, &VertexY[v], 16);
    std::memcpy(&z, &VertexZ[v], 16);
    Bits2 decided;
    TurnedPoints& turned = pairs[v / 2 % 2];
    turned = RotatePoints(x, y, z, turn, decided);
    const Doubles2 x2 = Projections(turned.x2, turned.z3, eyeZ, centerX, decided);
    const Doubles2 y3 = Projections(turned.y3, turned.z3, eyeZ, centerY, decided);
    if ((decided[0] & decided[1]) == 0) [[unlikely]] {
      // In a pair the doubles leave open, a vertex whose lane is open is
      // transformed step by step as written, after the working values of the
      // vertex before it: a run-time error then arises where the plain stage
      // raises it.
      for (int i = 0; i < 2; ++i) {
        const int vertex = v + i;
        if (decided[i] != 0) {
          StoreVertexLane(vertex, turned, x2, y3, i);
          lastDecided = true;
          continue;
        }
        if (vertex > 0 && lastDecided) KeepRotation(i == 1 ? turned : pairs[(v / 2 + 1) % 2], i == 1 ? 0 : 1);
        LoopIndex = std::uint16_t(vertex);
        TransformVertexInDoubles(vertex, turn, eyeZ, centerX, centerY);
        lastDecided = false;
      }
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
  if (lastDecided) KeepRotation(pairs[(kVertexCount / 2 - 1) % 2], 1);
}
