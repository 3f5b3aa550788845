/*
 * Checks the heap, the palette ports, the buffer operations and the mode switches by their visible
 * effects: block addresses, free byte counts, recorded port writes and memory contents. Both heap
 * tests begin with HeapInit at a size of their own, so each expected address and total can be
 * worked out by hand. The display tests work on shared machine state, so the port watcher is
 * removed after use.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/heap.h"
#include "platform/video.h"
#include "raster/display.h"
#include "tests/demo_fixture.h"

namespace {

TEST(Heap, AllocatesFirstFitAndMergesFreedNeighbours) {
  HeapInit(1024);
  auto* base = static_cast<unsigned char*>(HeapAllocate(1));  // rounded up to 8
  EXPECT_EQ(HeapFreeBytes(), 1016u);
  auto* b = static_cast<unsigned char*>(HeapAllocate(100));  // 104
  auto* c = static_cast<unsigned char*>(HeapAllocate(16));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(base) % 16, 0u);
  EXPECT_EQ(b - base, 8);
  EXPECT_EQ(c - base, 112);
  EXPECT_EQ(HeapAllocate(0), nullptr);

  // Releases pass a size, which is rounded as in allocation: 100 gives back 104, and 8 + 104 makes
  // the 112 asked for next.
  HeapRelease(base, 8);
  HeapRelease(b, 100);  // merges with the block below: one free block of 112
  EXPECT_EQ(HeapAllocate(112), base);  // first fit takes the merged block whole
  HeapRelease(base, 112);
  EXPECT_EQ(HeapAllocate(40), base);   // and splits it when it is larger
  // Exactly the remainder of the split, 112 - 40 = 72, so nothing is left below c.
  EXPECT_EQ(HeapAllocate(72), base + 40);
  EXPECT_EQ(HeapAllocate(8), c + 16);  // no freed block left: from the top

  HeapRelease(c + 16, 8);
  HeapRelease(c, 16);
  HeapRelease(base + 40, 72);
  HeapRelease(base, 40);
  EXPECT_EQ(HeapFreeBytes(), 1024u);
  EXPECT_EQ(HeapAllocate(1024), base);  // everything merged back into the top
}

TEST(Heap, HoldsTheDemoBlocksInExactlyTheirSize) {
  HeapInit(64000 + 65536);
  void* frame = HeapAllocate(64000);
  void* map = HeapAllocate(65534);  // rounded to the full 65536
  EXPECT_EQ(static_cast<unsigned char*>(map) - static_cast<unsigned char*>(frame), 64000);
  EXPECT_EQ(HeapFreeBytes(), 0u);
  HeapRelease(frame, 64000);
  HeapRelease(map, 65534);
  EXPECT_EQ(HeapFreeBytes(), 64000u + 65536u);
}

std::vector<std::pair<int, int>> portWrites;

TEST(Display, PaletteEntryIsOneIndexWriteThenThreeDataWrites) {
  portWrites.clear();
  // The lambda captures nothing, which is why portWrites lives at namespace scope.
  WatchPortWrites([](std::uint16_t port, std::uint8_t value) { portWrites.emplace_back(port, value); });
  SetPaletteEntry(5, 10, 20, 30);
  WatchPortWrites(nullptr);
  const std::vector<std::pair<int, int>> expected = {{0x3c8, 5}, {0x3c9, 10}, {0x3c9, 20}, {0x3c9, 30}};
  EXPECT_EQ(portWrites, expected);
  // Three registers per entry, so entry 5 starts at 5 * 3 = 15.
  EXPECT_EQ(ColourRegisters()[15], 10);
  EXPECT_EQ(ColourRegisters()[16], 20);
  EXPECT_EQ(ColourRegisters()[17], 30);
}

TEST(Display, ColourRegistersAdvanceAfterBlue) {
  PortWrite(kDacWriteIndexPort, 254);
  // Nine writes fill three entries: 254 gets 1 to 3, 255 gets 4 to 6 and 0 gets 7 to 9.
  for (int v : {1, 2, 3, 4, 5, 6, 7, 8, 9}) PortWrite(kDacDataPort, std::uint8_t(v));
  const std::uint8_t* dac = ColourRegisters();
  EXPECT_EQ(dac[254 * 3 + 2], 3);
  EXPECT_EQ(dac[255 * 3], 4);
  EXPECT_EQ(dac[0], 7);  // the index wraps after entry 255
  PortWrite(kDacWriteIndexPort, 0);
  for (int v : {0, 0, 0, 0, 0, 0}) PortWrite(kDacDataPort, std::uint8_t(v));
}

TEST(Display, FillAndCopyMoveWholeUnitsOnly) {
  const struct {
    std::uint16_t size;
    // The size rounded down to a multiple of 4, as 7 gives 4.
    int bytesMoved;
  } cases[] = {{64000, 64000}, {3, 0}, {0, 0}, {7, 4}, {65535, 65532}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> source(65536, 9), destination(65536, 1);
    FillBuffer(destination.data(), c.size, 15);
    for (int i = 0; i < 65536; ++i) ASSERT_EQ(destination[i], i < c.bytesMoved ? 15 : 1) << c.size << " at " << i;
    CopyBuffer(source.data(), destination.data(), c.size);
    for (int i = 0; i < 65536; ++i) ASSERT_EQ(destination[i], i < c.bytesMoved ? 9 : 1) << c.size << " at " << i;
  }
}

TEST(Display, ModeSwitchesReachTheMachine) {
  // A nonzero byte beforehand shows that setting the mode cleared the memory.
  GraphicsMemory()[100] = 7;
  SetGraphicsMode();
  EXPECT_EQ(VideoMode(), kModeGraphics320x200);
  EXPECT_EQ(GraphicsMemory()[100], 0);
  SetTextMode();
  EXPECT_EQ(VideoMode(), kModeText80x25);
}

}  // namespace
