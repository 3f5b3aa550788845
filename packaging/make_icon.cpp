// Makes the program's icons from one of its own frames at build time: crops a
// square out of the frame and scales it by whole factors only, up by repeating
// each pixel, down by averaging each block, so no size is resampled unevenly.
//
// Usage: make_icon FRAME.png X Y SIDE OUTPUT_PREFIX SIZE...
// writes OUTPUT_PREFIX<SIZE>.png for each SIZE, which must be a whole multiple
// or a whole fraction of SIDE.
#include <png.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kChannels = 3;  // RGB: the frame has no transparency

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // rows of width * kChannels bytes
};

bool ReadRgb(const char* path, Image& image, std::string& error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path)) {
    png.format = PNG_FORMAT_RGB;
    image.width = int(png.width);
    image.height = int(png.height);
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) return true;
  }
  error = std::string("cannot read ") + path + ": " + png.message;
  png_image_free(&png);
  return false;
}

bool WriteRgb(const std::string& path, const Image& image, std::string& error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(image.width);
  png.height = png_uint_32(image.height);
  png.format = PNG_FORMAT_RGB;
  if (png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), 0, nullptr)) return true;
  error = "cannot write " + path + ": " + png.message;
  return false;
}

// The square of `side` pixels whose top left corner is (x, y).
Image Crop(const Image& frame, int x, int y, int side) {
  Image square{side, side, std::vector<std::uint8_t>(std::size_t(side) * side * kChannels)};
  for (int row = 0; row < side; ++row) {
    const std::uint8_t* from = &frame.rgb[(std::size_t(y + row) * frame.width + x) * kChannels];
    std::copy(from, from + side * kChannels, &square.rgb[std::size_t(row) * side * kChannels]);
  }
  return square;
}

// Each output pixel repeats its source pixel `factor` times in both directions.
Image Enlarge(const Image& square, int factor) {
  const int side = square.width * factor;
  Image large{side, side, std::vector<std::uint8_t>(std::size_t(side) * side * kChannels)};
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      for (int c = 0; c < kChannels; ++c) {
        large.rgb[(std::size_t(y) * side + x) * kChannels + c] =
            square.rgb[(std::size_t(y / factor) * square.width + x / factor) * kChannels + c];
      }
    }
  }
  return large;
}

// Each output pixel is the mean of a `factor` x `factor` block, rounded to
// nearest.
Image Reduce(const Image& square, int factor) {
  const int side = square.width / factor;
  const int count = factor * factor;
  Image small{side, side, std::vector<std::uint8_t>(std::size_t(side) * side * kChannels)};
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      for (int c = 0; c < kChannels; ++c) {
        int sum = 0;
        for (int dy = 0; dy < factor; ++dy) {
          for (int dx = 0; dx < factor; ++dx) {
            sum += square.rgb[(std::size_t(y * factor + dy) * square.width + x * factor + dx) * kChannels + c];
          }
        }
        small.rgb[(std::size_t(y) * side + x) * kChannels + c] = std::uint8_t((sum + count / 2) / count);
      }
    }
  }
  return small;
}

// A whole number of at least `min`, with nothing after it.
bool ReadWhole(std::string_view text, int min, int& value) {
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  return problem == std::errc() && end == text.data() + text.size() && value >= min;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "make_icon: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) return Fail("usage: make_icon FRAME.png X Y SIDE OUTPUT_PREFIX SIZE...");
  int x = 0, y = 0, side = 0;
  if (!ReadWhole(argv[2], 0, x) || !ReadWhole(argv[3], 0, y) || !ReadWhole(argv[4], 1, side)) {
    return Fail("X and Y must be whole numbers from 0, SIDE from 1");
  }
  Image frame;
  std::string error;
  if (!ReadRgb(argv[1], frame, error)) return Fail(error);
  if (x > frame.width - side || y > frame.height - side) return Fail("the square does not fit in the frame");
  const Image square = Crop(frame, x, y, side);

  for (int i = 6; i < argc; ++i) {
    int size = 0;
    if (!ReadWhole(argv[i], 1, size) || (size % side != 0 && side % size != 0)) {
      return Fail(std::string("size ") + argv[i] + " is neither a whole multiple nor a whole fraction of " +
                  std::to_string(side));
    }
    const Image icon = size >= side ? Enlarge(square, size / side) : Reduce(square, side / size);
    if (!WriteRgb(argv[5] + std::to_string(size) + ".png", icon, error)) return Fail(error);
  }
  return 0;
}
