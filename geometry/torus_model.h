// The torus: 96 vertices, 192 triangles, and which faces meet at each vertex.
#pragma once

// Rebuilds every row of VertexFaces from ModelFaces: the count of faces that
// use the vertex, then their ids in ascending order.
void BuildVertexFaces();
