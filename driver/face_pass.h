// The second half of a frame: turn the face normals, judge visibility, update
// normals and depth order, and draw the slots from farthest to nearest.
#pragma once

void FacePass();

// Its stages, in the order FacePass runs them (between the first two comes the
// one-time face normals, then the vertex normals and the sort).
void TurnFaceNormal(int f);  // ViewFaceNormals[f] and FaceVisible[f]
void TurnFaceNormals();      // every face, LoopIndex counting them
void DrawFaces();            // slots 191 down to 0
