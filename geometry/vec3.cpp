#include "geometry/vec3.h"

void VecSub(Vec3& result, Vec3 a, Vec3 b) {
  result.x = R(Widen(a.x) - Widen(b.x));
  result.y = R(Widen(a.y) - Widen(b.y));
  result.z = R(Widen(a.z) - Widen(b.z));
}

void VecCross(Vec3& result, Vec3 a, Vec3 b) {
  // Both products stay in extended precision; only the difference is stored.
  result.x = R(Widen(a.y) * Widen(b.z) - Widen(a.z) * Widen(b.y));
  result.y = R(Widen(a.z) * Widen(b.x) - Widen(a.x) * Widen(b.z));
  result.z = R(Widen(a.x) * Widen(b.y) - Widen(a.y) * Widen(b.x));
}

void VecNormalize(Vec3& result, Vec3 v) {
  const Extended x = Widen(v.x), y = Widen(v.y), z = Widen(v.z);
  const Extended length = Widen(R(SqrtExt((x * x + y * y) + z * z)));
  result.x = R(x / length);
  result.y = R(y / length);
  result.z = R(z / length);
}
