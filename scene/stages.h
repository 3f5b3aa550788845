// The stages of a frame that have a fast twin, called through one table: it
// holds the demo as written (driver/stages.cpp) until fast/stages.cpp puts in
// the twins that apply to the build. Each twin reads and writes the same
// tables as its plain stage, leaves the same LoopIndex and fails with the
// same run-time error at the same point, so that any one can stand alone.
#pragma once

#include <cstdint>

struct DemoStages {
  void (*transformVertices)();     // ViewVertices
  void (*turnFaceNormals)();       // ViewFaceNormals and FaceVisible
  void (*computeVertexNormals)();  // VertexNormals
  void (*sortFaces)();             // DepthKey and DrawOrder
  void (*drawFaces)();             // the draw loop: DrawFace for slots 191 down to 0
  void (*drawTriangle)(std::int16_t x0, std::int16_t y0, std::int16_t u0, std::int16_t v0, std::int16_t x1,
                       std::int16_t y1, std::int16_t u1, std::int16_t v1, std::int16_t x2, std::int16_t y2,
                       std::int16_t u2, std::int16_t v2, std::uint8_t colourBase);
};
extern DemoStages Stages;
