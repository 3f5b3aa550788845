#include "raster/face_drawing.h"

#include "scene/scene_state.h"
#include "scene/stages.h"

void DrawFace() {
  const int face = DrawOrder[LoopIndex];
  if (FaceVisible[face] == 0) return;
  // Each corner's screen x and y, and its light-map u (from the normal's y,
  // the column) and v (from its x, the row).
  std::int16_t x[3], y[3], u[3], v[3];
  for (int k = 0; k < 3; ++k) {
    const int i = ModelFaces[face].corner[k];
    x[k] = ScreenCoordinate(ViewVertices[i].x);
    y[k] = ScreenCoordinate(ViewVertices[i].y);
    u[k] = MapCoordinate(VertexNormals[i].y);
    v[k] = MapCoordinate(VertexNormals[i].x);
  }
  Stages.drawTriangle(x[0], y[0], u[0], v[0], x[1], y[1], u[1], v[1], x[2], y[2], u[2], v[2], ColourBase(face));
}
