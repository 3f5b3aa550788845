// The second half of a frame: turn the face normals, judge visibility, update
// normals and depth order, and draw the slots from farthest to nearest.
#pragma once

void FacePass();
