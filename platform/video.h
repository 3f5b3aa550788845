// The PC video BIOS and the VGA adapter: mode switches, the 8x8 font, the
// colour registers behind ports 3C8h/3C9h and the graphics memory at A000h.
#pragma once

#include <cstdint>

constexpr std::uint8_t kModeText80x25 = 0x03;
constexpr std::uint8_t kModeGraphics320x200 = 0x13;

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
// Frames a second the VGA shows in mode 13h: the window's default pace, and
// the GIF's when the run is not paced.
constexpr int kRefreshRate = 70;

// INT 10h function 00h: set the video mode. Mode 13h clears the graphics memory.
void VideoBiosSetMode(std::uint8_t mode);
std::uint8_t VideoMode();

// INT 10h function 1130h: the address of a font; selector 01h is the 8x8
// graphics font of the current mode: 256 glyphs of 8 bytes, bit 7 leftmost.
const std::uint8_t* VideoBiosFont(std::uint8_t selector);

// OUT to an I/O port. 3C8h sets the colour-register write index; each write to
// 3C9h stores the next of red, green, blue (6 bits each) and after blue moves
// on to the next entry.
constexpr std::uint16_t kDacWriteIndexPort = 0x3c8;
constexpr std::uint16_t kDacDataPort = 0x3c9;
void PortWrite(std::uint16_t port, std::uint8_t value);

// Tests may watch the port writes; nullptr stops watching.
using PortWatcher = void (*)(std::uint16_t port, std::uint8_t value);
void WatchPortWrites(PortWatcher watcher);

// The colour registers: 256 entries of red, green, blue, 0..63 each.
const std::uint8_t* ColourRegisters();

// The graphics memory window at segment A000h, offset 0 (64 KB; mode 13h
// shows the first 64000 bytes).
std::uint8_t* GraphicsMemory();
constexpr int kGraphicsMemoryBytes = 65536;
