// Layout contract of the 8x8 font table.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/font_8x8.h"

namespace {

// A glyph takes eight consecutive bytes, one for each row, so the code for 'A', 65, starts at byte
// 520. Codes 0 to 255 are valid.
const std::uint8_t* Glyph(int code) { return kFont8x8 + 8 * code; }

bool IsBlank(int code) {
  for (int row = 0; row < 8; ++row) {
    if (Glyph(code)[row] != 0) return false;
  }
  return true;
}

TEST(Font8x8, BlankOutsidePrintableAscii) {
  EXPECT_TRUE(IsBlank(' '));
  for (int code = 0; code < 256; ++code) {
    if (code >= 33 && code <= 126) continue;
    EXPECT_TRUE(IsBlank(code)) << "code " << code;
  }
}

TEST(Font8x8, PrintableGlyphsLitAndDistinct) {
  for (int code = 33; code <= 126; ++code) {
    EXPECT_FALSE(IsBlank(code)) << "code " << code << " '"
                                << static_cast<char>(code) << "'";
    // Comparing only with lower codes tests each pair once and never a glyph with itself, which
    // would always be identical.
    for (int other = 33; other < code; ++other) {
      EXPECT_NE(std::memcmp(Glyph(code), Glyph(other), 8), 0)
          << "'" << static_cast<char>(other) << "' and '"
          << static_cast<char>(code) << "' are identical";
    }
  }
}

}  // namespace
