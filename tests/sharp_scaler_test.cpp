// The sharp scaling of the picture: every frame row equally tall, whole
// factors exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include "host/sharp_scaler.h"

namespace {

constexpr int kWidth = 320, kHeight = 200;

// Scales a frame where only frame row (or column) `line` is white and returns
// how many output rows (columns) of white it makes, blends counted in part.
double Coverage(int outW, int outH, int line, bool column) {
  std::vector<std::uint8_t> frame(kWidth * kHeight, 0);
  for (int i = 0; i < (column ? kHeight : kWidth); ++i) {
    frame[std::size_t(column ? i * kWidth + line : line * kWidth + i)] = 1;
  }
  const std::uint32_t palette[2] = {0xff000000u, 0xffffffffu};
  SharpScaler scaler;
  scaler.Resize(outW, outH);
  std::vector<std::uint32_t> out(std::size_t(outW * outH));
  scaler.Scale(frame.data(), palette, out.data(), outW * 4);
  double sum = 0;
  // Through the middle of the picture, across the white line.
  for (int i = 0; i < (column ? outW : outH); ++i) {
    const std::uint32_t p = column ? out[std::size_t(outH / 2 * outW + i)] : out[std::size_t(i * outW + outW / 2)];
    EXPECT_EQ(p & 0xff, (p >> 8) & 0xff);  // blends stay grey: no channel spills
    sum += (p & 0xff) / 255.0;
  }
  return sum;
}

TEST(SharpScaler, EveryFrameRowGetsTheSameHeight) {
  const struct {
    int w, h;
  } sizes[] = {{960, 720}, {960, 600}, {1600, 1200}, {1000, 750}, {640, 480}, {333, 250}, {1440, 1080}};
  for (const auto& s : sizes) {
    // Nearest-neighbour scaling to 960x720 would give rows of 3 and 4 pixels;
    // whole factors and then a smooth step give each row 3.6.
    const double rowHeight = double(s.h) / kHeight, columnWidth = double(s.w) / kWidth;
    for (const int row : {1, 2, 3, 50, 101, 157, 198}) {
      EXPECT_NEAR(Coverage(s.w, s.h, row, false), rowHeight, 0.2) << s.w << "x" << s.h << " row " << row;
    }
    for (const int column : {1, 2, 3, 77, 160, 318}) {
      EXPECT_NEAR(Coverage(s.w, s.h, column, true), columnWidth, 0.2) << s.w << "x" << s.h << " column " << column;
    }
  }
}

TEST(SharpScaler, WholeFactorsCopyPixelsExactly) {
  std::vector<std::uint8_t> frame(kWidth * kHeight);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = std::uint8_t(i * 7 % 251);
  std::uint32_t palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = 0xff000000u | std::uint32_t(i * 0x010307);
  SharpScaler scaler;
  scaler.Resize(960, 600);
  const int pitch = 960 * 4 + 64;  // rows may be further apart than their width
  std::vector<std::uint32_t> out(std::size_t(pitch / 4 * 600), 0xdeadbeef);
  scaler.Scale(frame.data(), palette, out.data(), pitch);
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 960; ++x) {
      ASSERT_EQ(out[std::size_t(y * pitch / 4 + x)], palette[frame[std::size_t(y / 3 * kWidth + x / 3)]]) << x << "," << y;
    }
    ASSERT_EQ(out[std::size_t(y * pitch / 4 + 960)], 0xdeadbeef);  // nothing beyond the row
  }
}

// Where whole column factors leave only rows to blend, every pixel of an
// output row mixes the same two neighbouring frame rows by one weight, each
// channel apart, the colours of a row all different.
TEST(SharpScaler, BlendedRowsMixEachChannelByTheRowsWeight) {
  std::vector<std::uint8_t> frame(kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) frame[std::size_t(y * kWidth + x)] = std::uint8_t((x * 7 + y * 13) % 256);
  }
  std::uint32_t palette[256];
  std::uint32_t seed = 12345;
  for (std::uint32_t& colour : palette) {
    seed = seed * 1103515245u + 12345u;
    colour = 0xff000000u | (seed >> 8);
  }
  const auto mix = [](std::uint32_t a, std::uint32_t b, int w) {
    std::uint32_t out = 0xff000000u;
    for (const int shift : {0, 8, 16}) {
      out |= std::uint32_t(((a >> shift & 0xff) * unsigned(256 - w) + (b >> shift & 0xff) * unsigned(w)) >> 8) << shift;
    }
    return out;
  };
  for (const auto& [w, h] : {std::pair{960, 720}, {640, 500}, {1280, 960}}) {
    const int factor = w / kWidth;
    SharpScaler scaler;
    scaler.Resize(w, h);
    std::vector<std::uint32_t> out(std::size_t(w * h));
    scaler.Scale(frame.data(), palette, out.data(), w * 4);
    int blended = 0;
    for (int y = 0; y < h; ++y) {
      const std::uint32_t* row = out.data() + std::size_t(y) * std::size_t(w);
      // The frame rows above and below the output row's centre, and the one
      // weight that gives its first pixel.
      const int k = std::clamp(int((2 * y + 1) * kHeight / (2 * h)) - 1, 0, kHeight - 3);
      bool found = false;
      for (int a = k; a < k + 2 && !found; ++a) {
        const std::uint8_t* top = frame.data() + a * kWidth;
        const std::uint8_t* bottom = top + kWidth;
        for (int weight = 0; weight <= 256 && !found; ++weight) {
          if (mix(palette[top[0]], palette[bottom[0]], weight) != row[0]) continue;
          found = true;
          for (int x = 0; x < w; ++x) {
            found = found && row[x] == mix(palette[top[x / factor]], palette[bottom[x / factor]], weight);
          }
          blended += found && weight % 256 != 0;
        }
      }
      ASSERT_TRUE(found) << w << "x" << h << " output row " << y;
    }
    EXPECT_GT(blended, h / 8) << w << "x" << h;  // the rows between frame rows are blends indeed
  }
}

}  // namespace

// Redrawing only what the changed areas reach gives the picture that scaling
// the whole frame gives.
TEST(SharpScaler, ChangedAreasRedrawAsTheWholeFrameWould) {
  std::vector<std::uint8_t> before(kWidth * kHeight);
  for (std::size_t i = 0; i < before.size(); ++i) before[i] = std::uint8_t(i * 7 % 251);
  std::uint32_t palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = 0xff000000u | std::uint32_t(i * 0x010307);
  EXPECT_TRUE(ChangedAreas(before.data(), before.data()).empty());

  // Changes in single corners, within one band, across bands (a ring, as
  // the torus makes), along a row and a column.
  const auto ring = [](int x, int y) {
    const int d = (x - 100) * (x - 100) + (y - 100) * (y - 100);
    return d > 40 * 40 && d < 90 * 90;
  };
  const std::function<bool(int, int)> changes[] = {
      [](int x, int y) { return x == 0 && y == 0; },
      [](int x, int y) { return (x == 319 && y == 199) || (x == 5 && y == 190); },
      [](int x, int y) { return x >= 40 && x < 90 && y >= 17 && y < 23; },
      ring,
      [](int, int y) { return y == 100; },
      [](int x, int) { return x == 160; },
  };
  const struct {
    int w, h;
  } sizes[] = {{960, 720}, {960, 600}, {1000, 750}, {333, 250}, {1280, 960}};
  for (std::size_t c = 0; c < std::size(changes); ++c) {
    std::vector<std::uint8_t> after = before;
    int changed = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if (changes[c](x, y)) after[std::size_t(y * kWidth + x)] ^= 0x55, ++changed;
      }
    }
    const std::vector<Rect> areas = ChangedAreas(before.data(), after.data());
    std::vector<std::uint8_t> shown = before;
    CopyAreas(shown.data(), after.data(), areas);
    EXPECT_TRUE(shown == after) << "change " << c;  // the areas hold every change
    int covered = 0;
    for (const Rect& a : areas) covered += a.w * a.h;
    for (const auto& s : sizes) {
      SharpScaler scaler, whole;
      scaler.Resize(s.w, s.h);
      whole.Resize(s.w, s.h);
      std::vector<std::uint32_t> out(std::size_t(s.w * s.h)), expected(out.size());
      scaler.Scale(before.data(), palette, out.data(), s.w * 4);
      scaler.ScaleAreas(after.data(), palette, out.data(), s.w * 4, areas);
      whole.Scale(after.data(), palette, expected.data(), s.w * 4);
      EXPECT_TRUE(out == expected) << s.w << "x" << s.h << " change " << c;

      // Packed, each rectangle's rows in turn, then put in place: the same.
      std::vector<Rect> drawn;
      const std::vector<Rect> unpacked = scaler.ScaleAreas(after.data(), palette, out.data(), s.w * 4, areas);
      std::size_t room = 0;
      for (const Rect& r : unpacked) room += std::size_t(r.w * r.h);
      std::vector<std::uint32_t> packed(room + 1, 0x12345678u);
      EXPECT_FALSE(scaler.ScaleAreasPacked(after.data(), palette, packed.data(), room - 1, areas, drawn));
      EXPECT_TRUE(drawn.empty());
      EXPECT_EQ(packed[0], 0x12345678u);  // nothing drawn without the room
      ASSERT_TRUE(scaler.ScaleAreasPacked(after.data(), palette, packed.data(), room, areas, drawn));
      ASSERT_EQ(drawn.size(), unpacked.size());
      EXPECT_EQ(packed[room], 0x12345678u);
      scaler.Scale(before.data(), palette, out.data(), s.w * 4);
      const std::uint32_t* from = packed.data();
      for (const Rect& r : drawn) {
        for (int y = r.y; y < r.y + r.h; ++y, from += r.w) {
          std::copy(from, from + r.w, out.begin() + std::ptrdiff_t(y * s.w + r.x));
        }
      }
      EXPECT_TRUE(out == expected) << "packed, " << s.w << "x" << s.h << " change " << c;
    }
    // The areas follow the ring's shape, its hole left out: about 20400
    // pixels changed in a bounding box of 32400.
    if (c == 3) {
      EXPECT_LT(covered, 24000) << covered << " for " << changed;
    }
  }
}
