#include "raster/display.h"

#include <cstring>

#include "platform/video.h"

void SetGraphicsMode() { VideoBiosSetMode(kModeGraphics320x200); }

void SetTextMode() { VideoBiosSetMode(kModeText80x25); }

void SetPaletteEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  PortWrite(kDacWriteIndexPort, index);
  PortWrite(kDacDataPort, red);
  PortWrite(kDacDataPort, green);
  PortWrite(kDacDataPort, blue);
}

void CopyBuffer(const void* source, void* destination, std::uint16_t size) {
  const auto* from = static_cast<const std::uint8_t*>(source);
  auto* to = static_cast<std::uint8_t*>(destination);
  const unsigned units = size >> 2;
  // Unit by unit, first unit first: overlapping blocks get no special treatment.
  for (unsigned i = 0; i < units; ++i) {
    std::uint32_t unit;
    std::memcpy(&unit, from + 4 * i, 4);
    std::memcpy(to + 4 * i, &unit, 4);
  }
}

void FillBuffer(void* destination, std::uint16_t size, std::uint8_t value) {
  const std::uint32_t pattern = value * 0x01010101u;  // the byte in all four lanes
  auto* to = static_cast<std::uint8_t*>(destination);
  const unsigned units = size >> 2;
  for (unsigned i = 0; i < units; ++i) std::memcpy(to + 4 * i, &pattern, 4);
}
