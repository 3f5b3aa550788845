// torusdemo.exe run under Wine: what differs on Windows is tested here (line
// ends, UTF-8 paths, the replacing of files); the reference run, the run-time
// errors and the window come from the suite's own process tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tests/png_reader.h"
#include "tests/process.h"

namespace {

ProcessResult RunDemo(std::vector<std::string> args) {
  args.insert(args.begin(), TORUSDEMO_BINARY);
  return RunProcess(args);
}

TEST(WindowsProgram, BadCommandLinesExitTwoWithTwoLinesInCrLf) {
  // This build records no video: --video is bad usage too.
  for (const char* bad : {"--bogus", "--frames=0", "--capture=frame.png", "--heap=1048577", "--video=v.mkv"}) {
    SCOPED_TRACE(bad);
    ScratchDir dir;
    const ProcessResult r = RunDemo({"--headless", "--frames", "2", "--capture", dir / "f%d.png", bad});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(std::regex_match(r.err, std::regex("torusdemo: [^\r\n]+\r\nTry 'torusdemo --help'\\.\r\n"))) << r.err;
    EXPECT_TRUE(dir.Entries().empty());
  }
}

TEST(WindowsProgram, TooSmallAHeapIsError203WithOneCrLf) {
  const ProcessResult r = RunDemo({"--headless", "--heap", "1000"});
  EXPECT_EQ(r.exitCode, 203);
  EXPECT_TRUE(std::regex_match(r.out, std::regex("Runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n"))) << r.out;
  EXPECT_EQ(r.err, "");
}

TEST(WindowsProgram, WritesAndReplacesFilesUnderUtf8Names) {
  ScratchDir dir;
  const std::string folder = dir / "Zürich 雪";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  const std::string png = folder + "/bild-1.png", gif = folder + "/schleife-ü.gif";
  std::ofstream(png) << "old";
  std::ofstream(gif) << "old";
  const ProcessResult r = RunDemo({"--headless", "--frames", "1", "--capture", folder + "/bild-%d.png", "--gif", gif,
                                   "--dump-state", folder + "/zustand-%d.json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Both old files replaced whole, the dump new, and no temporary file left.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"bild-1.png", "schleife-ü.gif", "zustand-1.json"}));
  EXPECT_TRUE(ReadPng(png).ok);
  std::ifstream in(gif, std::ios::binary);
  std::string head(6, '\0');
  in.read(head.data(), 6);
  EXPECT_EQ(head, "GIF89a");

  // A missing folder is found before the run and named in UTF-8.
  const std::string missing = dir / "fehlt-ß/f%d.png";
  const ProcessResult failed = RunDemo({"--headless", "--frames", "1", "--capture", missing});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_NE(failed.err.find(dir / "fehlt-ß"), std::string::npos) << failed.err;
}

TEST(WindowsProgram, GifToStandardOutputIsTheFileByteForByte) {
  // Standard output takes raw bytes: no LF of the GIF becomes CR LF.
  ScratchDir dir;
  const ProcessResult file = RunDemo({"--headless", "--frames", "3", "--fps", "25", "--gif", dir / "a.gif"});
  ASSERT_EQ(file.exitCode, 0) << file.err;
  const ProcessResult piped = RunDemo({"--headless", "--frames", "3", "--fps", "25", "--gif", "-"});
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  std::ifstream in(dir / "a.gif", std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_GT(written.size(), 1000u);
  EXPECT_TRUE(piped.out == written) << piped.out.size() << " bytes piped, " << written.size() << " in the file";
}

}  // namespace
