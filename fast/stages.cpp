/*
 * Fills the shared table Stages for a run and describes the same choice as text, both resting on
 * one build-time flag.
 */
#include "fast/stages.h"

#include <bit>
#include <cfloat>

#include "driver/stages.h"

namespace {

constexpr bool kDoublesApply = FLT_EVAL_METHOD == 0 && std::endian::native == std::endian::little;

}  // namespace

// ChooseStages does not read this table: change both together, or StageReport misreports the run.
const FastStage kFastStages[6] = {
    {"vertex transform", kDoublesApply}, {"face-normal turn", kDoublesApply}, {"vertex normals", kDoublesApply},
    {"depth order", kDoublesApply},      {"corners' rounding", kDoublesApply}, {"triangle", true},
};

void ChooseStages(bool plain) {
  // Goes first, so entries not overwritten below stay plain.
  UsePlainStages();
  if (plain) return;
  if constexpr (kDoublesApply) {
    Stages.transformVertices = FastTransformVertices;
    Stages.turnFaceNormals = FastTurnFaceNormals;
    Stages.computeVertexNormals = FastComputeVertexNormals;
    Stages.sortFaces = FastSortFaces;
    Stages.drawFaces = FastDrawFaces;
  }
  Stages.drawTriangle = FastDrawTriangle;
}

std::string StageReport(bool plain) {
  std::string report;
  for (const FastStage& stage : kFastStages) {
    report += stage.name;
    // With kDoublesApply and plain both false, only the triangle reports fast.
    report += !plain && stage.applies ? ": fast\n" : ": plain\n";
  }
  return report;
}
