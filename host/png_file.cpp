/*
 * Streams a frame of palette indices through libpng into an OutputFile. WriteIndexedPng converts
 * the palette and owns the file and the error text, while EncodePng drives libpng, whose callbacks
 * receive both as plain pointers. An error in libpng or in a write jumps back into EncodePng,
 * which frees the libpng structs and returns false.
 */
#include "host/png_file.h"

#include <png.h>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "host/colour.h"
#include "host/output_file.h"
#include "platform/video.h"

namespace {

// The libpng message of an error that was not a failed write.
struct EncodeFailure {
  char message[200] = "";
};

// libpng requires that this handler never return, so it jumps to the setjmp in EncodePng. The
// first message is kept, cut to 199 characters.
void OnPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<EncodeFailure*>(png_get_error_ptr(png));
  if (!failure->message[0]) std::snprintf(failure->message, sizeof failure->message, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void WriteBytes(png_structp png, png_bytep data, png_size_t length) {
  // The callback has no return value, so png_error is how a failed write stops the encoding.
  if (!static_cast<OutputFile*>(png_get_io_ptr(png))->Write(data, length)) png_error(png, "write failed");
}

// Given because libpng would otherwise install its default flush, which takes the io pointer for a
// FILE*.
void FlushBytes(png_structp) {}

// The libpng part. It returns through longjmp on any error, so it holds no
// object with a destructor: everything it uses is owned by the caller.
bool EncodePng(OutputFile* file, const std::uint8_t* pixels, const png_color* palette, EncodeFailure& failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, OnPngWarning);
  if (!png) {
    std::snprintf(failure.message, sizeof failure.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // `png` and `info` are set before setjmp and not changed until they are destroyed, so both are
  // still valid after a jump.
  if (!info || setjmp(png_jmpbuf(png))) {
    if (!info && !failure.message[0]) std::snprintf(failure.message, sizeof failure.message, "out of memory");
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, file, WriteBytes, FlushBytes);
  png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, 256);
  png_write_info(png, info);
  for (int y = 0; y < kScreenHeight; ++y) {
    png_write_row(png, pixels + y * kScreenWidth);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WriteIndexedPng(const std::string& path, const std::string& option, const std::uint8_t* pixels,
                     const std::uint8_t* dac6, std::string& error) {
  static_assert(sizeof(png_color) == 3);
  png_color palette[256];
  const Palette8 rgb = Dac6To8Palette(dac6);
  // Entries must be three bytes without padding: 256 * 3 = 768 bytes, colour 2 at bytes 6 to 8.
  std::memcpy(palette, rgb.data(), sizeof palette);

  OutputFile file;
  EncodeFailure failure;
  // A failed Open skips the encoding; Commit still runs and alone decides the result.
  if (file.Open(path, option) && !EncodePng(&file, pixels, palette, failure)) file.Fail(failure.message);
  if (!file.Commit()) {
    error = file.Error();
    return false;
  }
  return true;
}
