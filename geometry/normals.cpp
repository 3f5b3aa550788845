#include "geometry/normals.h"

#include "driver/scene_state.h"
#include "geometry/vec3.h"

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

void ComputeVertexNormals() {
  for (int v = 0; v < kVertexCount; ++v) {
    const int n = VertexFaces[v][0];
    Vec3 sum{};
    Extended x = 0, y = 0, z = 0;  // the sum's components as stored
    // The running sum is rounded after every addition, in ascending face order.
    for (int i = 1; i <= n; ++i) {
      const Vec3& normal = ViewFaceNormals[VertexFaces[v][i]];
      x = Store(sum.x, x + Widen(normal.x));
      y = Store(sum.y, y + Widen(normal.y));
      z = Store(sum.z, z + Widen(normal.z));
    }
    if (n == 0) {  // a vertex no face uses has no mean; it gets no normal
      VertexNormals[v] = Vec3{};
      continue;
    }
    VertexNormals[v].x = ToReal6(x / Extended(n));
    VertexNormals[v].y = ToReal6(y / Extended(n));
    VertexNormals[v].z = ToReal6(z / Extended(n));
  }
}
