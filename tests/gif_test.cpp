// The animated GIF: decoded back with giflib, frame by frame, it must show the
// colours that were recorded, loop forever and keep the pace on average.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/colour.h"
#include "host/gif_file.h"
#include "tests/png_reader.h"
#include "tests/process.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 320, kHeight = 200, kPixels = kWidth * kHeight;

// What a viewer would show. The flag ok is set last, so it stays false when opening, decoding or
// an image's bounds fail, and frames may then hold just the images before the failure.
struct DecodedGif {
  bool ok = false;
  int width = 0, height = 0;
  bool loopsForever = false;
  std::vector<std::vector<std::uint8_t>> frames;  // RGB as shown, after each image
  std::vector<int> delays;                        // hundredths of a second
  std::vector<bool> localColourMap;
};

// Looks for the application block NETSCAPE2.0 followed directly by its data: a 1 and then a 16-bit
// repeat count, low byte first, where 0 means endless. The loop stops one short of the end because
// it reads blocks in pairs.
bool IsLoopForever(const SavedImage& image) {
  for (int i = 0; i + 1 < image.ExtensionBlockCount; ++i) {
    const ExtensionBlock& app = image.ExtensionBlocks[i];
    const ExtensionBlock& sub = image.ExtensionBlocks[i + 1];
    if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
        std::memcmp(app.Bytes, "NETSCAPE2.0", 11) == 0 && sub.Function == CONTINUE_EXT_FUNC_CODE &&
        sub.ByteCount == 3 && sub.Bytes[0] == 1 && sub.Bytes[1] == 0 && sub.Bytes[2] == 0) {
      return true;
    }
  }
  return false;
}

// Plays the file onto a canvas the way a viewer does, keeping each result.
DecodedGif DecodeGif(const std::string& path) {
  DecodedGif out;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return out;
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &error);
    return out;
  }
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  // The loop block stands before the first image, and giflib keeps extensions with the image that
  // follows them.
  out.loopsForever = gif->ImageCount > 0 && IsLoopForever(gif->SavedImages[0]);
  // One canvas serves all images, because an image may cover just a part of the screen or leave
  // pixels transparent; what it does not paint must stay from the image before.
  std::vector<std::uint8_t> canvas(std::size_t(out.width * out.height * 3), 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& d = image.ImageDesc;
    GraphicsControlBlock gcb{};
    // An image without a graphics control block leaves gcb as it was. Its zeroed transparent index
    // would then make colour 0 invisible.
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, i, &gcb);
    out.delays.push_back(gcb.DelayTime);
    out.localColourMap.push_back(d.ColorMap != nullptr);
    // An image's own colour map takes precedence over the file's.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    // Checked before painting, since an image reaching past the screen would write outside the
    // canvas.
    if (!map || d.Left + d.Width > out.width || d.Top + d.Height > out.height) {
      DGifCloseFile(gif, &error);
      return out;
    }
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const int index = image.RasterBits[y * d.Width + x];
        if (index == gcb.TransparentColor) continue;
        std::uint8_t* p = &canvas[std::size_t(((d.Top + y) * out.width + d.Left + x) * 3)];
        p[0] = map->Colors[index].Red;
        p[1] = map->Colors[index].Green;
        p[2] = map->Colors[index].Blue;
      }
    }
    out.frames.push_back(canvas);
  }
  DGifCloseFile(gif, &error);
  out.ok = true;
  return out;
}

// The colours a recorded frame should show: each pixel selects three 6-bit values from the table,
// widened to 8 bits by Dac6To8.
std::vector<std::uint8_t> Shown(const std::vector<std::uint8_t>& pixels, const std::vector<std::uint8_t>& dac6) {
  std::vector<std::uint8_t> rgb(std::size_t(kPixels * 3));
  for (int i = 0; i < kPixels; ++i) {
    for (int c = 0; c < 3; ++c) rgb[std::size_t(i * 3 + c)] = Dac6To8(dac6[std::size_t(pixels[std::size_t(i)] * 3 + c)]);
  }
  return rgb;
}

// Owns a fresh directory and removes it with whatever is left inside. Declare it before the
// recorder that writes there, so that the recorder is destroyed first.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the final name over the X's, so this must be an array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/torus_gif_XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename());
    return names;
  }

 private:
  std::string path_;
};

// A moving square over a static background with a little noise, and two
// colour schemes.
struct Recording {
  std::vector<std::vector<std::uint8_t>> frames, dacs;
};

// Only frame schemeChangeAt gets the second scheme, and the frames after it return to the first;
// -1 matches no frame. The pictures depend on nothing but the frame number, so a failure repeats.
Recording MakeRecording(int count, int schemeChangeAt) {
  Recording r;
  std::vector<std::uint8_t> schemeA(768), schemeB(768);
  for (int i = 0; i < 768; ++i) {
    schemeA[std::size_t(i)] = std::uint8_t((i * 7) & 63);
    schemeB[std::size_t(i)] = std::uint8_t(63 - ((i * 5) & 63));
  }
  for (int k = 0; k < count; ++k) {
    std::vector<std::uint8_t> frame(kPixels, 15);
    for (int y = 0; y < 40; ++y) {
      // The square starts at row 20 + k and column 10 + 9k, so frame 1 has it at row 21, column
      // 19. It stays inside the rows up to k = 30, where its last column is 319.
      for (int x = 0; x < 40; ++x) frame[std::size_t((20 + y + k) * kWidth + 10 + x + 9 * k)] = std::uint8_t(k * 37 + x + y);
    }
    frame[std::size_t(k * 1001 % kPixels)] = 200;
    r.frames.push_back(frame);
    r.dacs.push_back(k == schemeChangeAt ? schemeB : schemeA);
  }
  return r;
}

TEST(GifRecorder, PlaysBackTheRecordedColoursLoopingForever) {
  TempDir dir;
  const std::string path = dir / "out.gif";
  // Frame 5 has other colours; frames 6 and 7 return to the first scheme.
  Recording r = MakeRecording(8, 5);
  // Frames 2 and 3 share the first scheme as well, so nothing at all differs between them.
  r.frames[3] = r.frames[2];  // a frame without change still counts
  GifRecorder gif(path, "--gif", 70);
  std::string error;
  for (std::size_t k = 0; k < r.frames.size(); ++k) {
    ASSERT_TRUE(gif.AddFrame(r.frames[k].data(), r.dacs[k].data(), error)) << error;
  }
  ASSERT_TRUE(gif.Finish(error)) << error;
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"out.gif"});  // no temporary file left

  const DecodedGif d = DecodeGif(path);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, kWidth);
  EXPECT_EQ(d.height, kHeight);
  EXPECT_TRUE(d.loopsForever);
  ASSERT_EQ(d.frames.size(), r.frames.size());
  for (std::size_t k = 0; k < r.frames.size(); ++k) {
    EXPECT_TRUE(d.frames[k] == Shown(r.frames[k], r.dacs[k])) << "frame " << k;
  }
  // Only the frame with other colours carries a map of its own; frames 6 and 7 must go back to the
  // file's shared map.
  EXPECT_EQ(d.localColourMap, (std::vector<bool>{false, false, false, false, false, true, false, false}));
}

TEST(GifRecorder, DelaysKeepThePaceOnAverage) {
  const Recording r = MakeRecording(1, -1);
  for (const int fps : {70, 50, 30, 24, 100, 1}) {
    TempDir dir;
    const int count = 15;
    GifRecorder gif(dir / "pace.gif", "--gif", fps);
    std::string error;
    // The same picture every time: frames without a change must not be merged, or the number of
    // delays would fall short of count.
    for (int k = 0; k < count; ++k) ASSERT_TRUE(gif.AddFrame(r.frames[0].data(), r.dacs[0].data(), error));
    ASSERT_TRUE(gif.Finish(error)) << error;
    const DecodedGif d = DecodeGif(dir / "pace.gif");
    ASSERT_EQ(int(d.delays.size()), count);
    int total = 0;
    for (int k = 1; k <= count; ++k) {
      // Checking the running total after every frame, and not each delay alone, shows that
      // rounding errors do not add up. At 30 a second the totals are 3, 7 and 10, so the delays
      // are 3, 4 and 3.
      total += d.delays[std::size_t(k - 1)];
      // After k frames the file has run for 100 k / fps hundredths, rounded.
      EXPECT_EQ(total, (200 * k + fps) / (2 * fps)) << "fps " << fps << ", frame " << k;
    }
  }
  // At 70 the delays alternate between one and two hundredths.
  TempDir dir;
  GifRecorder gif(dir / "70.gif", "--gif", 70);
  std::string error;
  for (int k = 0; k < 7; ++k) ASSERT_TRUE(gif.AddFrame(r.frames[0].data(), r.dacs[0].data(), error));
  ASSERT_TRUE(gif.Finish(error));
  // The rounded totals are 1, 3, 4, 6, 7, 9 and 10, and the delays are their differences. Seven
  // frames take exactly a tenth of a second.
  EXPECT_EQ(DecodeGif(dir / "70.gif").delays, (std::vector<int>{1, 2, 1, 2, 1, 2, 1}));
}

TEST(GifRecorder, FailuresSayWhyAndLeaveNoFile) {
  const Recording r = MakeRecording(1, -1);
  std::string error;
  {
    TempDir dir;
    // The directory "missing" does not exist, so the file cannot be created.
    const std::string path = dir / "missing/out.gif";
    GifRecorder gif(path, "--gif", 70);
    EXPECT_FALSE(gif.AddFrame(r.frames[0].data(), r.dacs[0].data(), error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    // Cleared so that the next check sees the message of Finish itself and not the one left by
    // AddFrame.
    error.clear();
    EXPECT_FALSE(gif.Finish(error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_TRUE(dir.Files().empty());
  }
  {
    TempDir dir;
    // A recording without a single frame is an error, and no empty file may appear.
    GifRecorder gif(dir / "empty.gif", "--gif", 70);
    error.clear();
    EXPECT_FALSE(gif.Finish(error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(dir.Files().empty());
  }
  {
    // Abandoned without Finish: the temporary file goes too.
    TempDir dir;
    {
      // The inner block ends the recorder's life before the directory is listed; its destructor
      // does the removal.
      GifRecorder gif(dir / "abandoned.gif", "--gif", 70);
      ASSERT_TRUE(gif.AddFrame(r.frames[0].data(), r.dacs[0].data(), error));
    }
    EXPECT_TRUE(dir.Files().empty());
  }
}

TEST(GifRecorder, TheProgramsGifMatchesItsCapturedFrames) {
  TempDir dir;
  // One run writes both outputs, so the PNG files and the GIF must show the same five frames.
  const ProcessResult run = RunProcess({TORUSDEMO_BINARY, "--headless", "--frames", "5", "--capture",
                                        dir / "frame%d.png", "--gif", dir / "run.gif"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The default pace of 70 has delays of one hundredth, which browsers stretch.
  EXPECT_NE(run.err.find("browsers"), std::string::npos) << run.err;
  const DecodedGif d = DecodeGif(dir / "run.gif");
  ASSERT_TRUE(d.ok);
  EXPECT_TRUE(d.loopsForever);
  ASSERT_EQ(d.frames.size(), 5u);
  EXPECT_EQ(d.delays, (std::vector<int>{1, 2, 1, 2, 1}));
  for (int k = 1; k <= 5; ++k) {
    // Captured files count from 1 and the decoded images from 0.
    const PngImage png = ReadPng(dir / ("frame" + std::to_string(k) + ".png"));
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(png.pixels.size(), std::size_t(kPixels));
    std::vector<std::uint8_t> rgb(std::size_t(kPixels * 3));
    for (int i = 0; i < kPixels; ++i) {
      // Looked up with at(), so an index beyond the palette throws and fails the test instead of
      // reading past the end.
      const png_color& c = png.palette.at(png.pixels[std::size_t(i)]);
      rgb[std::size_t(i * 3)] = c.red;
      rgb[std::size_t(i * 3 + 1)] = c.green;
      rgb[std::size_t(i * 3 + 2)] = c.blue;
    }
    EXPECT_TRUE(d.frames[std::size_t(k - 1)] == rgb) << "frame " << k;
  }
}

}  // namespace
