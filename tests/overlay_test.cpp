/*
 * Checks the light map and the text overlay by pointing the program's global buffer pointers at
 * vectors owned by the fixtures, then reading the bytes drawn there. Each SetUp runs the DemoTest
 * one first and redirects the pointers afterwards. The light map is built once per test during
 * SetUp, while the overlay tests choose a font and draw for themselves.
 */
#include <gtest/gtest.h>

#include <vector>

#include "overlay/light_map.h"
#include "overlay/text_overlay.h"
#include "tests/demo_fixture.h"

namespace {

class LightMapTest : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    LightMap = MapSeg = map.data();
    BuildLightMap();
  }
  int At(int row, int column) const { return map[row * 256 + column]; }
  // The filler 0x5a is 90, which lies between the two ranges the map may hold (up to 62, or from
  // 223), so a cell left unwritten fails the range check.
  std::vector<std::uint8_t> map = std::vector<std::uint8_t>(65536, 0x5a);
};

TEST_F(LightMapTest, DocumentedValues) {
  const struct {
    int row, column, value;
  } cases[] = {
      {128, 128, 62}, {135, 132, 62}, {145, 142, 62}, {125, 123, 61}, {126, 122, 61},
      {0, 0, 223},    {0, 255, 226},  {255, 0, 228},  {255, 255, 231},  // negative: low 8 bits, not clamped
      {64, 64, 20},   {192, 192, 32}, {100, 150, 54}, {128, 0, 15},   {128, 255, 18},
      {0, 128, 14},   {255, 128, 19},
  };
  for (const auto& c : cases) EXPECT_EQ(At(c.row, c.column), c.value) << c.row << ", " << c.column;
}

TEST_F(LightMapTest, PeakBlockAndNegativeCorners) {
  int peak = 0, negative = 0;
  for (int r = 0; r < 256; ++r) {
    for (int c = 0; c < 256; ++c) {
      const int v = At(r, c);
      ASSERT_TRUE(v <= 62 || v >= 223) << r << ", " << c;
      if (v == 62) {
        ++peak;
        EXPECT_TRUE(r >= 126 && r <= 145 && c >= 123 && c <= 142) << r << ", " << c;
      }
      if (v >= 223) {
        ++negative;
        EXPECT_TRUE((r <= 76 || r >= 195) && (c <= 75 || c >= 189)) << r << ", " << c;
      }
    }
  }
  // Rows 126 to 145 and columns 123 to 142 span 20 by 20 cells, so 400 hits inside those bounds
  // mean the block has no gaps.
  EXPECT_EQ(peak, 400);
  EXPECT_EQ(negative, 10282);
}

class TextOverlay : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    ScreenBuffer = ScreenSeg = frame.data();
  }
  // Filled with 15, the background colour of the text, so after drawing the overlay every pixel
  // should be 15 or 100.
  std::vector<std::uint8_t> frame = std::vector<std::uint8_t>(64000, 15);
};

TEST_F(TextOverlay, GlyphBitsBecomeForegroundAndBackground) {
  std::uint8_t font[256 * 8] = {};
  const std::uint8_t glyph[8] = {0x00, 0xff, 0x81, 0x80, 0x01, 0x3c, 0x00, 0xff};
  // Glyphs take eight bytes each, one per row, and are found by character code.
  std::memcpy(font + 8 * 'A', glyph, 8);
  FontPtr = font;
  // Zero is neither text colour, so pixels the drawing did not touch can be told apart.
  std::fill(frame.begin(), frame.end(), 0);
  DrawChar(16, 24, 'A');
  for (int r = 0; r < 8; ++r) {
    for (int k = 0; k < 8; ++k) {
      // The top bit is the leftmost pixel: 0x80 lights only column 16.
      EXPECT_EQ(frame[(24 + r) * 320 + 16 + k], (glyph[r] >> (7 - k)) & 1 ? 100 : 15) << r << ", " << k;
    }
  }
  // Only the cell: its neighbours stay as they were.
  EXPECT_EQ(frame[24 * 320 + 15], 0);
  EXPECT_EQ(frame[24 * 320 + 24], 0);
  EXPECT_EQ(frame[32 * 320 + 16], 0);

  std::fill(frame.begin(), frame.end(), 0);
  DrawText(0, 0, ShortString{});
  EXPECT_EQ(std::count(frame.begin(), frame.end(), 0), 64000);
  ShortString one{1, {'A'}};
  DrawText(100, 100, one);
  // One character covers its whole 8 by 8 cell, background included, so 64 zeros disappear.
  EXPECT_EQ(std::count(frame.begin(), frame.end(), 0), 64000 - 64);
}

TEST_F(TextOverlay, TextSitsInItsCells) {
  GetRomFont();
  DrawOverlay();
  const int lineRows[] = {40, 100, 120, 130, 140, 150, 160};
  int lit = 0;
  for (int y = 0; y < 200; ++y) {
    const int* line = std::find_if(std::begin(lineRows), std::end(lineRows), [&](int top) { return y >= top && y < top + 8; });
    for (int x = 0; x < 320; ++x) {
      const int v = frame[y * 320 + x];
      ASSERT_TRUE(v == 15 || v == 100);
      if (v != 100) continue;
      ++lit;
      // Must come before the two checks below, which read through line.
      ASSERT_NE(line, std::end(lineRows)) << "text colour outside the text rows at " << x << ", " << y;
      // Columns 260 to 307 hold six characters and 252 to 307 hold seven.
      ASSERT_GE(x, *line == 40 ? 260 : 252) << y;
      ASSERT_LE(x, 307) << y;
    }
  }
  EXPECT_GT(lit, 300);
  for (int top : lineRows) {  // the last character of every line fills columns 300..307
    int inLastCell = 0;
    for (int y = top; y < top + 8; ++y)
      for (int x = 300; x < 308; ++x) inLastCell += frame[y * 320 + x] == 100;
    EXPECT_GT(inLastCell, 0) << top;
  }
}

}  // namespace
