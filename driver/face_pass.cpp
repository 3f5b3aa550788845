#include "driver/face_pass.h"

#include <cstring>

#include "driver/scene_state.h"
#include "driver/vertex_transform.h"
#include "geometry/depth_order.h"
#include "geometry/normals.h"
#include "raster/face_drawing.h"

namespace {

// The limit is 0.1 in extended precision; no Real6 equals it, so a z of
// exactly the Real6 nearest 0.1 already drops the face. The double 0.1 lies
// 5.6e-18 above it, and the Real6 values nearest them 2.3e-14 above and
// 9.1e-14 below: a Real6 compares with either alike.
constexpr double kVisibilityLimit = 0.1;

// The face normals as the doubles they exactly are, component by component,
// with the normals they came from: they change only when they are computed,
// and are then all unpacked again. All zero, the values of zero normals.
Vec3 KnownNormals[kFaceCount];
alignas(16) double NormalX[kFaceCount], NormalY[kFaceCount], NormalZ[kFaceCount];

// ViewFaceNormals[f], its TurnedValues and FaceVisible[f] of the turned normal n.
void StoreTurnedNormal(int f, const TurnedPoint& n) {
  TurnedValues.x[f] = n.x2;
  TurnedValues.y[f] = n.y3;
  TurnedValues.z[f] = n.z3;
  ViewFaceNormals[f].x = Real6FromDouble(n.x2);
  ViewFaceNormals[f].y = Real6FromDouble(n.y3);
  ViewFaceNormals[f].z = Real6FromDouble(n.z3);
  FaceVisible[f] = n.z3 > kVisibilityLimit ? 0 : 1;
}

}  // namespace

static_assert(kFaceCount % 2 == 0, "the faces are turned two at a time");

void TurnFaceNormals() {
  if (std::memcmp(KnownNormals, FaceNormals, sizeof FaceNormals) != 0) [[unlikely]] {
    std::memcpy(KnownNormals, FaceNormals, sizeof FaceNormals);
    for (int f = 0; f < kFaceCount; ++f) {
      NormalX[f] = Real6ToDouble(FaceNormals[f].x);
      NormalY[f] = Real6ToDouble(FaceNormals[f].y);
      NormalZ[f] = Real6ToDouble(FaceNormals[f].z);
    }
  }
  // Two faces at a time; a normal is only turned, never projected. A face
  // whose lane the doubles leave open is turned again on its own.
  const FrameTurn turn = CurrentTurn();
  Doubles2 x, y, z;
  TurnedPoints turned;
  Bits2 decided;
  for (int f = 0; f < kFaceCount; f += 2) {
    std::memcpy(&x, &NormalX[f], 16);
    std::memcpy(&y, &NormalY[f], 16);
    std::memcpy(&z, &NormalZ[f], 16);
    turned = RotatePoints(x, y, z, turn, decided);
    std::memcpy(&TurnedValues.x[f], &turned.x2, 16);
    std::memcpy(&TurnedValues.y[f], &turned.y3, 16);
    std::memcpy(&TurnedValues.z[f], &turned.z3, 16);
    const Bits2 turnedX = Real6BitsOf(turned.x2), turnedY = Real6BitsOf(turned.y3), turnedZ = Real6BitsOf(turned.z3);
    const Bits2 dropped = Mask(turned.z3 > kVisibilityLimit);  // all ones: FaceVisible 0
    for (int i = 0; i < 2; ++i) {
      StoreLane(ViewFaceNormals[f + i].x, turnedX, i);
      StoreLane(ViewFaceNormals[f + i].y, turnedY, i);
      StoreLane(ViewFaceNormals[f + i].z, turnedZ, i);
      FaceVisible[f + i] = std::uint8_t(dropped[i] + 1);
    }
    if ((decided[0] & decided[1]) == 0) [[unlikely]] {
      for (int i = 0; i < 2; ++i) {
        if (decided[i] == 0) StoreTurnedNormal(f + i, RotatePoint(x[i], y[i], z[i], turn));
      }
    }
  }
  std::memcpy(TurnedValues.from, ViewFaceNormals, sizeof ViewFaceNormals);
  LoopIndex = kFaceCount - 1;  // where the shared counter ends after the loop over it
  // The last face's working values, from the last two.
  KeepRotation(PointOf(turned, decided, 1, x[1], y[1], z[1], turn));
}

void DrawFaces() {
  RoundFaceCorners();
  // The visible slots gathered first, farthest first, without a branch per
  // slot: which slots are visible follows no pattern in depth order.
  std::uint8_t drawn[kFaceCount];
  int count = 0;
  for (int slot = kFaceCount - 1; slot >= 0; --slot) {
    drawn[count] = std::uint8_t(slot);
    count += FaceVisible[DrawOrder[slot]] != 0;
  }
  // Farthest slot first: nearer faces paint over farther ones. LoopIndex ends
  // on 0 as the loop over every slot does.
  DrawVisibleSlots(drawn, count);
  LoopIndex = 0;
}

void FacePass() {
  TurnFaceNormals();
  // Deliberate: the normals are computed only when the 16-bit frame counter is
  // 1, after this frame has turned the still-zero ones, so the first frame is
  // drawn flat; the counter's wrap recomputes them every 65536 frames.
  if (FrameCount == 1) ComputeFaceNormals();
  ComputeVertexNormals();
  SortFaces();
  DrawFaces();
}
