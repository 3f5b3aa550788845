// The program's videos, decoded with FFmpeg's libraries: their frames against
// the PNG captures of the same run, their size, bars, timing and colour tags.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/sharp_scaler.h"
#include "tests/png_reader.h"
#include "tests/process.h"
#include "tests/video_reader.h"

namespace {

const std::string kBinary = TORUSDEMO_BINARY;

std::uint32_t Pixel(const png_color& c) {
  return 0xff000000u | std::uint32_t(c.red) << 16 | std::uint32_t(c.green) << 8 | c.blue;
}

// The captured frame `png` as the video should show it: scaled sharply into
// `picture` of a `width` x `height` frame, black around it.
std::vector<std::uint32_t> Scaled(const PngImage& png, int width, int height, const Rect& picture) {
  std::uint32_t palette[256] = {};
  for (std::size_t i = 0; i < png.palette.size(); ++i) palette[i] = Pixel(png.palette[i]);
  std::vector<std::uint32_t> frame(std::size_t(width) * std::size_t(height), 0xff000000u);
  SharpScaler scaler;
  scaler.Resize(picture.w, picture.h);
  scaler.Scale(png.pixels.data(), palette, frame.data() + std::size_t(picture.y) * std::size_t(width) + picture.x,
               width * 4);
  return frame;
}

// A headless run of `frames` frames that captures each as a PNG and records
// the video `name` with the further `args`; the video decoded.
struct Recording {
  ProcessResult run;
  DecodedVideo video;
  std::vector<PngImage> captures;
};

Recording Record(const ScratchDir& dir, const std::string& name, int frames, std::vector<std::string> args = {}) {
  std::vector<std::string> command = {kBinary, "--headless", "--frames", std::to_string(frames), "--capture",
                                      dir / "f%d.png", "--video", dir / name};
  command.insert(command.end(), args.begin(), args.end());
  Recording r;
  r.run = RunProcess(command);
  r.video = DecodeVideo(dir / name);
  for (int k = 1; k <= frames; ++k) r.captures.push_back(ReadPng(dir / ("f" + std::to_string(k) + ".png")));
  return r;
}

// The default size repeats each pixel exactly 5 x 6 times, and the archive
// keeps every one: checked against the captures pixel by pixel, without the
// scaler.
TEST(Video, TheArchiveHoldsEachPixelExactlyFiveBySix) {
  ScratchDir dir;
  const Recording r = Record(dir, "v.mkv", 3);
  ASSERT_EQ(r.run.exitCode, 0) << r.run.err;
  EXPECT_EQ(r.run.err, "");
  ASSERT_TRUE(r.video.ok) << r.video.error;
  EXPECT_EQ(r.video.codec, "ffv1");
  ASSERT_EQ(r.video.width, 1600);
  ASSERT_EQ(r.video.height, 1200);
  ASSERT_EQ(r.video.frames.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    const PngImage& png = r.captures[k];
    std::size_t wrong = 0;
    for (int y = 0; y < 1200; ++y) {
      for (int x = 0; x < 1600; ++x) {
        const png_color c = png.palette[png.pixels[std::size_t(y / 6) * 320 + std::size_t(x / 5)]];
        wrong += r.video.frames[k][std::size_t(y) * 1600 + std::size_t(x)] != Pixel(c);
      }
    }
    EXPECT_EQ(wrong, 0u) << "frame " << k + 1;
  }
  EXPECT_EQ(r.video.primaries, AVCOL_PRI_BT709);
  EXPECT_EQ(r.video.transfer, AVCOL_TRC_IEC61966_2_1);
  EXPECT_EQ(r.video.matrix, AVCOL_SPC_RGB);
  EXPECT_EQ(r.video.range, AVCOL_RANGE_JPEG);
}

// Other sizes: 4:3 (8:5 with square pixels) through the sharp scaler,
// centred between black bars; the archive equals the scaled frame exactly.
TEST(Video, OtherSizesKeepTheProportionsBetweenBlackBars) {
  const struct {
    std::vector<std::string> args;
    int width, height;
    Rect picture;
  } cases[] = {
      {{"--video-size", "1920x1080"}, 1920, 1080, {240, 0, 1440, 1080}},
      {{"--video-size", "1600x1200", "--square-pixels"}, 1600, 1200, {0, 100, 1600, 1000}},
      {{"--video-size", "333x333"}, 333, 333, {0, 41, 333, 250}},  // odd: the archive takes any size
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    ScratchDir dir;
    const Recording r = Record(dir, "v.mkv", 2, c.args);
    ASSERT_EQ(r.run.exitCode, 0) << r.run.err;
    ASSERT_TRUE(r.video.ok) << r.video.error;
    EXPECT_EQ(r.video.width, c.width);
    EXPECT_EQ(r.video.height, c.height);
    ASSERT_EQ(r.video.frames.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
      EXPECT_TRUE(r.video.frames[k] == Scaled(r.captures[k], c.width, c.height, c.picture)) << "frame " << k + 1;
    }
  }
}

// Every format: the frame count, the rate, timestamps and duration exact
// (Matroska counts milliseconds, so each frame's time is rounded to one).
TEST(Video, EachFormatKeepsEveryFrameAtTheRate) {
  const struct {
    std::string name;
    std::vector<std::string> args;
    int frames, fps;
    const char* codec;
  } cases[] = {
      {"v.mkv", {}, 140, 70, "ffv1"},
      {"v.mp4", {}, 140, 70, "h264"},
      {"v.webm", {}, 140, 70, "vp9"},
      {"v.mp4", {"--fps", "50"}, 25, 50, "h264"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " at " + std::to_string(c.fps));
    ScratchDir dir;
    std::vector<std::string> args = {"--video-size", "320x240"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Recording r = Record(dir, c.name, c.frames, args);
    ASSERT_EQ(r.run.exitCode, 0) << r.run.err;
    ASSERT_TRUE(r.video.ok) << r.video.error;
    EXPECT_EQ(r.video.codec, c.codec);
    ASSERT_EQ(r.video.frames.size(), std::size_t(c.frames));
    EXPECT_EQ(r.video.frameRate.num, c.fps * r.video.frameRate.den);
    EXPECT_DOUBLE_EQ(r.video.seconds, double(c.frames) / c.fps);
    for (std::size_t k = 0; k < r.video.times.size(); ++k) {
      EXPECT_NEAR(r.video.times[k], double(k) / c.fps, 0.0005) << "frame " << k + 1;
    }
  }
}

// The formats to share keep colour at half the resolution (4:2:0), which
// blurs the colour, never the brightness, across the edges of the palette's
// saturated colours: at the default size that bounds the frames near 27 dB
// even before any coding, and the codecs add little to it.
TEST(Video, TheFormatsToShareStayCloseToTheExactFrames) {
  for (const char* name : {"v.mp4", "v.webm"}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    const Recording r = Record(dir, name, 6);
    ASSERT_EQ(r.run.exitCode, 0) << r.run.err;
    ASSERT_TRUE(r.video.ok) << r.video.error;
    ASSERT_EQ(r.video.frames.size(), 6u);
    for (std::size_t k = 0; k < 6; ++k) {
      EXPECT_GE(Psnr(r.video.frames[k], Scaled(r.captures[k], 1600, 1200, {0, 0, 1600, 1200})), 25.0) << k + 1;
    }
    EXPECT_EQ(r.video.primaries, AVCOL_PRI_BT709);
    EXPECT_EQ(r.video.transfer, AVCOL_TRC_BT709);
    EXPECT_EQ(r.video.matrix, AVCOL_SPC_BT709);
    EXPECT_EQ(r.video.range, AVCOL_RANGE_MPEG);
  }
}

// "-" is the archive on standard output, which cannot seek: it decodes from
// the pipe to the same frames.
TEST(Video, StandardOutputCarriesTheArchiveThroughAPipe) {
  ScratchDir dir;
  const ProcessResult r = RunProcess({kBinary, "--headless", "--frames", "3", "--capture", dir / "f%d.png",
                                      "--video-size", "320x240", "--video", "-"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::ofstream(dir / "piped.mkv", std::ios::binary) << r.out;
  const DecodedVideo video = DecodeVideo(dir / "piped.mkv");
  ASSERT_TRUE(video.ok) << video.error;
  EXPECT_EQ(video.codec, "ffv1");
  ASSERT_EQ(video.frames.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    const PngImage png = ReadPng(dir / ("f" + std::to_string(k + 1) + ".png"));
    EXPECT_TRUE(video.frames[k] == Scaled(png, 320, 240, {0, 0, 320, 240})) << "frame " << k + 1;
  }
}

// A stop signal ends the run after the frame: the video is complete and
// holds exactly the frames shown, in each format.
TEST(Video, AStopSignalLeavesAPlayableVideoOfTheFramesShown) {
  using namespace std::chrono_literals;
  const struct {
    int signal;
    const char* name;
  } cases[] = {{SIGINT, "v.mkv"}, {SIGTERM, "v.mp4"}, {SIGHUP, "v.webm"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ChildProcess demo(
        {kBinary, "--headless", "--capture", dir / "f%d.png", "--video-size", "320x240", "--video", dir / c.name});
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!std::filesystem::exists(dir / "f5.png") && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    demo.Signal(c.signal);
    const ProcessResult r = demo.Wait();
    EXPECT_EQ(r.exitCode, 128 + c.signal) << r.err;
    std::size_t shown = 0;
    bool temporary = false;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string file = entry.path().filename().string();
      shown += file.front() == 'f';
      temporary = temporary || file.rfind(".torusdemo-", 0) == 0;
    }
    EXPECT_FALSE(temporary);
    ASSERT_GE(shown, 5u);
    const DecodedVideo video = DecodeVideo(dir / c.name);
    ASSERT_TRUE(video.ok) << video.error;
    EXPECT_EQ(video.frames.size(), shown);
    EXPECT_NEAR(video.seconds, double(shown) / 70, 0.001);  // the containers' durations count milliseconds
  }
}

// The video is written as every other output: in place into a device or a
// FIFO, never half a file where a write fails, checked before frame 1.
TEST(Video, IsWrittenAsEveryOtherOutput) {
  const struct {
    const char* what;
    std::function<bool(const ScratchDir&)> setup;  // false: this machine cannot set the case up
    std::string command;                           // for /bin/sh: $D the scratch folder, $BIN the program
    int exitCode;
    std::string err;
    std::vector<std::string> left;  // the folder's files afterwards
  } cases[] = {
      {"a full device", [](const ScratchDir& d) { return mknod((d / "full.mkv").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0; },
       "$BIN --headless --frames 2 --video $D/full.mkv", 1, "cannot write $D/full.mkv: No space left on device",
       {"full.mkv"}},
      {"a file-size limit", nullptr, "ulimit -f 64 && exec $BIN --headless --frames 20 --video $D/v.mkv", 1,
       "cannot write $D/v.mkv: File too large", {}},
      {"a folder that is missing", nullptr, "$BIN --headless --frames 2 --capture $D/f%d --video $D/no/v.mkv", 1,
       "cannot write $D/no/v.mkv: the folder $D/no does not exist", {}},
      {"no frame selected", nullptr, "$BIN --headless --frames 5 --capture-frames 10-20 --video $D/v.webm", 1,
       "cannot write $D/v.webm: --capture-frames 10-20 selects none of the 5 frames shown, and a video needs one", {}},
      {"a name no format takes", nullptr, "$BIN --headless --frames 2 --capture $D/f%d --video $D/v.avi", 2,
       "'$D/v.avi' is not a video name; use .mkv", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    if (c.setup && !c.setup(dir)) continue;
    std::string command = c.command;
    for (const auto& [token, value] : {std::pair<std::string, std::string>{"$D", dir.path()}, {"$BIN", kBinary}}) {
      for (std::size_t at; (at = command.find(token)) != std::string::npos;) command.replace(at, token.size(), value);
    }
    std::string err = c.err;
    for (std::size_t at; (at = err.find("$D")) != std::string::npos;) err.replace(at, 2, dir.path());
    const ProcessResult r = RunProcess({"/bin/sh", "-c", command});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(err), std::string::npos) << r.err;
    EXPECT_EQ(dir.Entries(), c.left);
  }
}

// A FIFO cannot seek back to an index: the MP4 goes in fragments, and plays.
TEST(Video, AFifoReceivesAPlayableVideo) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo((dir / "v.mp4").c_str(), 0644), 0);
  std::string received;
  std::thread reader([&] {
    std::ifstream in(dir / "v.mp4", std::ios::binary);
    received.assign(std::istreambuf_iterator<char>(in), {});
  });
  const ProcessResult r =
      RunProcess({kBinary, "--headless", "--frames", "4", "--video-size", "320x240", "--video", dir / "v.mp4"});
  const int writer = open((dir / "v.mp4").c_str(), O_WRONLY | O_NONBLOCK);  // frees the reader should none have come
  if (writer >= 0) close(writer);
  reader.join();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::ofstream(dir / "copy.mp4", std::ios::binary) << received;
  const DecodedVideo video = DecodeVideo(dir / "copy.mp4");
  ASSERT_TRUE(video.ok) << video.error;
  EXPECT_EQ(video.frames.size(), 4u);
}

// FFmpeg's libraries are loaded for a video alone.
TEST(Video, OnlyAVideoLoadsFFmpeg) {
  ScratchDir dir;
  ProcessOptions run;
  run.environment = {"LD_DEBUG=files"};
  const ProcessResult plain = RunProcess({kBinary, "--headless", "--frames", "1", "--gif", dir / "g.gif"}, run);
  ASSERT_EQ(plain.exitCode, 0);
  EXPECT_EQ(plain.err.find("libavcodec"), std::string::npos);
  const ProcessResult video = RunProcess({kBinary, "--headless", "--frames", "1", "--video", dir / "v.mkv"}, run);
  ASSERT_EQ(video.exitCode, 0);
  EXPECT_NE(video.err.find("libavcodec"), std::string::npos);
}

// A program whose video module is missing (an installation without its
// package) says so, records nothing and exits 1; --version says why too.
TEST(Video, WithoutItsModuleTheProgramSaysSo) {
  ScratchDir dir;
  std::filesystem::copy_file(kBinary, dir / "torusdemo");
  const ProcessResult r = RunProcess({dir / "torusdemo", "--headless", "--frames", "2", "--video", dir / "v.mkv"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("torusdemo: cannot record the video: the video module cannot be loaded: "), std::string::npos)
      << r.err;
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"torusdemo"});
  const ProcessResult version = RunProcess({dir / "torusdemo", "--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_NE(version.out.find("\nvideo: none (the video module cannot be loaded: "), std::string::npos) << version.out;
}

}  // namespace
