#include "geometry/normals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "driver/scene_state.h"
#include "geometry/vec3.h"

static_assert(kFaceCount % 2 == 0, "the turned normals are unpacked two faces at a time");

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

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The turned normals' components as the doubles they exactly are, component
// k of face f at 3 * f + k, and two keys of their magnitudes for the test of
// the sums below.
struct TurnedNormals {
  alignas(16) double value[3 * kFaceCount];
  alignas(16) double low[3 * kFaceCount];   // |value|; infinity for zero, zero outside 2^-89 .. 2^120
  alignas(16) double high[3 * kFaceCount];  // |value|
};

// Unpacks two faces' components, f and f + 1, two at a time.
void UnpackTwoFaces(int f, TurnedNormals& turned) {
  const Real6 components[6] = {ViewFaceNormals[f].x,     ViewFaceNormals[f].y,     ViewFaceNormals[f].z,
                               ViewFaceNormals[f + 1].x, ViewFaceNormals[f + 1].y, ViewFaceNormals[f + 1].z};
  for (int i = 0; i < 6; i += 2) {
    const Doubles2 value = Real6ToDoubles(Bits2{Real6Bits(components[i]), Real6Bits(components[i + 1])});
    const Doubles2 high = Magnitudes(value);
    const Bits2 inRange = std::bit_cast<Bits2>(high) & Mask(high >= 0x1p-89) & Mask(high < 0x1p120);
    const Doubles2 low = std::bit_cast<Doubles2>(inRange | (std::bit_cast<std::uint64_t>(kInfinity) & Mask(value == 0)));
    std::memcpy(&turned.value[3 * f + i], &value, 16);
    std::memcpy(&turned.low[3 * f + i], &low, 16);
    std::memcpy(&turned.high[3 * f + i], &high, 16);
  }
}

// The plain running sum of the faces of vertex v, each addition checked.
void SumPlainly(int v, const TurnedNormals& turned, double sum[3]) {
  for (int k = 0; k < 3; ++k) sum[k] = turned.value[3 * VertexFaces[v][1] + k];
  for (int i = 2; i <= VertexFaces[v][0]; ++i) {
    for (int k = 0; k < 3; ++k) sum[k] = RoundSum(sum[k], turned.value[3 * VertexFaces[v][i] + k]);
  }
}

}  // namespace

void ComputeVertexNormals() {
  // Every turned normal is added into the sums of its three corners: its
  // exact value is unpacked once here rather than once for each.
  TurnedNormals turned;
  for (int f = 0; f < kFaceCount; f += 2) UnpackTwoFaces(f, turned);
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
    const int first = 3 * VertexFaces[v][1];
    double x = turned.value[first], y = turned.value[first + 1], z = turned.value[first + 2];
    double lowX = turned.low[first], lowY = turned.low[first + 1], lowZ = turned.low[first + 2];
    double highX = turned.high[first], highY = turned.high[first + 1], highZ = turned.high[first + 2];
    for (int i = 2; i <= n; ++i) {
      const int face = 3 * VertexFaces[v][i];
      x = RoundExactDouble(x + turned.value[face]);
      y = RoundExactDouble(y + turned.value[face + 1]);
      z = RoundExactDouble(z + turned.value[face + 2]);
      lowX = std::min(lowX, turned.low[face]);
      lowY = std::min(lowY, turned.low[face + 1]);
      lowZ = std::min(lowZ, turned.low[face + 2]);
      highX = std::max(highX, turned.high[face]);
      highY = std::max(highY, turned.high[face + 1]);
      highZ = std::max(highZ, turned.high[face + 2]);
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
