#include "driver/face_pass.h"

#include "driver/vertex_transform.h"
#include "geometry/normals.h"
#include "raster/face_drawing.h"
#include "scene/scene_state.h"
#include "scene/stages.h"

namespace {

// 0.1 in extended precision, 0.1000000000000000000013552527; no Real6 equals
// it, so a z of exactly the Real6 nearest 0.1 already drops the face.
constexpr Extended kVisibilityLimit = ExtendedConstant(0xcccccccccccccccd, -67);

}  // namespace

void TurnFaceNormal(int f) {
  // A normal is only turned, never projected.
  RotatePoint(FaceNormals[f]);
  ViewFaceNormals[f] = {Rotation.x2, Rotation.y3, Rotation.z3};
  // Deliberate: faces turned away by up to a z of 0.1 are still drawn.
  FaceVisible[f] = Widen(ViewFaceNormals[f].z) > kVisibilityLimit ? 0 : 1;
}

void TurnFaceNormals() {
  for (LoopIndex = 0;; ++LoopIndex) {
    TurnFaceNormal(LoopIndex);
    if (LoopIndex == kFaceCount - 1) break;
  }
}

void DrawFaces() {
  // Farthest slot first: nearer faces paint over farther ones.
  for (LoopIndex = kFaceCount - 1;; --LoopIndex) {
    DrawFace();
    if (LoopIndex == 0) break;
  }
}

void FacePass() {
  Stages.turnFaceNormals();
  // Deliberate: the normals are computed only when the 16-bit frame counter is
  // 1, after this frame has turned the still-zero ones, so the first frame is
  // drawn flat; the counter's wrap recomputes them every 65536 frames.
  if (FrameCount == 1) ComputeFaceNormals();
  Stages.computeVertexNormals();
  Stages.sortFaces();
  Stages.drawFaces();
}
