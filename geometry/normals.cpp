#include "geometry/normals.h"

#include "geometry/vec3.h"
#include "scene/scene_state.h"

void ComputeFaceNormals() {
  // Deliberately taken from ViewVertices, in screen space (x and y in pixels
  // after the perspective division), not from the model.
  for (int f = 0; f < kFaceCount; ++f) {
    const Face& face = ModelFaces[f];
    Vec3 e1, e2, n;
    VecSub(e1, ViewVertices[face.corner[1]], ViewVertices[face.corner[0]]);
    VecSub(e2, ViewVertices[face.corner[2]], ViewVertices[face.corner[0]]);
    VecCross(n, e1, e2);
    VecNormalize(FaceNormals[f], n);
  }
}

void ComputeVertexNormal(int v) {
  const int n = VertexFaces[v][0];
  if (n == 0) {  // a vertex no face uses has no mean; it gets no normal
    VertexNormals[v] = Vec3{};
    return;
  }
  // The running sum is rounded after every addition, in ascending face order.
  Vec3 s{};
  for (int i = 1; i <= n; ++i) {
    const Vec3& normal = ViewFaceNormals[VertexFaces[v][i]];
    s.x = ToReal6(Widen(s.x) + Widen(normal.x));
    s.y = ToReal6(Widen(s.y) + Widen(normal.y));
    s.z = ToReal6(Widen(s.z) + Widen(normal.z));
  }
  VertexNormals[v].x = ToReal6(Widen(s.x) / Extended(n));
  VertexNormals[v].y = ToReal6(Widen(s.y) / Extended(n));
  VertexNormals[v].z = ToReal6(Widen(s.z) / Extended(n));
}

void ComputeVertexNormals() {
  for (int v = 0; v < kVertexCount; ++v) ComputeVertexNormal(v);
}
