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
  // The visible slots gathered first, farthest first, without a branch per
  // slot: which slots are visible follows no pattern in depth order.
  std::uint8_t drawn[kFaceCount];
  int count = 0;
  for (int slot = kFaceCount - 1; slot >= 0; --slot) {
    drawn[count] = std::uint8_t(slot);
    count += FaceVisible[DrawOrder[slot]] != 0;
  }
  // Farthest slot first: nearer faces paint over farther ones. DrawFace reads
  // its slot from LoopIndex, which ends on 0 as the loop over every slot does.
  for (int k = 0; k < count; ++k) {
    LoopIndex = drawn[k];
    DrawFace();
  }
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
