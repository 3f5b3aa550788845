// Every distinct frame the demo can show, with the SHA-256 of its picture
// outside the text cells, and those cells: the reference list, turned into
// C++ by the build (cmake/every_frame_table.cmake).
#pragma once

#include <cstddef>
#include <cstdint>

struct ListedFrame {
  std::uint32_t frame;
  std::uint8_t sha256[32];
};

// The top-left corner of an 8x8 cell of the text overlay.
struct TextCell {
  std::uint16_t x, y;
};

extern const ListedFrame kEveryFrame[];  // in no particular order
extern const std::size_t kEveryFrameCount;
extern const TextCell kTextCells[];
extern const std::size_t kTextCellCount;
