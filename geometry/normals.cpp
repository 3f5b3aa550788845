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
  // Every turned normal is added into the sums of its three corners: its
  // exact value is unpacked once here rather than once for each.
  double turned[kFaceCount][3];
  for (int f = 0; f < kFaceCount; ++f) {
    turned[f][0] = Real6ToDouble(ViewFaceNormals[f].x);
    turned[f][1] = Real6ToDouble(ViewFaceNormals[f].y);
    turned[f][2] = Real6ToDouble(ViewFaceNormals[f].z);
  }
  for (int v = 0; v < kVertexCount; ++v) {
    const int n = VertexFaces[v][0];
    if (n == 0) {  // a vertex no face uses has no mean; it gets no normal
      VertexNormals[v] = Vec3{};
      continue;
    }
    // The running sum is rounded after every addition, in ascending face
    // order. The first, to the zero sum, is a Real6 value already: it stays.
    const double* first = turned[VertexFaces[v][1]];
    double x = first[0], y = first[1], z = first[2];  // the sum's components as stored, exactly
    for (int i = 2; i <= n; ++i) {
      const double* normal = turned[VertexFaces[v][i]];
      x = RoundSum(x, normal[0]);
      y = RoundSum(y, normal[1]);
      z = RoundSum(z, normal[2]);
    }
    VertexNormals[v].x = Real6FromDouble(RoundQuotient(x, n));
    VertexNormals[v].y = Real6FromDouble(RoundQuotient(y, n));
    VertexNormals[v].z = Real6FromDouble(RoundQuotient(z, n));
  }
}
