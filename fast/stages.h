// The fast twins of the demo's stages, and the choice of the stages a run
// uses. Each twin has its plain stage's inputs and outputs (see
// scene/stages.h); which of them apply is decided when the program is built.
#pragma once

#include <cstdint>
#include <string>

void FastTransformVertices();
void FastTurnFaceNormals();
void FastComputeVertexNormals();
void FastSortFaces();
void FastComputeDepthKeys();  // the keys alone, as ComputeDepthKeys leaves them
void FastDrawFaces();
void FastDrawTriangle(std::int16_t x0, std::int16_t y0, std::int16_t u0, std::int16_t v0, std::int16_t x1,
                      std::int16_t y1, std::int16_t u1, std::int16_t v1, std::int16_t x2, std::int16_t y2,
                      std::int16_t u2, std::int16_t v2, std::uint8_t colourBase);

// The stages with a fast twin, in the order of a frame, and whether each
// twin applies to this build: those working in doubles need doubles that
// round to double (FLT_EVAL_METHOD 0) and the little-endian byte order their
// Real6 packing assumes; the triangle's is portable.
struct FastStage {
  const char* name;
  bool applies;
};
extern const FastStage kFastStages[6];

// Fills the stage table: the plain stages, then, unless `plain`, every fast
// twin that applies. The launcher calls it before the demo starts.
void ChooseStages(bool plain);

// Which stages a run with that choice uses, one line per stage, such as
// "vertex transform: fast".
std::string StageReport(bool plain);
