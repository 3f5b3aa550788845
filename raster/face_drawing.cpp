#include "raster/face_drawing.h"

#include "driver/scene_state.h"
#include "raster/triangle.h"

namespace {

inline std::int16_t ScreenCoordinate(Real6 r) { return std::int16_t(RoundReal6(r)); }

// A vertex is a corner of about three visible faces, so each vertex's two
// rounded values of one kind are kept with the Real6 bits they came from and
// reused while those bits stay the same. A key carries bit 48, which no
// Real6's 48 bits reach, so an entry not yet filled matches nothing.
constexpr std::uint64_t kFilled = std::uint64_t(1) << 48;

struct RoundedPair {
  std::uint64_t keyA = 0, keyB = 0;
  std::int16_t a = 0, b = 0;
};

template <std::int16_t (*Round)(Real6)>
inline const RoundedPair& Lookup(RoundedPair& entry, Real6 a, Real6 b) {
  const std::uint64_t keyA = Real6Bits(a) | kFilled, keyB = Real6Bits(b) | kFilled;
  if (entry.keyA != keyA || entry.keyB != keyB) {
    entry.keyA = keyA;
    entry.keyB = keyB;
    entry.a = Round(a);
    entry.b = Round(b);
  }
  return entry;
}

RoundedPair screenOf[kVertexCount];  // x, y of ViewVertices
RoundedPair lightOf[kVertexCount];   // u from the normal's y (the column), v from its x (the row)

}  // namespace

void DrawFace() {
  const int face = DrawOrder[LoopIndex];
  if (FaceVisible[face] == 0) return;
  // Faces alternate by number between the palette's two ramps (63, not 64).
  const std::uint8_t colourBase = (face & 1) ? 0 : 63;
  std::int16_t corner[3][4];
  for (int c = 0; c < 3; ++c) {
    const int i = ModelFaces[face].corner[c];
    const RoundedPair& screen = Lookup<ScreenCoordinate>(screenOf[i], ViewVertices[i].x, ViewVertices[i].y);
    const RoundedPair& light = Lookup<MapCoordinateThroughDouble>(lightOf[i], VertexNormals[i].y, VertexNormals[i].x);
    corner[c][0] = screen.a;
    corner[c][1] = screen.b;
    corner[c][2] = light.a;
    corner[c][3] = light.b;
  }
  DrawTriangle(corner[0][0], corner[0][1], corner[0][2], corner[0][3], corner[1][0], corner[1][1], corner[1][2],
               corner[1][3], corner[2][0], corner[2][1], corner[2][2], corner[2][3], colourBase);
}
