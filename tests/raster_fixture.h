// The raster tests' fixture: a frame block and a light map of their own,
// the frame cleared to a colour no drawing uses.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "tests/demo_fixture.h"

class Raster : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    ScreenBuffer = ScreenSeg = frame.data();
    LightMap = MapSeg = map.data();
  }
  // Drawn pixels per row as (first x, last x); every row drawn must be one run.
  std::map<int, std::pair<int, int>> DrawnRuns() const {
    std::map<int, std::pair<int, int>> runs;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        if (frame[y * 320 + x] == kBlank) continue;
        auto [it, fresh] = runs.try_emplace(y, x, x);
        if (!fresh) {
          EXPECT_EQ(it->second.second, x - 1) << "gap in row " << y;
          it->second.second = x;
        }
      }
    }
    return runs;
  }
  static constexpr std::uint8_t kBlank = 0xee;
  std::vector<std::uint8_t> frame = std::vector<std::uint8_t>(64000, kBlank);
  std::vector<std::uint8_t> map = std::vector<std::uint8_t>(65536, 0);
};

