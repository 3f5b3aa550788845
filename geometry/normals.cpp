#include "geometry/normals.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

namespace {

// A turned normal's components as the doubles they exactly are, and two keys
// of their magnitudes for the test of the sums below.
struct TurnedNormal {
  double value[3];
  double low[3];   // |value|; infinity for zero, zero outside 2^-89 .. 2^120
  double high[3];  // |value|
};

// The plain running sum of the faces of vertex v, each addition checked.
void SumPlainly(int v, const TurnedNormal* turned, double sum[3]) {
  for (int k = 0; k < 3; ++k) sum[k] = turned[VertexFaces[v][1]].value[k];
  for (int i = 2; i <= VertexFaces[v][0]; ++i) {
    for (int k = 0; k < 3; ++k) sum[k] = RoundSum(sum[k], turned[VertexFaces[v][i]].value[k]);
  }
}

}  // namespace

void ComputeVertexNormals() {
  // Every turned normal is added into the sums of its three corners: its
  // exact value is unpacked once here rather than once for each.
  TurnedNormal turned[kFaceCount];
  for (int f = 0; f < kFaceCount; ++f) {
    const Real6* components = &ViewFaceNormals[f].x;
    for (int k = 0; k < 3; ++k) {
      const double value = Real6ToDouble(components[k]), magnitude = std::fabs(value);
      turned[f].value[k] = value;
      turned[f].high[k] = magnitude;
      turned[f].low[k] = value == 0 ? std::numeric_limits<double>::infinity()
                         : magnitude >= 0x1p-89 && magnitude < 0x1p120 ? magnitude : 0;
    }
  }
  for (int v = 0; v < kVertexCount; ++v) {
    const int n = VertexFaces[v][0];
    if (n == 0) {  // a vertex no face uses has no mean; it gets no normal
      VertexNormals[v] = Vec3{};
      continue;
    }
    // The running sum is rounded after every addition, in ascending face
    // order. The first, to the zero sum, is a Real6 value already: it stays.
    // Mostly the components' exponents lie within 10 of each other: then
    // every running sum (of at most seven, a row's room) is a multiple of
    // the smallest one's last place and below 16 times the largest one's
    // power of two, 53 bits at most, so the double sums are exact and only
    // rounded; none reaches 2^124 and none but zero lies below 2^-128. The
    // sums are taken so and the test made after them; the rest are summed
    // again, each addition checked.
    const TurnedNormal& first = turned[VertexFaces[v][1]];
    double x = first.value[0], y = first.value[1], z = first.value[2];
    double lowX = first.low[0], lowY = first.low[1], lowZ = first.low[2];
    double highX = first.high[0], highY = first.high[1], highZ = first.high[2];
    for (int i = 2; i <= n; ++i) {
      const TurnedNormal& normal = turned[VertexFaces[v][i]];
      x = RoundExactDouble(x + normal.value[0]);
      y = RoundExactDouble(y + normal.value[1]);
      z = RoundExactDouble(z + normal.value[2]);
      lowX = std::min(lowX, normal.low[0]);
      lowY = std::min(lowY, normal.low[1]);
      lowZ = std::min(lowZ, normal.low[2]);
      highX = std::max(highX, normal.high[0]);
      highY = std::max(highY, normal.high[1]);
      highZ = std::max(highZ, normal.high[2]);
    }
    double sum[3] = {x, y, z};
    if (!(highX < 0x1p10 * lowX && highY < 0x1p10 * lowY && highZ < 0x1p10 * lowZ)) [[unlikely]] {
      SumPlainly(v, turned, sum);
    }
    VertexNormals[v].x = Real6FromDouble(RoundQuotient(sum[0], n));
    VertexNormals[v].y = Real6FromDouble(RoundQuotient(sum[1], n));
    VertexNormals[v].z = Real6FromDouble(RoundQuotient(sum[2], n));
  }
}
