/*
 * Gives the scene's shared tables and scalars their single storage; the pointers start null and
 * the integers zero.
 */
#include "scene/scene_state.h"

// ModelVertices and ModelFaces are defined with the torus model.
const std::uint8_t BitMask[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

std::uint8_t* ScreenBuffer;
std::uint8_t* LightMap;
// DrawSpan writes through ScreenSeg and reads MapSeg without a null test, so both must be set
// before drawing.
std::uint8_t* ScreenSeg;
std::uint8_t* MapSeg;

Real6 CosTable[kAngleCount];
Real6 SinTable[kAngleCount];

std::uint16_t FrameCount;
std::uint16_t AngleX, AngleY, AngleZ;
std::int32_t CenterX, CenterY, EyeZ;
std::uint16_t LoopIndex;

RotationWork Rotation;

Vec3 ViewVertices[kVertexCount];
Vec3 ViewFaceNormals[kFaceCount];
std::uint8_t FaceVisible[kFaceCount];
Vec3 VertexNormals[kVertexCount];
std::int16_t DepthKey[kFaceCount];
// A byte holds any face number, since the highest is 191.
std::uint8_t DrawOrder[kFaceCount];

Vec3 FaceNormals[kFaceCount];
std::uint8_t VertexFaces[kVertexCount][kVertexFacesRow];
const std::uint8_t* FontPtr;
