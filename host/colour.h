// The one conversion of a 6-bit colour-register intensity to 8 bits, used by
// the window, PNG and GIF alike.
#pragma once

#include <cstdint>

constexpr std::uint8_t Dac6To8(std::uint8_t v) { return std::uint8_t((v * 255 + 31) / 63); }
