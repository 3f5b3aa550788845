// The checker's view of the demo's memory: every table a stage may read or
// write, saved, restored and compared, and a stage run that catches its
// run-time error in the process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scene/scene_state.h"

// Every table of the demo's memory, the contents of the frame block and the
// light map included.
struct Memory {
  Vec3 modelVertices[kVertexCount];
  Real6 cosTable[kAngleCount], sinTable[kAngleCount];
  std::uint16_t frameCount, angleX, angleY, angleZ, loopIndex;
  std::int32_t centerX, centerY, eyeZ;
  RotationWork rotation;
  Vec3 viewVertices[kVertexCount], viewFaceNormals[kFaceCount], vertexNormals[kVertexCount], faceNormals[kFaceCount];
  std::uint8_t faceVisible[kFaceCount], drawOrder[kFaceCount];
  std::int16_t depthKey[kFaceCount];
  std::uint8_t vertexFaces[kVertexCount][kVertexFacesRow];
  std::uint8_t screen[kFrameBytes], lightMap[65536];
};

void Save(Memory& m);
void Restore(const Memory& m);

// The first table in which two memories differ, with the entry, or empty.
std::string FirstDifference(const Memory& plain, const Memory& fast);

// What a stage did: the run-time error it ended with (0 for none).
struct Outcome {
  int error = 0;
};

// Runs `stage`, catching a run-time error where the program would end.
// Call CatchRuntimeErrors once first.
Outcome RunCaught(void (*stage)());
void CatchRuntimeErrors();

// Puts the fast stages' caches out of use, so that a fast stage reading one
// takes the tables themselves.
void PoisonCaches();
// The caches as the fast stages before the given one would leave them for
// the tables in place.
void HandOverCaches();
