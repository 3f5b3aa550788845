// The corners' rounding, every vertex at once from the doubles the fast
// transform and vertex normals leave, and the draw loop over the slots.
#include <cstring>

#include "fast/caches.h"
#include "fast/face_corners.h"
#include "fast/lanes.h"
#include "fast/stages.h"
#include "fast/triangle.h"
#include "raster/face_drawing.h"
#include "scene/scene_state.h"
#include "scene/stages.h"

namespace {

// One vertex's rounded screen x, y and light-map u (from the normal's y, the
// column) and v (from its x, the row), in that order in memory.
using RoundedCorner = FastCorner;

// The plain rounding of a vertex, in the order a corner's values are needed.
inline RoundedCorner RoundCorner(int i) {
  return {ScreenCoordinate(ViewVertices[i].x), ScreenCoordinate(ViewVertices[i].y),
          MapCoordinateThroughDouble(VertexNormals[i].y), MapCoordinateThroughDouble(VertexNormals[i].x)};
}

// Whether rounding the vertex can end in a run-time error: a screen
// coordinate of 2^30 or more, or a normal component of 2^20 or more. Such a
// vertex is rounded only when a face drawn needs it, as the error must come
// from that face's drawing and from no face that is not drawn.
inline bool MayFail(int i) {
  using namespace real6_detail;
  // As integers, or'ed without a branch.
  const auto big = [](Real6 r, int limit) { return int(Exponent(Real6Bits(r)) >= 129 + limit); };
  return (big(ViewVertices[i].x, 30) | big(ViewVertices[i].y, 30) | big(VertexNormals[i].x, 20) |
          big(VertexNormals[i].y, 20)) != 0;
}

RoundedCorner rounded[kVertexCount];
std::uint8_t roundWhenDrawn[kVertexCount];  // then rounded by the first face drawn at it

using Ints2 = std::int32_t __attribute__((vector_size(8)));

// ScreenCoordinate of two values below 2^30 in magnitude: each plus a half
// of its own sign is exact (its 40 significant bits and the half's lie
// within 53), and truncated towards zero that rounds halves away from it.
[[gnu::always_inline]] inline Ints2 ScreenCoordinates(Doubles2 value) {
  const Bits2 half = (AsBits(value) & (std::uint64_t(1) << 63)) | AsBits(Doubles2{0.5, 0.5});
  return __builtin_convertvector(value + AsDoubles(half), Ints2);
}

// MapCoordinateThroughDouble's steps for two components below 2^20 in
// magnitude; a lane they leave open is cleared in `decided`.
[[gnu::always_inline]] inline Ints2 MapCoordinates(Doubles2 component, Bits2& decided) {
  const Doubles2 sum = component * 128 + 128;
  const Doubles2 raised = sum + 0.5;
  const Ints2 whole = __builtin_convertvector(raised, Ints2);
  const Doubles2 fraction = raised - __builtin_convertvector(whole, Doubles2);
  decided &= Mask(sum >= 0) & Mask(sum <= 256) & Mask(fraction > 0x1p-20) & Mask(fraction < 1 - 0x1p-20);
  return whole;
}

// The lanes' 16-bit values of first and second, first in the low half:
// the two corners' x and y, or u and v, as they lie in memory.
[[gnu::always_inline]] inline Bits2 Words(Ints2 first, Ints2 second) {
  // (Little-endian: x, then y, lowest first.)
  const Bits2 pairs = __builtin_bit_cast(Bits2, __builtin_shufflevector(first, second, 0, 2, 1, 3));
  return (pairs & 0xffff) | ((pairs >> 16) & 0xffff0000);
}

// RoundFaceCorners from CornerDoubles, two vertices at a time; a vertex
// whose map coordinates the doubles leave open takes the plain rounding.
void RoundFromDoubles() {
  for (int i = 0; i < kVertexCount; i += 2) {
    Doubles2 x, y, normal0, normal1;
    std::memcpy(&x, &CornerDoubles.screenX[i], 16);
    std::memcpy(&y, &CornerDoubles.screenY[i], 16);
    std::memcpy(&normal0, CornerDoubles.normal[i], 16);
    std::memcpy(&normal1, CornerDoubles.normal[i + 1], 16);
    Doubles2 normalX = __builtin_shufflevector(normal0, normal1, 0, 2),
             normalY = __builtin_shufflevector(normal0, normal1, 1, 3);
    // MayFail's tests. The lanes of such a vertex are then made zero, so
    // that every conversion to 32 bits below is of a value within them.
    const Bits2 fails = Mask(Magnitudes(x) >= 0x1p30) | Mask(Magnitudes(y) >= 0x1p30) |
                        Mask(Magnitudes(normalX) >= 0x1p20) | Mask(Magnitudes(normalY) >= 0x1p20);
    const auto kept = [fails](Doubles2 value) { return AsDoubles(AsBits(value) & ~fails); };
    x = kept(x);
    y = kept(y);
    normalX = kept(normalX);
    normalY = kept(normalY);
    Bits2 decided = ~Bits2{};
    // u from the normal's y, v from its x.
    const Ints2 u = MapCoordinates(normalY, decided), v = MapCoordinates(normalX, decided);
    const Bits2 corners = Words(ScreenCoordinates(x), ScreenCoordinates(y)) | Words(u, v) << 32;
    std::memcpy(&rounded[i], &corners, 16);
    roundWhenDrawn[i] = fails[0] != 0;
    roundWhenDrawn[i + 1] = fails[1] != 0;
    const Bits2 open = ~decided & ~fails;
    if ((open[0] | open[1]) != 0) [[unlikely]] {
      for (int k = 0; k < 2; ++k) {
        if (open[k]) rounded[i + k] = RoundCorner(i + k);
      }
    }
  }
}

// A vertex is a corner of about three visible faces, and about half the
// vertices are on visible faces: rounding all of them in one pass costs less
// than asking at each corner whether its vertex was already rounded.
void RoundFaceCorners() {
  if (std::memcmp(CornerDoubles.screenFrom, ViewVertices, sizeof ViewVertices) == 0 &&
      std::memcmp(CornerDoubles.normalFrom, VertexNormals, sizeof VertexNormals) == 0) [[likely]] {
    RoundFromDoubles();
    return;
  }
  for (int i = 0; i < kVertexCount; ++i) {
    roundWhenDrawn[i] = MayFail(i);
    if (!roundWhenDrawn[i]) [[likely]] rounded[i] = RoundCorner(i);
  }
}

// The triangle of three rounded corners.
void DrawCorners(const RoundedCorner& a, const RoundedCorner& b, const RoundedCorner& c, std::uint8_t colourBase) {
  Stages.drawTriangle(a.x, a.y, a.u, a.v, b.x, b.y, b.u, b.v, c.x, c.y, c.u, c.v, colourBase);
}

// DrawFace from the rounded corners.
void DrawRoundedFace() {
  const int face = DrawOrder[LoopIndex];
  if (FaceVisible[face] == 0) return;
  const Face& f = ModelFaces[face];
  if (roundWhenDrawn[f.corner[0]] | roundWhenDrawn[f.corner[1]] | roundWhenDrawn[f.corner[2]]) [[unlikely]] {
    for (int k = 0; k < 3; ++k) {
      const int i = f.corner[k];
      if (roundWhenDrawn[i]) rounded[i] = RoundCorner(i);
      roundWhenDrawn[i] = 0;
    }
  }
  DrawCorners(rounded[f.corner[0]], rounded[f.corner[1]], rounded[f.corner[2]], ColourBase(face));
}

// The triangles are gathered first, each corner copied beside the others:
// their drawing, whose loops' exits the predictor misses, then finds the next
// triangle at hand rather than at the end of a chain of dependent loads. The
// gathering stops at the first face with a corner left to be rounded when
// drawn; from there DrawFace draws the rest, so that a rounding that fails
// does so after the faces before it are drawn, with LoopIndex on its slot.
void DrawVisibleSlots(const std::uint8_t* slots, int count) {
  struct Triangle {
    RoundedCorner corners[3];
    std::uint8_t colourBase;
  };
  Triangle triangles[kFaceCount];
  int gathered = 0;
  for (; gathered < count; ++gathered) {
    const int face = DrawOrder[slots[gathered]];
    const Face& f = ModelFaces[face];
    if (roundWhenDrawn[f.corner[0]] | roundWhenDrawn[f.corner[1]] | roundWhenDrawn[f.corner[2]]) [[unlikely]] break;
    Triangle& t = triangles[gathered];
    for (int k = 0; k < 3; ++k) std::memcpy(&t.corners[k], &rounded[f.corner[k]], sizeof t.corners[k]);
    t.colourBase = ColourBase(face);
  }
  // With the fast triangle in the table, straight from the corners in memory.
  if (Stages.drawTriangle == FastDrawTriangle) {
    for (int k = 0; k < gathered; ++k) FastDrawCorners(triangles[k].corners, triangles[k].colourBase);
  } else {
    for (int k = 0; k < gathered; ++k) {
      const Triangle& t = triangles[k];
      DrawCorners(t.corners[0], t.corners[1], t.corners[2], t.colourBase);
    }
  }
  for (int k = gathered; k < count; ++k) {
    LoopIndex = slots[k];
    DrawRoundedFace();
  }
}

}  // namespace

void FastDrawFaces() {
  RoundFaceCorners();
  // The visible slots gathered first, farthest first, without a branch per
  // slot: which slots are visible follows no pattern in depth order.
  std::uint8_t drawn[kFaceCount];
  int count = 0;
  for (int slot = kFaceCount - 1; slot >= 0; --slot) {
    drawn[count] = std::uint8_t(slot);
    count += FaceVisible[DrawOrder[slot]] != 0;
  }
  // Farthest slot first: nearer faces paint over farther ones. LoopIndex ends
  // on 0 as the plain loop over every slot does.
  DrawVisibleSlots(drawn, count);
  LoopIndex = 0;
}
