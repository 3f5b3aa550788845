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
  const std::size_t bytes = std::size_t(size >> 2) * 4;
  const auto start = std::uintptr_t(to), source_start = std::uintptr_t(from);
  if (start + bytes <= source_start || source_start + bytes <= start) {  // apart: a block copy moves the same bytes
    std::memcpy(to, from, bytes);
    return;
  }
  // Overlapping blocks get no special treatment: unit by unit, first unit first.
  for (std::size_t i = 0; i < bytes; i += 4) {
    std::uint32_t unit;
    std::memcpy(&unit, from + i, 4);
    std::memcpy(to + i, &unit, 4);
  }
}

void FillBuffer(void* destination, std::uint16_t size, std::uint8_t value) {
  // Every unit holds the value in all four bytes, so this is a byte fill of
  // the whole units.
  std::memset(destination, value, std::size_t(size >> 2) * 4);
}
