// The torusdemo program as a process: its command line, its exit codes and the
// files a headless run leaves.
#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <thread>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "fast/stages.h"
#include "host/colour.h"
#include "tests/png_reader.h"
#include "tests/process.h"
#include "tests/launcher_support.h"

namespace {

// The colour registers the demo loads, as 6-bit values.
void ExpectedColour(int index, int rgb[3]) {
  const int i = index % 32;
  // Each row is the red, green and blue of a 32-step ramp at step i. With i at most 31, 2 * i tops
  // out at 62 and 32 + i at 63, so the values stay within 6 bits.
  const int ramps[4][3] = {{0, 0, i}, {0, 2 * i, 32 + i}, {i, 0, 0}, {32 + i, 2 * i, 0}};
  // The index is tested before the table is read, because index / 32 would run past the four rows
  // from 128 on; those registers are expected black. Index 40 gives row 1 and step 8, so {0, 16,
  // 40}.
  for (int c = 0; c < 3; ++c) rgb[c] = index < 128 ? ramps[index / 32][c] : 0;
}


TEST(Launcher, BadCommandLinesExitWithUsageErrorAndWriteNothing) {
  const struct {
    std::vector<std::string> args;
    std::string named;  // what the first line must mention
  } cases[] = {
      {{"--bogus"}, "'--bogus'"},
      {{"-x"}, "'-x'"},
      {{"stray"}, "'stray'"},
      {{"--frames"}, "'--frames'"},
      {{"--frames", "0"}, "'0'"},
      {{"--frames", "-1"}, "'-1'"},
      {{"--frames", "two"}, "'two'"},
      {{"--frames", "99999999999999999999"}, "'99999999999999999999'"},
      {{"--fps", "-5"}, "--fps"},
      {{"--fps", "100000"}, "--fps"},
      {{"--heap", "1048577"}, "--heap"},
      {{"--scale", "0"}, "--scale"},
      {{"--scale=17"}, "--scale"},
      {{"--headless=1"}, "--headless"},
      {{"--capture", "frame.png"}, "'frame.png'"},
      {{"--capture", "f%s.png"}, "'%s'"},
      {{"--capture", "f%d-%d.png"}, "more than one"},
      {{"--dump-state", "state.json"}, "--dump-state"},
      {{"--capture-frames", "5-3"}, "'5-3'"},
      {{"--capture-frames", "1,,2"}, "empty item"},
      {{"--capture-frames", "0"}, "'0'"},
      {{"--capture-frames", "x"}, "'x'"},
      {{"--gif"}, "'--gif'"},
      {{"--capture", "f%#d"}, "'#'"},  // '#' means nothing for d
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    // Captures and dumps are asked for first: the bad option must stop the run
    // before any of them is written.
    std::vector<std::string> args = {"--headless", "--frames", "2", "--capture", dir / "f%d.png",
                                     "--dump-state", dir / "s%d.json"};
    // The bad arguments go last, so '--frames' and '--gif' end the command line with no value
    // after them, and a bad --capture or --dump-state follows a good one that must not hide it.
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult r = RunDemo(args);
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> lines = Lines(r.err);
    // The lines are indexed below, so a wrong count ends the test here and the remaining cases do
    // not run.
    ASSERT_EQ(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines[0].rfind("torusdemo: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.named), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], kHelpPointer);
    // The folder was made for this case, so an entry here would come from this run.
    EXPECT_TRUE(dir.Entries().empty());
  }
}

TEST(Launcher, HelpAndVersion) {
  const ProcessResult help = RunDemo({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("Usage: torusdemo", 0), 0u);
  // The space after '--capture ' and '--video ' keeps '--capture-frames' and '--video-size' from
  // matching in their place.
  for (const char* option : {"--headless", "--frames", "--capture ", "--capture-frames", "--dump-state", "--fps",
                             "--heap", "--gif", "--scale", "--fullscreen", "--square-pixels", "--plain", "--version",
                             "--video ", "--video-size"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }

  const ProcessResult version = RunDemo({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.err, "");
  const std::string video =
#if TORUS_VIDEO
      "video: .mkv (FFV1), .mp4 (H.264), .webm (VP9), - (FFV1 in Matroska)\n";
#else
      "video: none (this build records no video)\n";
#endif
  // StageReport runs in the test process here while the program prints its own text, so both must
  // name the same stages for the two to match.
  EXPECT_EQ(version.out, "torusdemo " TORUSDEMO_VERSION "\n" + StageReport(false) + video);
  // --plain names every stage plain.
  const ProcessResult plain = RunDemo({"--plain", "--version"});
  EXPECT_EQ(plain.exitCode, 0);
  EXPECT_EQ(plain.out, "torusdemo " TORUSDEMO_VERSION "\n" + StageReport(true) + video);
  // The comparison above has StageReport(true) on its expected side, so a wrong stage name could
  // match itself; this looks at the text directly.
  EXPECT_EQ(StageReport(true).find("fast"), std::string::npos);
}

TEST(Launcher, HeadlessRunCapturesEachFrameWithTheDemoPalette) {
  ScratchDir dir;
  const ProcessResult r = RunDemo({"--headless", "--frames", "3", "--capture", dir / "f%04d.png"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(dir.Entries(), (std::vector<std::string>{"f0001.png", "f0002.png", "f0003.png"}));
  for (const std::string& name : dir.Entries()) {
    SCOPED_TRACE(name);
    const PngImage image = ReadPng(dir / name);
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.width, 320u);
    EXPECT_EQ(image.height, 200u);
    EXPECT_EQ(image.bitDepth, 8);
    EXPECT_EQ(image.colourType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(image.pixels.size(), 64000u);
    // The loop below reads entries up to 255, so a shorter palette must stop the test first.
    ASSERT_EQ(image.palette.size(), 256u);
    for (int i = 0; i < 256; ++i) {
      int rgb[3];
      ExpectedColour(i, rgb);
      // The file holds 8-bit colours, so the 6-bit registers are scaled before comparing: register
      // 127 is {63, 62, 0}, which becomes 255, 251 and 0.
      EXPECT_EQ(image.palette[i].red, Dac6To8(std::uint8_t(rgb[0]))) << i;
      EXPECT_EQ(image.palette[i].green, Dac6To8(std::uint8_t(rgb[1]))) << i;
      EXPECT_EQ(image.palette[i].blue, Dac6To8(std::uint8_t(rgb[2]))) << i;
    }
  }
}

TEST(Launcher, CapturesAndDumpsOnlyTheChosenFrames) {
  ScratchDir dir;
  // The / of ScratchDir binds tighter than +, so the path is complete before the option name is
  // put in front of it.
  const ProcessResult r = RunDemo({"--headless", "--frames=5", "--capture=" + dir / "f%d.png",
                                   "--capture-frames=2,4-9", "--dump-state", dir / "s%d.json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The run ends at frame 5, so 4-9 yields frames 4 and 5 without an error, and the one list
  // governs captures and dumps alike.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"f2.png", "f4.png", "f5.png", "s2.json", "s4.json", "s5.json"}));
  std::ifstream in(dir / "s4.json");
  std::stringstream text;
  text << in.rdbuf();
  // parse throws on malformed text and at() on a missing key; gtest reports either as a failure of
  // this test.
  const nlohmann::json state = nlohmann::json::parse(text.str());
  EXPECT_EQ(state.at("frame").get<long long>(), 4);
  EXPECT_EQ(state.at("FrameCount").get<long long>(), 4);
}

TEST(Launcher, DumpStateWorksWithoutCapture) {
  ScratchDir dir;
  const ProcessResult r =
      RunDemo({"--headless", "--frames", "2", "--capture-frames", "2", "--dump-state", dir / "state-%06d.json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"state-000002.json"});
}

TEST(Launcher, WriteFailureIsOneLineAndExitOne) {
  ScratchDir dir;
  const std::string missing = dir / "missing/f%d.png";
  ProcessResult r = RunDemo({"--headless", "--frames", "3", "--capture", missing});
  EXPECT_EQ(r.exitCode, 1);
  // Frames count from 1, so the first name to fail is f1.png. Comparing the whole text also
  // catches a second line.
  EXPECT_EQ(r.err, "torusdemo: cannot write " + dir / "missing/f1.png" + ": the folder " + dir / "missing" +
                       " does not exist\n");
  EXPECT_TRUE(dir.Entries().empty());

  // The second frame's name is taken by a folder: frame 1 stays, and no
  // temporary file is left beside it.
  ASSERT_EQ(mkdir((dir / "f2.png").c_str(), 0755), 0);
  r = RunDemo({"--headless", "--frames", "3", "--capture", dir / "f%d.png"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "torusdemo: cannot write " + dir / "f2.png" + ": Is a directory\n");
  // f3.png is absent as well: the run ends at the frame it cannot write.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"f1.png", "f2.png"}));

  r = RunDemo({"--headless", "--frames", "3", "--dump-state", dir / "missing/s%d.json"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "torusdemo: cannot write " + dir / "missing/s1.json" + ": the folder " + dir / "missing" +
                       " does not exist\n");
}

TEST(Launcher, FpsHoldsThePace) {
  // Ten frames at 50 per second take a fifth of a second, the first included.
  const auto start = std::chrono::steady_clock::now();
  const ProcessResult r = RunDemo({"--headless", "--frames", "10", "--fps", "50"});
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Ten frames of 20 ms make 200 ms, and 10 ms is left as slack. Pacing just the nine gaps between
  // frames would take about 180 ms and could fail here.
  EXPECT_GE(elapsed, std::chrono::milliseconds(190));
  // This bound is loose because the time includes starting the process.
  EXPECT_LT(elapsed, std::chrono::seconds(10));
}

}  // namespace
