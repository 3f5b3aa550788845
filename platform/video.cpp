/*
 * Keeps the emulated adapter's state in static arrays that mode switches and port writes change;
 * the accessors return pointers to the live arrays, not copies.
 */
#include "platform/video.h"

#include <cstring>

#include "platform/font_8x8.h"
#include "platform/host.h"

namespace {

std::uint8_t mode = kModeText80x25;
std::uint8_t graphicsMemory[kGraphicsMemoryBytes];
std::uint8_t dac[256 * 3];
unsigned dacIndex = 0;      // entry the next data write goes to
unsigned dacComponent = 0;  // 0 red, 1 green, 2 blue
PortWatcher watcher = nullptr;

}  // namespace

void VideoBiosSetMode(std::uint8_t newMode) {
  mode = newMode;
  if (newMode == kModeGraphics320x200) std::memset(graphicsMemory, 0, sizeof graphicsMemory);
  // Comes last, so the host finds the mode stored and the memory already cleared.
  if (Host* host = CurrentHost()) host->ModeSet(newMode);
}

std::uint8_t VideoMode() { return mode; }

const std::uint8_t* VideoBiosFont(std::uint8_t) { return kFont8x8; }

void PortWrite(std::uint16_t port, std::uint8_t value) {
  // Sees writes to every port, before the masking to 6 bits.
  if (watcher) watcher(port, value);
  if (port == kDacWriteIndexPort) {
    dacIndex = value;
    dacComponent = 0;
  } else if (port == kDacDataPort) {
    dac[dacIndex * 3 + dacComponent] = value & 0x3f;  // the DAC keeps 6 bits
    if (++dacComponent == 3) {
      dacComponent = 0;
      // Keeps the store within dac: entry 255 fills bytes 765..767, then red goes to byte 0.
      dacIndex = (dacIndex + 1) & 0xff;
    }
  }
}

void WatchPortWrites(PortWatcher w) { watcher = w; }

const std::uint8_t* ColourRegisters() { return dac; }

std::uint8_t* GraphicsMemory() { return graphicsMemory; }
