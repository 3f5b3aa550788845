// The frame's rotation, shared by the vertices and the face normals, and the
// perspective projection of the vertices.
#pragma once

#include "driver/scene_state.h"

// The six working values of a rotation, each stored as a Real6.
struct RotationWork {
  Real6 x1, z1, x2, y2, y3, z3;
};
extern RotationWork Rotation;

// Turns p by AngleY (x-z plane), then AngleZ (x-y), then AngleX (y-z),
// leaving the result in Rotation.x2, Rotation.y3, Rotation.z3.
void RotatePoint(const Vec3& p);

// ViewVertices[v] for v = 0..95: the rotated vertex projected to the screen.
void TransformVertices();
