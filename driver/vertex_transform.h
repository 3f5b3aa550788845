// The frame's rotation, shared by the vertices and the face normals, and the
// perspective projection of the vertices.
#pragma once

#include "scene/scene_state.h"

// The projection scale, a 32-bit float in the original; the value is exact.
constexpr float kProjectionScale = 256.0f;

// Turns the point p by AngleY (x-z plane), then AngleZ (x-y), then AngleX
// (y-z), leaving the six working values in Rotation; the turned point is
// (x2, y3, z3).
void RotatePoint(const Vec3& p);

// ViewVertices[v]: ModelVertices[v] turned and projected to the screen.
void TransformVertex(int v);

// ViewVertices for every vertex, LoopIndex counting them.
void TransformVertices();
