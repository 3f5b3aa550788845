// Face normals (once, from the projected vertices) and vertex normals (every
// frame, the mean of the turned normals of the faces around each vertex).
#pragma once

void ComputeFaceNormals();
void ComputeVertexNormals();
