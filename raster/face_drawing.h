// Draws the face in draw slot LoopIndex as one light-mapped triangle.
#pragma once

void DrawFace();
