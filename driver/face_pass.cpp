#include "driver/face_pass.h"

#include "driver/scene_state.h"
#include "driver/vertex_transform.h"
#include "geometry/depth_order.h"
#include "geometry/normals.h"
#include "raster/face_drawing.h"

namespace {

// 0.1 in extended precision; no Real6 equals it, so a z of exactly the Real6
// nearest 0.1 already drops the face.
constexpr Extended kVisibilityLimit = ExtendedConstant(0xcccccccccccccccd, -67);

}  // namespace

void TurnFaceNormals() {
  for (LoopIndex = 0;; ++LoopIndex) {
    // A normal is only turned, never projected.
    RotatePoint(FaceNormals[LoopIndex]);
    ViewFaceNormals[LoopIndex] = Vec3{Rotation.x2, Rotation.y3, Rotation.z3};
    FaceVisible[LoopIndex] = Widen(ViewFaceNormals[LoopIndex].z) > kVisibilityLimit ? 0 : 1;
    if (LoopIndex == 191) break;
  }
}

void DrawFaces() {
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
