#include "raster/face_drawing.h"

#include <cstring>

#include "driver/scene_state.h"
#include "raster/triangle.h"

namespace {

inline std::int16_t ScreenCoordinate(Real6 r) { return std::int16_t(RoundReal6(r)); }

// One vertex's rounded screen x, y and light-map u (from the normal's y, the
// column) and v (from its x, the row).
using RoundedCorner = TriangleCorner;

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

// Faces alternate by number between the palette's two ramps (63, not 64).
inline std::uint8_t ColourBase(int face) { return (face & 1) ? 0 : 63; }

RoundedCorner rounded[kVertexCount];
std::uint8_t roundWhenDrawn[kVertexCount];  // then rounded by the first face drawn at it

}  // namespace

// A vertex is a corner of about three visible faces, and about half the
// vertices are on visible faces: rounding all of them in one pass costs less
// than asking at each corner whether its vertex was already rounded.
void RoundFaceCorners() {
  for (int i = 0; i < kVertexCount; ++i) {
    roundWhenDrawn[i] = MayFail(i);
    if (!roundWhenDrawn[i]) [[likely]] rounded[i] = RoundCorner(i);
  }
}

void DrawFace() {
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
  DrawTriangle({rounded[f.corner[0]], rounded[f.corner[1]], rounded[f.corner[2]]}, ColourBase(face));
}

// The triangles are gathered first, each corner copied beside the others:
// their drawing, whose loops' exits the predictor misses, then finds the next
// triangle at hand rather than at the end of a chain of dependent loads. The
// gathering stops at the first face with a corner left to be rounded when
// drawn; from there DrawFace draws the rest, so that a rounding that fails
// does so after the faces before it are drawn, with LoopIndex on its slot.
void DrawVisibleSlots(const std::uint8_t* slots, int count) {
  struct Triangle {
    TriangleCorner corners[3];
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
  for (int k = 0; k < gathered; ++k) DrawTriangle(triangles[k].corners, triangles[k].colourBase);
  for (int k = gathered; k < count; ++k) {
    LoopIndex = slots[k];
    DrawFace();
  }
}
