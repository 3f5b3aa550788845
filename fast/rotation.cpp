/*
 * Unpacks the angles' table entries before a pass and packs one lane into Rotation after it.
 */
#include "fast/rotation.h"

FrameTurn CurrentTurn() {
  return {Real6ToDouble(CosTable[AngleX]), Real6ToDouble(SinTable[AngleX]), Real6ToDouble(CosTable[AngleY]),
          Real6ToDouble(SinTable[AngleY]), Real6ToDouble(CosTable[AngleZ]), Real6ToDouble(SinTable[AngleZ])};
}

void KeepRotation(const TurnedPoints& w, int i) {
  // Here y3 comes before z3, the reverse of TurnedPoints.
  Rotation = {Real6FromDouble(w.x1[i]), Real6FromDouble(w.z1[i]), Real6FromDouble(w.x2[i]),
              Real6FromDouble(w.y2[i]), Real6FromDouble(w.y3[i]), Real6FromDouble(w.z3[i])};
}
