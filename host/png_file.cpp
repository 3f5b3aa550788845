#include "host/png_file.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "host/colour.h"
#include "host/output_file.h"
#include "platform/video.h"

namespace {

// What went wrong inside libpng: its own message, or the errno of the
// failed write.
struct WriteFailure {
  int savedErrno = 0;
  char message[200] = "";
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<WriteFailure*>(png_get_error_ptr(png));
  if (!failure->message[0]) std::snprintf(failure->message, sizeof failure->message, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void WriteBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* file = static_cast<FILE*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, file) != length) {
    auto* failure = static_cast<WriteFailure*>(png_get_error_ptr(png));
    failure->savedErrno = errno ? errno : EIO;
    png_error(png, "write failed");
  }
}

void FlushBytes(png_structp png) {
  auto* file = static_cast<FILE*>(png_get_io_ptr(png));
  if (std::fflush(file) != 0) {
    auto* failure = static_cast<WriteFailure*>(png_get_error_ptr(png));
    failure->savedErrno = errno ? errno : EIO;
    png_error(png, "write failed");
  }
}

// The libpng part. It returns through longjmp on any error, so it holds no
// object with a destructor: everything it uses is owned by the caller.
bool EncodePng(FILE* file, const std::uint8_t* pixels, const png_color* palette, WriteFailure& failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, OnPngWarning);
  if (!png) {
    std::snprintf(failure.message, sizeof failure.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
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

std::string Failed(const std::string& path, const char* reason) {
  return "cannot write " + path + ": " + reason;
}

}  // namespace

bool WriteIndexedPng(const std::string& path, const std::uint8_t* pixels, const std::uint8_t* dac6,
                     std::string& error) {
  png_color palette[256];
  for (int i = 0; i < 256; ++i) {
    palette[i].red = Dac6To8(dac6[3 * i]);
    palette[i].green = Dac6To8(dac6[3 * i + 1]);
    palette[i].blue = Dac6To8(dac6[3 * i + 2]);
  }

  std::string temporary;
  const int fd = CreateTemporaryBeside(path, temporary);
  if (fd < 0) {
    error = Failed(path, std::strerror(errno));
    return false;
  }
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    error = Failed(path, std::strerror(errno));
    close(fd);
    RemoveTemporary(temporary);
    return false;
  }

  WriteFailure failure;
  bool ok = EncodePng(file, pixels, palette, failure);
  if (ok && std::fflush(file) != 0) {
    ok = false;
    failure.savedErrno = errno;
  }
  // A full disk may show only when the last buffer goes out at close.
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    failure.savedErrno = errno;
  }
  if (ok && !ReplaceWithTemporary(temporary, path)) {
    ok = false;
    failure.savedErrno = errno;
  }
  if (!ok) {
    RemoveTemporary(temporary);
    error = Failed(path, failure.savedErrno ? std::strerror(failure.savedErrno) : failure.message);
  }
  return ok;
}
