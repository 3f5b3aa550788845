// Face normals (once, from the projected vertices) and vertex normals (every
// frame, the mean of the turned normals of the faces around each vertex).
#pragma once

#include "driver/scene_state.h"

void ComputeFaceNormals();
void ComputeVertexNormals();

// The turned normals as the doubles they exactly are, with the
// ViewFaceNormals they were taken from. TurnFaceNormals leaves them beside
// ViewFaceNormals; ComputeVertexNormals takes them while ViewFaceNormals still
// equals that copy, and unpacks ViewFaceNormals itself otherwise.
struct TurnedNormalValues {
  alignas(16) double x[kFaceCount], y[kFaceCount], z[kFaceCount];
  Vec3 from[kFaceCount];
};
extern TurnedNormalValues TurnedValues;
