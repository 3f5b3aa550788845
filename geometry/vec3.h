// Vector operations on Vec3. Each result component is computed in extended
// precision from exact copies of the operands and rounded once, when stored.
// Operands are taken by value, so the result may alias an operand.
#pragma once

#include "scene/scene_state.h"

void VecSub(Vec3& result, Vec3 a, Vec3 b);
void VecCross(Vec3& result, Vec3 a, Vec3 b);
// Divides each component by the length, itself rounded to a Real6 first.
// A zero vector divides 0 by 0: run-time error 207, as the run-time reports.
void VecNormalize(Vec3& result, Vec3 v);
