// Frames as 8-bit indexed PNG files.
#pragma once

#include <cstdint>
#include <string>

// Writes 320x200 palette indices with the 6-bit colour registers (scaled by
// Dac6To8) as an indexed PNG (colour type 3). The file is written under a
// temporary name and renamed (OutputFile, for the output `option`), so no
// truncated PNG is ever left. Returns false with a message in `error` when the
// file cannot be written.
bool WriteIndexedPng(const std::string& path, const std::string& option, const std::uint8_t* pixels,
                     const std::uint8_t* dac6, std::string& error);
