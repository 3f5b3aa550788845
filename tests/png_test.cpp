// The 6-to-8-bit colour conversion and the indexed PNG writer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <vector>

#include "host/colour.h"
#include "host/png_file.h"
#include "tests/png_reader.h"
#include "tests/process.h"

namespace {

TEST(Dac6To8, IsTheNearestEightBitValue) {
  EXPECT_EQ(Dac6To8(0), 0);
  EXPECT_EQ(Dac6To8(63), 255);
  EXPECT_EQ(Dac6To8(1), 4);
  EXPECT_EQ(Dac6To8(31), 125);
  EXPECT_EQ(Dac6To8(32), 130);
  EXPECT_EQ(Dac6To8(62), 251);
  for (int v = 0; v < 64; ++v) {
    // Adding 31, just under half of 63, rounds to the nearest: 32 gives 8191 / 63 = 130, where the
    // exact value is about 129.5. 63 is odd, so there are no ties.
    const int expected = (v * 255 + 31) / 63;
    EXPECT_EQ(Dac6To8(std::uint8_t(v)), expected) << v;
    // This checks the same rounding in floating point, apart from the integer formula above.
    EXPECT_LE(std::fabs(Dac6To8(std::uint8_t(v)) - v * 255.0 / 63.0), 0.5) << v;
    if (v > 0) {
      // A strict rise keeps the 64 levels distinct after conversion.
      EXPECT_GT(Dac6To8(std::uint8_t(v)), Dac6To8(std::uint8_t(v - 1))) << v;
    }
  }
}

struct TestFrame {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(320 * 200);
  std::uint8_t dac6[768];
  TestFrame() {
    // Rows are shifted by 7 against each other, so lost or swapped rows show up. The cast wraps at
    // 256: the last pixel is 319 + 7 * 199 = 1712, stored as 176.
    for (int i = 0; i < 320 * 200; ++i) pixels[i] = std::uint8_t((i % 320) + 7 * (i / 320));
    // The mask keeps values in 0 to 63, and neighbouring channels differ: entry 1 is {15, 20, 25},
    // so swapped channels are noticed.
    for (int i = 0; i < 768; ++i) dac6[i] = std::uint8_t((i * 5) & 63);
  }
};

TEST(PngFile, WritesIndexedImageWithTheScaledPalette) {
  ScratchDir dir;
  const TestFrame frame;
  std::string error;
  const std::string path = dir / "frame.png";
  ASSERT_TRUE(WriteIndexedPng(path, "--capture", frame.pixels.data(), frame.dac6, error)) << error;
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"frame.png"});

  const PngImage image = ReadPng(path);
  ASSERT_TRUE(image.ok);
  EXPECT_EQ(image.width, 320u);
  EXPECT_EQ(image.height, 200u);
  EXPECT_EQ(image.bitDepth, 8);
  EXPECT_EQ(image.colourType, PNG_COLOR_TYPE_PALETTE);
  ASSERT_EQ(image.palette.size(), 256u);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(image.palette[i].red, Dac6To8(frame.dac6[3 * i])) << i;
    EXPECT_EQ(image.palette[i].green, Dac6To8(frame.dac6[3 * i + 1])) << i;
    EXPECT_EQ(image.palette[i].blue, Dac6To8(frame.dac6[3 * i + 2])) << i;
  }
  EXPECT_EQ(image.pixels, frame.pixels);

  // Permissions as for any new file, not the private ones of a temporary file.
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // umask returns the old mask only by setting a new one, so it is set to 0 and put back at once.
  // With a mask of 022 the file must have mode 0644.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST(PngFile, ReplacesAnExistingFile) {
  ScratchDir dir;
  TestFrame frame;
  std::string error;
  const std::string path = dir / "frame.png";
  std::ofstream(path) << "old";
  // The flat image differs from the default pattern, and ReadPng must return it in place of the
  // old text.
  frame.pixels.assign(frame.pixels.size(), 9);
  ASSERT_TRUE(WriteIndexedPng(path, "--capture", frame.pixels.data(), frame.dac6, error)) << error;
  EXPECT_EQ(ReadPng(path).pixels, frame.pixels);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"frame.png"});
}

TEST(PngFile, FailureNamesThePathAndLeavesNothing) {
  ScratchDir dir;
  const TestFrame frame;
  std::string error;

  const std::string missing = dir / "missing/frame.png";
  EXPECT_FALSE(WriteIndexedPng(missing, "--capture", frame.pixels.data(), frame.dac6, error));
  EXPECT_EQ(error, "cannot write " + missing + ": No such file or directory");

  // The image is encoded, then the rename onto a folder fails: the temporary
  // file must go.
  const std::string folder = dir / "taken.png";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  EXPECT_FALSE(WriteIndexedPng(folder, "--capture", frame.pixels.data(), frame.dac6, error));
  EXPECT_EQ(error, "cannot write " + folder + ": Is a directory");
  // The folder made above is the one entry left, so the failed write left no file beside it; the
  // next check looks inside it.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"taken.png"});
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace
