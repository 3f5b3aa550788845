// The one conversion of a 6-bit colour-register intensity to 8 bits, used by
// the window, PNG and GIF alike.
#pragma once

#include <array>
#include <cstdint>

constexpr std::uint8_t Dac6To8(std::uint8_t v) { return std::uint8_t((v * 255 + 31) / 63); }

// The 256 colour registers (red, green, blue, 6 bits each) at 8 bits.
using Palette8 = std::array<std::uint8_t, 256 * 3>;

inline Palette8 Dac6To8Palette(const std::uint8_t* dac6) {
  Palette8 rgb;
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = Dac6To8(dac6[i]);
  return rgb;
}

// The same as 0xffRRGGBB pixels, the colours the sharp scaler draws with.
inline void Dac6ToPixels(const std::uint8_t* dac6, std::uint32_t* pixels) {
  const Palette8 rgb = Dac6To8Palette(dac6);
  for (std::size_t i = 0; i < 256; ++i) {
    pixels[i] = 0xff000000u | std::uint32_t(rgb[i * 3]) << 16 | std::uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
  }
}
