// The demo's shared state: every table and scalar, one global instance each.
// All routines reach them by name; none is passed as an argument.
#pragma once

#include <cstdint>

#include "platform/real6.h"

struct Vec3 {
  Real6 x, y, z;
};

// One triangle: three vertex indices; the corner order is the winding.
struct Face {
  std::int16_t corner[3];
};

constexpr int kVertexCount = 96;
constexpr int kFaceCount = 192;
constexpr int kAngleCount = 361;
constexpr int kVertexFacesRow = 8;
constexpr std::uint16_t kFrameBytes = 64000;
constexpr std::uint16_t kLightMapRequest = 65534;  // the heap rounds it to 65536

// Constant tables.
extern Vec3 ModelVertices[kVertexCount];  // scaled by 1/4 in place at start-up
extern const Face ModelFaces[kFaceCount];
extern const std::uint8_t BitMask[8];

// The two heap blocks, and the raster code's own copies of their addresses.
extern std::uint8_t* ScreenBuffer;
extern std::uint8_t* LightMap;
extern std::uint8_t* ScreenSeg;
extern std::uint8_t* MapSeg;

// Angle tables, whole degrees 0 to 360.
extern Real6 CosTable[kAngleCount];
extern Real6 SinTable[kAngleCount];

// Scalars of the driver.
extern std::uint16_t FrameCount;
extern std::uint16_t AngleX, AngleY, AngleZ;
extern std::int32_t CenterX, CenterY, EyeZ;
// The one loop counter the driver, SortFaces and DrawFace share. Every loop
// over it tests for its last value before stepping
// (`if (LoopIndex == last) break;`), as a counted loop does, so it ends on
// that value, never one past: 191 after SortFaces, 0 after the draw loop.
// The state after each loop depends on it.
extern std::uint16_t LoopIndex;

// The six working values of a rotation, each stored as a Real6: the vertex
// loop and the face loop both use them, and nothing else reads them.
struct RotationWork {
  Real6 x1, z1, x2, y2, y3, z3;
};
extern RotationWork Rotation;

// Per-frame geometry.
extern Vec3 ViewVertices[kVertexCount];
extern Vec3 ViewFaceNormals[kFaceCount];
extern std::uint8_t FaceVisible[kFaceCount];
extern Vec3 VertexNormals[kVertexCount];
extern std::int16_t DepthKey[kFaceCount];
extern std::uint8_t DrawOrder[kFaceCount];

// Computed once.
extern Vec3 FaceNormals[kFaceCount];
extern std::uint8_t VertexFaces[kVertexCount][kVertexFacesRow];
extern const std::uint8_t* FontPtr;
