// The values the fast stages hand to one another beside the demo's tables:
// each holds a copy of the tables it was taken from, and the stage that reads
// it checks that copy against the tables first, taking the tables themselves
// where they differ (a plain stage ran in between, or a test changed them).
#pragma once

#include "scene/scene_state.h"

// The turned normals as the doubles they exactly are, with the
// ViewFaceNormals they were taken from: left by the fast face-normal turn,
// read by the fast vertex normals.
struct TurnedNormalValues {
  alignas(16) double x[kFaceCount], y[kFaceCount], z[kFaceCount];
  Vec3 from[kFaceCount];
};
extern TurnedNormalValues TurnedValues;

// The screen x and y of the vertices and the x and y of their normals as the
// doubles they exactly are, with the ViewVertices and VertexNormals they were
// taken from: left by the fast transform and the fast vertex normals, read
// by the fast corners' rounding.
struct CornerValues {
  alignas(16) double screenX[kVertexCount], screenY[kVertexCount];
  alignas(16) double normal[kVertexCount][2];  // x, y
  Vec3 screenFrom[kVertexCount], normalFrom[kVertexCount];
};
extern CornerValues CornerDoubles;
