#include "tests/check_fast_inputs.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

#include "geometry/torus_model.h"
#include "platform/real6.h"
#include "scene/scene_state.h"

namespace {

using Random = std::mt19937_64;

int Pick(Random& random, int n) { return int(random() % std::uint64_t(n)); }

// A Real6 with a random 40-bit significand, sign and an exponent 2^low ..
// 2^high.
Real6 AnyReal6(Random& random, int low, int high) {
  const std::uint64_t exponent = std::uint64_t(129 + low + Pick(random, high - low + 1));
  const std::uint64_t bits = exponent | (random() & ((std::uint64_t(1) << 40) - 1)) << 8;
  Real6 r;
  std::memcpy(r.bytes, &bits, 6);
  return r;
}

// r moved by `units` of its last place (within its binade).
Real6 Nudge(Real6 r, int units) {
  std::uint64_t bits = Real6Bits(r);
  if ((bits & 0xff) == 0) return r;
  constexpr std::uint64_t kFraction = (std::uint64_t(1) << 39) - 1;
  const std::uint64_t fraction = (((bits >> 8) & kFraction) + std::uint64_t(std::int64_t(units))) & kFraction;
  bits = (bits & ~(kFraction << 8)) | fraction << 8;
  std::memcpy(r.bytes, &bits, 6);
  return r;
}

// A value within a few last places of `value`.
Real6 Near(Random& random, Extended value) { return Nudge(ToReal6(value), Pick(random, 7) - 3); }

Real6 Negate(Real6 r) {
  if (r.bytes[0] != 0) r.bytes[5] ^= 0x80;
  return r;
}

// The angle tables at the current angles: the demo's own, the identity (so
// that stored values pass the rotation unchanged), or any values.
void RandomTurn(Random& random) {
  const int angle = 3 * Pick(random, 120);
  AngleX = AngleY = AngleZ = std::uint16_t(angle);
  const int mode = Pick(random, 3);
  if (mode == 0) return;  // the start-up's tables, in place
  CosTable[angle] = mode == 1 ? Real6FromInt(1) : AnyReal6(random, -3, 0);
  SinTable[angle] = mode == 1 ? Real6{} : AnyReal6(random, -3, 0);
}

bool Identity() {
  return Real6Bits(SinTable[AngleX]) == 0 && Real6Bits(CosTable[AngleX]) == Real6Bits(Real6FromInt(1));
}

}  // namespace

void RandomTransformInputs(Random& random) {
  RandomTurn(random);
  EyeZ = Pick(random, 4) ? -200 : Pick(random, 2001) - 1000;
  CenterX = Pick(random, 4) ? 100 : Pick(random, 641) - 320;
  CenterY = Pick(random, 4) ? 100 : Pick(random, 401) - 200;
  LoopIndex = std::uint16_t(random());
  const int failing = Pick(random, 3) == 0 ? Pick(random, kVertexCount) : -1;
  for (int v = 0; v < kVertexCount; ++v) {
    Vec3& p = ModelVertices[v];
    switch (v == failing ? 10 + Pick(random, 4) : Pick(random, 6)) {
      case 0:  // the model's range, any bits
        p = {AnyReal6(random, -8, 6), AnyReal6(random, -8, 6), AnyReal6(random, -8, 6)};
        break;
      case 1: {  // under the identity, a screen x next to a half of its last place: x2 * 256 / 256 + centre
        p.z = ToReal6(Extended(256) + Extended(EyeZ));
        const Extended target = Extended(128 + Pick(random, 128)) + Extended(Pick(random, 1 << 20)) / 0x1p20L +
                                0x1p-33L;  // a half of the last place of a value in 128..256
        p.x = Near(random, target - Extended(CenterX));
        p.y = Near(random, target - Extended(CenterY));
        break;
      }
      case 2:  // tiny: products below the Real6's range
        p = {AnyReal6(random, -128, -100), AnyReal6(random, -128, -60), AnyReal6(random, -128, -100)};
        break;
      case 3:  // a product sum that cancels
        p.x = AnyReal6(random, -4, 6);
        p.z = Real6Bits(SinTable[AngleY]) == 0 ? p.x
                                                : ToReal6(Widen(p.x) * Widen(CosTable[AngleY]) / Widen(SinTable[AngleY]));
        p.y = Near(random, Widen(p.x));
        break;
      case 4:  // large but in range
        p = {AnyReal6(random, 60, 100), AnyReal6(random, 60, 100), AnyReal6(random, 60, 100)};
        break;
      case 10:  // 205: a screen coordinate beyond 2^127
        p = {ToReal6(0x1.9p126L), Real6FromInt(1), ToReal6(Extended(1) + Extended(EyeZ))};
        break;
      case 11:  // 205 in the rotation
        p = {ToReal6(0x1.fp126L), ToReal6(0x1.fp126L), ToReal6(0x1.fp126L)};
        break;
      case 12:  // 207: 0 / 0 on the screen
      case 13:  // 200 (205 where the processor's faults are masked): x / 0
        p = {v == failing && Identity() && Pick(random, 2) ? Real6{} : Real6FromInt(5), Real6{},
             ToReal6(Extended(EyeZ))};
        break;
      default:
        p = {AnyReal6(random, -2, 6), AnyReal6(random, -2, 6), AnyReal6(random, -2, 6)};
        break;
    }
  }
}

void RandomTurnInputs(Random& random) {
  RandomTurn(random);
  LoopIndex = std::uint16_t(random());
  // The Real6 values around the visibility limit 0.1.
  const Real6 tenth = ToReal6(0x1.999999999999999ap-4L);
  const int failing = Pick(random, 4) == 0 ? Pick(random, kFaceCount) : -1;
  for (int f = 0; f < kFaceCount; ++f) {
    Vec3& n = FaceNormals[f];
    switch (f == failing ? 10 : Pick(random, 5)) {
      case 0:
        n = {AnyReal6(random, -10, 0), AnyReal6(random, -10, 0), AnyReal6(random, -10, 0)};
        break;
      case 1:  // z on the limit, under the identity
        n = {AnyReal6(random, -10, 0), AnyReal6(random, -10, 0), Nudge(tenth, Pick(random, 5) - 2)};
        break;
      case 2:
        n = {AnyReal6(random, -128, -100), Real6{}, AnyReal6(random, -128, -1)};
        break;
      case 3:  // components that cancel in the turn
        n.x = AnyReal6(random, -3, 0);
        n.z = Near(random, Widen(n.x));
        n.y = Negate(n.z);
        break;
      case 10:  // 205
        n = {ToReal6(0x1.fp126L), ToReal6(0x1.fp126L), ToReal6(0x1.fp126L)};
        break;
      default:
        n = Vec3{};
        break;
    }
  }
}

void RandomVertexNormalInputs(Random& random) {
  BuildVertexFaces();
  if (Pick(random, 8) == 0) {  // rows of any length the table holds, with any face ids
    for (auto& row : VertexFaces) {
      row[0] = std::uint8_t(Pick(random, 8));
      for (int i = 1; i < kVertexFacesRow; ++i) row[i] = std::uint8_t(Pick(random, kFaceCount));
    }
  }
  const int base = Pick(random, 7) == 0 ? Pick(random, 200) - 100 : 0, span = Pick(random, 16);
  for (Vec3& n : ViewFaceNormals) {
    for (Real6* c : {&n.x, &n.y, &n.z}) {
      const int e = base - Pick(random, span + 1);
      *c = Pick(random, 12) == 0 ? Real6{} : AnyReal6(random, std::max(e, -128), std::max(e, -128));
      if (Pick(random, 10) == 0) c->bytes[1] = c->bytes[2] = c->bytes[3] = 0;  // few bits: sums on halves
    }
  }
  // Sums that cancel, sums that land on halves, and a sum past 2^127 (205).
  const int v = Pick(random, kVertexCount), n = VertexFaces[v][0];
  if (n >= 2) {
    const int first = VertexFaces[v][1], second = VertexFaces[v][2];
    switch (Pick(random, 4)) {
      case 0: ViewFaceNormals[second].x = Negate(ViewFaceNormals[first].x); break;
      case 1:
        ViewFaceNormals[first].y = Real6FromInt(1);
        ViewFaceNormals[second].y = Nudge(ToReal6(0x1p-40L), 0);
        break;
      case 2:
        ViewFaceNormals[first].z = ToReal6(0x1.8p126L);
        ViewFaceNormals[second].z = ToReal6(0x1.8p126L);
        break;
      default: break;
    }
  }
}

void RandomDepthInputs(Random& random) {
  LoopIndex = std::uint16_t(random());
  for (int s = 0; s < kFaceCount; ++s) DrawOrder[s] = std::uint8_t(random());
  const int mode = Pick(random, 4);
  for (Vec3& p : ViewVertices) {
    switch (mode == 3 ? 9 : Pick(random, 5)) {
      case 0: p.z = AnyReal6(random, -3, 6); break;
      case 1: p.z = Real6FromInt(Pick(random, 139) - 69); break;
      case 2: p.z = ToReal6(Extended(Pick(random, 277) - 138) / 4); break;
      case 3: p.z = AnyReal6(random, -128, Pick(random, 8) ? 9 : 20); break;
      case 9: p.z = AnyReal6(random, -128, 40); break;  // at times a mean beyond 32 bits: 207
      default: p.z = Real6{}; break;
    }
  }
  // Faces whose mean is next to a half, of either integer rounding.
  for (int f = Pick(random, 4); f < kFaceCount; f += 4) {
    const Face& face = ModelFaces[f];
    const Extended half = Extended(Pick(random, 139) - 69) + Extended(0.5L);
    Real6& z0 = ViewVertices[face.corner[0]].z;
    Real6& z1 = ViewVertices[face.corner[1]].z;
    ViewVertices[face.corner[2]].z = Nudge(ToReal6(3 * half - Widen(z0) - Widen(z1)), Pick(random, 5) - 2);
  }
}

void RandomCornerInputs(Random& random) {
  LoopIndex = std::uint16_t(random());
  for (int i = 0; i < 65536; ++i) LightMap[i] = std::uint8_t(random());
  for (int i = 0; i < kFrameBytes; ++i) ScreenBuffer[i] = std::uint8_t(random());
  std::iota(DrawOrder, DrawOrder + kFaceCount, 0);
  std::shuffle(DrawOrder, DrawOrder + kFaceCount, random);
  for (auto& visible : FaceVisible) visible = std::uint8_t(Pick(random, 3) == 0 ? 0 : Pick(random, 2) ? 1 : Pick(random, 256));
  // Screen coordinates next to halves (of the rounding halves away from
  // zero), and at times past 16 bits, where they wrap.
  const auto screen = [&](int low, int high) {
    const Extended value = Extended(low + Pick(random, high - low)) + 0.5L;
    return Near(random, Pick(random, 10) == 0 ? value + (Pick(random, 2) ? 65536 : -65536) : value);
  };
  // Normal components whose light-map coordinate c * 128 + 128 lies next to a
  // half, beyond -1..1, or tiny.
  const auto normal = [&]() {
    switch (Pick(random, 6)) {
      case 0: return ToReal6(Extended(std::int32_t(random())) / 0x1p30L);
      case 1: return AnyReal6(random, -128, -60);
      default: return Near(random, (Extended(Pick(random, 259) - 1) + 0.5L - 128) / 128);
    }
  };
  const int failing = Pick(random, 3) == 0 ? Pick(random, kVertexCount) : -1;
  for (int v = 0; v < kVertexCount; ++v) {
    ViewVertices[v] = {screen(-4, 324), screen(-4, 204), AnyReal6(random, -3, 6)};
    VertexNormals[v] = {normal(), normal(), normal()};
    if (v != failing) continue;
    // At the edges of the 32-bit range (2^31 - 0.5 rounds away from zero,
    // out of it), and far beyond.
    const Extended edge = Pick(random, 2) ? 0x1p31L - 0.5L : -0x1p31L - 0.5L;
    switch (Pick(random, 5)) {
      case 0: ViewVertices[v].y = ToReal6(0x1p31L); break;    // 207 in the screen rounding
      case 1: ViewVertices[v].x = Near(random, edge); break;  // 207 or, just inside, none
      case 2: VertexNormals[v].x = ToReal6(0x1p100L); break;  // 207 in the light-map rounding
      case 3: VertexNormals[v].x = Near(random, (edge - 128) / 128); break;
      default: VertexNormals[v].y = ToReal6(0x1p125L); break;  // 205 in the Real6 product
    }
  }
}

TriangleInput RandomTriangle(Random& random) {
  TriangleInput t;
  const int size = std::array{12, 60, 200, 400}[Pick(random, 4)];
  const int cx = Pick(random, 360) - 20, cy = Pick(random, 240) - 20;
  for (auto& corner : t.c) {
    corner[0] = std::int16_t(cx + Pick(random, size) - size / 2);
    corner[1] = std::int16_t(cy + Pick(random, size) - size / 2);
    corner[2] = std::int16_t(Pick(random, 300) - 20);
    corner[3] = std::int16_t(Pick(random, 300) - 20);
  }
  if (Pick(random, 5) == 0) t.c[1][1] = t.c[0][1];  // a horizontal edge
  if (Pick(random, 9) == 0) t.c[2][1] = t.c[1][1] = t.c[0][1];
  t.colourBase = std::uint8_t(random());
  return t;
}
