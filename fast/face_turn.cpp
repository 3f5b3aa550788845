// The face-normal turn with the visibility test, two faces at a time in
// doubles.
#include <cstring>

#include "driver/face_pass.h"
#include "driver/vertex_transform.h"
#include "fast/caches.h"
#include "fast/rotation.h"
#include "fast/stages.h"

namespace {

// The limit is 0.1 in extended precision; no Real6 equals it. The double 0.1
// lies 5.6e-18 above it, and the Real6 values nearest them 2.3e-14 above and
// 9.1e-14 below: a Real6 compares with either alike.
constexpr double kVisibilityLimit = 0.1;

// The face normals as the doubles they exactly are, component by component,
// with the normals they came from: they change only when they are computed,
// and are then all unpacked again. All zero, the values of zero normals.
Vec3 KnownNormals[kFaceCount];
alignas(16) double NormalX[kFaceCount], NormalY[kFaceCount], NormalZ[kFaceCount];

}  // namespace

static_assert(kFaceCount % 2 == 0, "the faces are turned two at a time");

void FastTurnFaceNormals() {
  if (std::memcmp(KnownNormals, FaceNormals, sizeof FaceNormals) != 0) [[unlikely]] {
    std::memcpy(KnownNormals, FaceNormals, sizeof FaceNormals);
    for (int f = 0; f < kFaceCount; ++f) {
      NormalX[f] = Real6ToDouble(FaceNormals[f].x);
      NormalY[f] = Real6ToDouble(FaceNormals[f].y);
      NormalZ[f] = Real6ToDouble(FaceNormals[f].z);
    }
  }
  const FrameTurn turn = CurrentTurn();
  TurnedPoints turned{};
  bool lastDecided = true;  // whether Rotation still has to be set from `turned`
  for (int f = 0; f < kFaceCount; f += 2) {
    Doubles2 x, y, z;
    std::memcpy(&x, &NormalX[f], 16);
    std::memcpy(&y, &NormalY[f], 16);
    std::memcpy(&z, &NormalZ[f], 16);
    Bits2 decided;
    turned = RotatePoints(x, y, z, turn, decided);
    if ((decided[0] & decided[1]) == 0) [[unlikely]] {
      // A pair the doubles leave open is turned as written, face by face,
      // after the working values of the face before it: a run-time error
      // then arises where the plain stage raises it.
      if (f > 0 && lastDecided) RotatePoint(FaceNormals[f - 1]);
      for (int i = 0; i < 2; ++i) {
        LoopIndex = std::uint16_t(f + i);
        TurnFaceNormal(f + i);
        TurnedValues.x[f + i] = Real6ToDouble(ViewFaceNormals[f + i].x);
        TurnedValues.y[f + i] = Real6ToDouble(ViewFaceNormals[f + i].y);
        TurnedValues.z[f + i] = Real6ToDouble(ViewFaceNormals[f + i].z);
      }
      lastDecided = false;
      continue;
    }
    lastDecided = true;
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
  }
  std::memcpy(TurnedValues.from, ViewFaceNormals, sizeof ViewFaceNormals);
  LoopIndex = kFaceCount - 1;  // where the plain loop over the faces ends
  if (lastDecided) KeepRotation(turned, 1);
}
