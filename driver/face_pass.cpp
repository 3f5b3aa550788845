#include "driver/face_pass.h"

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

// The face normals as doubles: they change only when they are computed.
KnownReal6 KnownNormals[kFaceCount][3];

}  // namespace

void TurnFaceNormals() {
  const FrameTurn turn = CurrentTurn();
  for (int f = 0; f < kFaceCount; ++f) {
    // A normal is only turned, never projected.
    const TurnedPoint n = RotatePoint(FaceNormals[f], KnownNormals[f], turn);
    ViewFaceNormals[f].x = Real6FromDouble(n.x2);
    ViewFaceNormals[f].y = Real6FromDouble(n.y3);
    ViewFaceNormals[f].z = Real6FromDouble(n.z3);
    FaceVisible[f] = n.z3 > kVisibilityLimit ? 0 : 1;
  }
  LoopIndex = kFaceCount - 1;  // where the shared counter ends after the loop over it
  // The last face's working values, turned once more rather than carried
  // through the loop.
  KeepRotation(RotatePoint(FaceNormals[kFaceCount - 1], KnownNormals[kFaceCount - 1], turn));
}

void DrawFaces() {
  RoundFaceCorners();
  // Farthest slot first: nearer faces paint over farther ones.
  for (LoopIndex = 191;; --LoopIndex) {
    DrawFace();
    if (LoopIndex == 0) break;
  }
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
