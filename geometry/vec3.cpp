/*
 * Supplies the steps ComputeFaceNormals chains for each face: two edges from corner 0, their cross
 * product, then that scaled to unit length.
 */
#include "geometry/vec3.h"

void VecSub(Vec3& result, Vec3 a, Vec3 b) {
  result.x = ToReal6(Widen(a.x) - Widen(b.x));
  result.y = ToReal6(Widen(a.y) - Widen(b.y));
  result.z = ToReal6(Widen(a.z) - Widen(b.z));
}

// Operand order sets the sign: (1, 0, 0) with (0, 1, 0) gives z = 1, swapped gives -1.
void VecCross(Vec3& result, Vec3 a, Vec3 b) {
  // Both products stay in extended precision; only the difference is stored.
  result.x = ToReal6(Widen(a.y) * Widen(b.z) - Widen(a.z) * Widen(b.y));
  result.y = ToReal6(Widen(a.z) * Widen(b.x) - Widen(a.x) * Widen(b.z));
  result.z = ToReal6(Widen(a.x) * Widen(b.y) - Widen(a.y) * Widen(b.x));
}

void VecNormalize(Vec3& result, Vec3 v) {
  const Extended x = Widen(v.x), y = Widen(v.y), z = Widen(v.z);
  // Regrouping this sum could change its last bits; (3, 4, 0) gives 5, then 0.6, 0.8, 0.
  const Extended length = Widen(ToReal6(SqrtExt((x * x + y * y) + z * z)));
  result.x = ToReal6(x / length);
  result.y = ToReal6(y / length);
  result.z = ToReal6(z / length);
}
