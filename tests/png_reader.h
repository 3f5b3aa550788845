// Reads a PNG back with libpng exactly as stored: header fields, palette and
// the raw row bytes, with no conversion.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Decodes a PNG through libpng into a plain struct that owns its data, so a test can compare
// stored values after the libpng objects are gone. The result starts out as failed and becomes ok
// only once the whole file has been read.
struct PngImage {
  bool ok = false;
  std::uint32_t width = 0, height = 0;
  int bitDepth = 0, colourType = -1;
  std::vector<png_color> palette;
  std::vector<std::uint8_t> pixels;  // rows of png_get_rowbytes bytes
};

inline PngImage ReadPng(const std::string& path) {
  PngImage image;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return image;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports a decoding error by jumping back here, so this one branch cleans up for every
  // call below it.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    image.ok = false;
    return image;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  image.width = png_get_image_width(png, info);
  image.height = png_get_image_height(png, info);
  image.bitDepth = png_get_bit_depth(png, info);
  image.colourType = png_get_color_type(png, info);
  png_colorp palette = nullptr;
  int entries = 0;
  // The entries belong to info, so they are copied before it is destroyed.
  if (png_get_PLTE(png, info, &palette, &entries)) image.palette.assign(palette, palette + entries);
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  image.pixels.resize(rowBytes * image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) png_read_row(png, image.pixels.data() + y * rowBytes, nullptr);
  // Reading on to the end chunk makes damage after the last row count as a failure too.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  image.ok = true;
  return image;
}
