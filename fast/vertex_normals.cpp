// The vertex normals: the running sums in doubles, two components at a time.
#include <cstring>

#include "fast/caches.h"
#include "fast/lanes.h"
#include "fast/stages.h"
#include "scene/scene_state.h"

static_assert(kFaceCount % 2 == 0, "the turned normals are unpacked two faces at a time");

namespace {

constexpr std::uint64_t kInfinityBits = 0x7ff0000000000000;  // of the double infinity

// A turned normal's components as the doubles they exactly are, x and y in
// one pair, z in the first lane of another, and two keys of their magnitudes
// for the test of the sums below.
struct TurnedNormal {
  Doubles2 xy, z;
  Doubles2 lowXY, lowZ;    // |value|; infinity for zero, zero outside 2^-89 .. 2^120
  Doubles2 highXY, highZ;  // |value|
};

// The keys of two components.
void Keys(Doubles2 value, Doubles2& low, Doubles2& high) {
  high = Magnitudes(value);
  const Bits2 inRange = AsBits(high) & Mask(high >= 0x1p-89) & Mask(high < 0x1p120);
  low = AsDoubles(inRange | (kInfinityBits & Mask(value == 0)));
}

// Faces f and f + 1 from x and y of each and both z (the second face's pair
// turned round).
void SetTwoFaces(TurnedNormal* pair, Doubles2 xyFirst, Doubles2 xySecond, Doubles2 z) {
  TurnedNormal &first = pair[0], &second = pair[1];
  first.xy = xyFirst;
  second.xy = xySecond;
  first.z = z;
  Keys(first.xy, first.lowXY, first.highXY);
  Keys(second.xy, second.lowXY, second.highXY);
  Keys(first.z, first.lowZ, first.highZ);
  second.z = __builtin_shufflevector(first.z, first.z, 1, 0);
  second.lowZ = __builtin_shufflevector(first.lowZ, first.lowZ, 1, 0);
  second.highZ = __builtin_shufflevector(first.highZ, first.highZ, 1, 0);
}

// Unpacks ViewFaceNormals f and f + 1, two components at a time.
void UnpackTwoFaces(int f, TurnedNormal* turned) {
  const Vec3 &a = ViewFaceNormals[f], &b = ViewFaceNormals[f + 1];
  SetTwoFaces(turned + f, Real6ToDoubles(Bits2{Real6Bits(a.x), Real6Bits(a.y)}),
              Real6ToDoubles(Bits2{Real6Bits(b.x), Real6Bits(b.y)}),
              Real6ToDoubles(Bits2{Real6Bits(a.z), Real6Bits(b.z)}));
}

// Takes faces f and f + 1 from TurnedValues.
void TakeTwoFaces(int f, TurnedNormal* turned) {
  Doubles2 x, y, z;
  std::memcpy(&x, &TurnedValues.x[f], 16);
  std::memcpy(&y, &TurnedValues.y[f], 16);
  std::memcpy(&z, &TurnedValues.z[f], 16);
  SetTwoFaces(turned + f, __builtin_shufflevector(x, y, 0, 2), __builtin_shufflevector(x, y, 1, 3), z);
}

// The plain running sum of the faces of vertex v, each addition checked.
void SumPlainly(int v, const TurnedNormal* turned, double sum[3]) {
  const auto component = [&](int i, int k) {
    const TurnedNormal& normal = turned[VertexFaces[v][i]];
    return k < 2 ? normal.xy[k] : normal.z[0];
  };
  for (int k = 0; k < 3; ++k) sum[k] = component(1, k);
  for (int i = 2; i <= VertexFaces[v][0]; ++i) {
    for (int k = 0; k < 3; ++k) sum[k] = RoundSum(sum[k], component(i, k));
  }
}

}  // namespace

void FastComputeVertexNormals() {
  // Every turned normal is added into the sums of its three corners: its
  // exact value is taken once here rather than once for each, as the
  // turning left it where it can.
  TurnedNormal turned[kFaceCount];
  const bool kept = std::memcmp(TurnedValues.from, ViewFaceNormals, sizeof ViewFaceNormals) == 0;
  for (int f = 0; f < kFaceCount; f += 2) kept ? TakeTwoFaces(f, turned) : UnpackTwoFaces(f, turned);
  for (int v = 0; v < kVertexCount; ++v) {
    const int n = VertexFaces[v][0];
    if (n == 0) {  // a vertex no face uses has no mean; it gets no normal
      VertexNormals[v] = Vec3{};
      CornerDoubles.normal[v][0] = CornerDoubles.normal[v][1] = 0;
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
    Doubles2 xy = first.xy, z = first.z, lowXY = first.lowXY, lowZ = first.lowZ, highXY = first.highXY,
             highZ = first.highZ;
    for (int i = 2; i <= n; ++i) {
      const TurnedNormal& normal = turned[VertexFaces[v][i]];
      xy = RoundExactDoubles(xy + normal.xy);
      z = RoundExactDoubles(z + normal.z);
      lowXY = lowXY < normal.lowXY ? lowXY : normal.lowXY;
      lowZ = lowZ < normal.lowZ ? lowZ : normal.lowZ;
      highXY = highXY > normal.highXY ? highXY : normal.highXY;
      highZ = highZ > normal.highZ ? highZ : normal.highZ;
    }
    double sum[3] = {xy[0], xy[1], z[0]};
    const Bits2 exactXY = Mask(highXY < 0x1p10 * lowXY), exactZ = Mask(highZ < 0x1p10 * lowZ);
    if ((exactXY[0] & exactXY[1] & exactZ[0]) == 0) [[unlikely]] SumPlainly(v, turned, sum);
    // x and y divided side by side; a lane the doubles leave open takes the
    // plain quotients.
    Bits2 decided = ~Bits2{};
    const Doubles2 meanXY = RoundQuotients(Doubles2{sum[0], sum[1]}, Doubles2{double(n), double(n)}, decided);
    std::memcpy(CornerDoubles.normal[v], &meanXY, 16);
    const Bits2 meanBits = Real6BitsOf(meanXY);
    StoreLane(VertexNormals[v].x, meanBits, 0);
    StoreLane(VertexNormals[v].y, meanBits, 1);
    if ((decided[0] & decided[1]) == 0) [[unlikely]] {
      CornerDoubles.normal[v][0] = RoundQuotient(sum[0], n);
      CornerDoubles.normal[v][1] = RoundQuotient(sum[1], n);
      VertexNormals[v].x = Real6FromDouble(CornerDoubles.normal[v][0]);
      VertexNormals[v].y = Real6FromDouble(CornerDoubles.normal[v][1]);
    }
    VertexNormals[v].z = Real6FromDouble(RoundQuotient(sum[2], n));
  }
  std::memcpy(CornerDoubles.normalFrom, VertexNormals, sizeof VertexNormals);
}
