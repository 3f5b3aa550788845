// The command line: GNU-style long options, as `--name value` or `--name=value`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/frame_host.h"
#include "host/frame_pattern.h"
#include "host/video_format.h"
#include "platform/heap.h"

struct Options {
  bool help = false;
  bool version = false;
  bool headless = false;
  std::uint64_t frames = 0;  // 0: until a key is pressed
  std::string capturePattern;
  std::vector<FrameRange> captureFrames;  // empty: every frame
  int fps = 0;                            // the pace; the mode's refresh rate with a window unless given
  std::size_t heapBytes = kDefaultHeapBytes;
  std::string dumpStatePattern;
  std::string gifPath;
  int scale = 0;  // 0: the window picks
  bool fullscreen = false;
  bool squarePixels = false;
  // --video and --video-size.
  std::string videoPath;  // empty: no video
  int videoWidth = kDefaultVideoWidth;
  int videoHeight = kDefaultVideoHeight;
  // --verify: the epochs whose frames are checked against the reference, 0 for no check.
  int verifyEpochs = 0;
  bool progress = true;  // a progress line on a terminal where the run's end is known
  bool plain = false;  // the demo's stages as written, without their fast twins
};

struct ParsedOptions {
  Options options;
  std::string error;  // empty when the command line is good
};

// Reads argv[1..argc-1]. Stops at --help or --version. On bad input the error
// is one line naming the problem, without the program name.
ParsedOptions ParseOptions(int argc, const char* const* argv);

// "1,5,120-130": frame numbers from 1 and inclusive ranges. False with the
// reason in `error` when malformed.
bool ParseFrameList(const std::string& text, std::vector<FrameRange>& ranges, std::string& error);

std::string UsageText();

// Every long option the parser knows, as "--name".
std::vector<std::string> OptionNames();
