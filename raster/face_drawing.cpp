#include "raster/face_drawing.h"

#include "driver/scene_state.h"
#include "raster/triangle.h"

namespace {

constexpr Real6 k128 = Real6FromInt(128);

// A normal component in -1..1 becomes a light-map coordinate in 0..256: the
// product and the sum are each rounded as Real6 values, then the result is
// rounded half away from zero.
inline std::int16_t MapCoordinate(Real6 component) {
  return std::int16_t(RoundReal6(Real6Add(Real6Mul(component, k128), k128)));
}

}  // namespace

void DrawFace() {
  const int face = DrawOrder[LoopIndex];
  if (FaceVisible[face] == 0) return;
  // Faces alternate by number between the palette's two ramps (63, not 64).
  const std::uint8_t colourBase = (face & 1) ? 0 : 63;
  std::int16_t corner[3][4];
  for (int c = 0; c < 3; ++c) {
    const int i = ModelFaces[face].corner[c];
    corner[c][0] = std::int16_t(RoundReal6(ViewVertices[i].x));
    corner[c][1] = std::int16_t(RoundReal6(ViewVertices[i].y));
    corner[c][2] = MapCoordinate(VertexNormals[i].y);  // the normal's y picks the column
    corner[c][3] = MapCoordinate(VertexNormals[i].x);  // and its x the row
  }
  DrawTriangle(corner[0][0], corner[0][1], corner[0][2], corner[0][3], corner[1][0], corner[1][1], corner[1][2],
               corner[1][3], corner[2][0], corner[2][1], corner[2][2], corner[2][3], colourBase);
}
