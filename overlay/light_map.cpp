/*
 * Fills the 256 by 256 light map from one sine term per row and one cosine term per column.
 */
#include "overlay/light_map.h"

#include "scene/scene_state.h"

void BuildLightMap() {
  std::int16_t rowTerm[256], columnTerm[256];
  for (int r = 0; r < 256; ++r) rowTerm[r] = std::int16_t(RoundExt(SinExt(Extended(r + 100) / 50) * 25) + 25);
  for (int c = 0; c < 256; ++c) columnTerm[c] = std::int16_t(RoundExt(CosExt(Extended(c + 25) / 50) * 25) + 25);
  for (int r = 0; r < 256; ++r) {
    // At r = 0, c = 0 the terms are 48 and 47: 62 - 95 = -33, stored as 223.
    for (int c = 0; c < 256; ++c) {
      // Negative differences keep their low 8 bits (-1 is 255): deliberately not clamped.
      LightMap[r * 256 + c] = std::uint8_t(std::int16_t(62 - rowTerm[r] - columnTerm[c]));
    }
  }
}
