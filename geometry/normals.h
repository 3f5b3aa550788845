// Face normals (once, from the projected vertices) and vertex normals (every
// frame, the mean of the turned normals of the faces around each vertex).
#pragma once

#include "scene/scene_state.h"

void ComputeFaceNormals();

// VertexNormals[v], the mean of the ViewFaceNormals of the faces of vertex v.
void ComputeVertexNormal(int v);
void ComputeVertexNormals();
