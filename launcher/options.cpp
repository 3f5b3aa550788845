/*
 * Turns the command line into an Options value or one line of error, and holds the help text.
 * ParseOptions walks the arguments, looks each name up in kOptions, settles whether it has a value
 * and hands both to Apply, which checks the value and stores it. Rules that involve several
 * options wait until the loop has ended, so the order of the options doesn't matter to them: first
 * the video's name and size, then outputs that share a file, then what cannot go with --verify.
 * The defaults that depend on the mode come last.
 */
#include "launcher/options.h"

#include <cstring>
#include <limits>
#include <optional>

#include "host/frame_verifier.h"
#include "launcher/output_collisions.h"
#include "platform/video.h"

namespace {

// Every output asked for, for the collision check. A new kind of output adds
// its line.
std::vector<NamedOutput> Outputs(const Options& o) {
  // An empty text means the output was not asked for. The last member tells a pattern, which names
  // a file for each frame, from the name of a single file.
  std::vector<NamedOutput> outputs;
  if (!o.capturePattern.empty()) outputs.push_back({"--capture", o.capturePattern, true});
  if (!o.dumpStatePattern.empty()) outputs.push_back({"--dump-state", o.dumpStatePattern, true});
  if (!o.gifPath.empty()) outputs.push_back({"--gif", o.gifPath, false});
  if (!o.videoPath.empty()) outputs.push_back({"--video", o.videoPath, false});
  return outputs;
}

// Both the largest number that can be parsed and the sign by which RangeText leaves the upper end
// out of its message.
constexpr std::uint64_t kNoUpperBound = std::numeric_limits<std::uint64_t>::max();
constexpr int kMaxFps = 1000;
constexpr int kMaxScale = 16;
constexpr std::uint64_t kMaxHeapBytes = 1024 * 1024;

// Plain decimal digits only: no sign, no spaces, nothing after.
std::optional<std::uint64_t> ParseNumber(const std::string& text, std::uint64_t max) {
  // Without this, "" would pass as 0, as in "--fps=" or the missing side of "1920x".
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const unsigned digit = unsigned(c - '0');
    // Tests before multiplying, so value never passes max nor wraps, even when max is the largest
    // 64-bit number. With max 16, "16" has value 1 at digit 6 and (16 - 6) / 10 = 1 lets it
    // through; "17" gives (16 - 7) / 10 = 0, and 1 > 0 rejects it. The subtraction is unsigned, so
    // max must be at least 9.
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::string RangeText(std::uint64_t min, std::uint64_t max) {
  if (max == kNoUpperBound) return "a whole number from " + std::to_string(min) + " up";
  return "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
}

// Malformed text, a number above max and one below min all end in the same message, which states
// the range. On failure `value` keeps what it held.
bool ReadNumber(const std::string& option, const std::string& text, std::uint64_t min, std::uint64_t max,
                std::uint64_t& value, std::string& error) {
  const std::optional<std::uint64_t> parsed = ParseNumber(text, max);
  if (!parsed || *parsed < min) {
    error = option + ": expected " + RangeText(min, max) + ", got '" + text + "'";
    return false;
  }
  value = *parsed;
  return true;
}

// Three kinds of option: a flag (both false), one that must have a value (takesValue), and one
// that may have it (valueOptional, with takesValue false).
struct OptionInfo {
  const char* name;
  bool takesValue;
  bool valueOptional = false;  // given as --name or --name=value only
};

// The one list of known names, used by FindOption and OptionNames. A new option needs a row here
// and a branch in Apply: with the row alone it would be accepted and do nothing.
constexpr OptionInfo kOptions[] = {
    {"help", false},         {"version", false},     {"headless", false},     {"frames", true},
    {"capture", true},       {"capture-frames", true}, {"fps", true},         {"heap", true},
    {"dump-state", true},    {"gif", true},          {"scale", true},         {"fullscreen", false},
    {"square-pixels", false},
    {"video", true},         {"video-size", true},
    {"verify", false, true}, {"no-progress", false},
    {"plain", false},
};

// Matches whole names only, so "--head" is not taken for --headless. The pointer leads into the
// constant table and stays valid.
const OptionInfo* FindOption(const std::string& name) {
  for (const OptionInfo& info : kOptions) {
    if (name == info.name) return &info;
  }
  return nullptr;
}

// "1920x1080": two whole numbers, each within the sides a video may have.
bool ParseVideoSize(const std::string& text, int& width, int& height, std::string& error) {
  // Splits at the first 'x'. With none, the whole text is tried as the width and the height stays
  // unset, which is an error. In "1920x1080x2" the height would be "1080x2", which ParseNumber
  // refuses at the second 'x'.
  const std::size_t x = text.find('x');
  const std::optional<std::uint64_t> w = ParseNumber(text.substr(0, x), kMaxVideoSide);
  const std::optional<std::uint64_t> h =
      x == std::string::npos ? std::nullopt : ParseNumber(text.substr(x + 1), kMaxVideoSide);
  if (!w || !h || *w < kMinVideoSide || *h < kMinVideoSide) {
    error = "--video-size: expected WIDTHxHEIGHT such as 1920x1080, each from " + std::to_string(kMinVideoSide) +
            " to " + std::to_string(kMaxVideoSide) + ", got '" + text + "'";
    return false;
  }
  width = int(*w);
  height = int(*h);
  return true;
}

// The video's name and size fit one of the formats.
std::string VideoProblem(const Options& o, bool sizeGiven) {
  // --video-size on its own is an error even when it repeats the default size, which is why the
  // caller passes whether it was given, not its value.
  if (o.videoPath.empty()) return sizeGiven ? "--video-size needs --video" : "";
  const std::optional<VideoFormat> format = VideoFormatOf(o.videoPath);
  if (!format) return "--video: '" + o.videoPath + "' is not a video name; use " + kVideoNames;
  const std::string problem = VideoSizeProblem(*format, o.videoWidth, o.videoHeight);
  if (!problem.empty()) {
    return "--video-size " + std::to_string(o.videoWidth) + "x" + std::to_string(o.videoHeight) + ": " + problem;
  }
  return "";
}

// Applies one option with its value (empty for flags).
bool Apply(const std::string& name, const std::string& value, Options& o, bool& fpsGiven, std::string& error) {
  const std::string option = "--" + name;
  std::uint64_t n = 0;
  if (name == "help") {
    o.help = true;
  } else if (name == "version") {
    o.version = true;
  } else if (name == "headless") {
    o.headless = true;
  } else if (name == "fullscreen") {
    o.fullscreen = true;
  } else if (name == "square-pixels") {
    o.squarePixels = true;
  } else if (name == "plain") {
    o.plain = true;
  } else if (name == "frames") {
    if (!ReadNumber(option, value, 1, kNoUpperBound, n, error)) return false;
    o.frames = n;
  } else if (name == "fps") {
    if (!ReadNumber(option, value, 0, kMaxFps, n, error)) return false;
    o.fps = int(n);
    fpsGiven = true;
  } else if (name == "heap") {
    if (!ReadNumber(option, value, 0, kMaxHeapBytes, n, error)) return false;
    o.heapBytes = std::size_t(n);
  } else if (name == "scale") {
    if (!ReadNumber(option, value, 1, kMaxScale, n, error)) return false;
    o.scale = int(n);
  } else if (name == "capture" || name == "dump-state") {
    // Both patterns go through the same check before either is stored.
    if (std::string problem = CheckFramePattern(value); !problem.empty()) {
      error = option + ": " + problem;
      return false;
    }
    (name == "capture" ? o.capturePattern : o.dumpStatePattern) = value;
  } else if (name == "capture-frames") {
    std::string problem;
    if (!ParseFrameList(value, o.captureFrames, problem)) {
      error = option + ": " + problem;
      return false;
    }
  } else if (name == "verify") {
    // An empty value can only mean a bare --verify, since ParseOptions has already refused
    // "--verify=". It asks for all epochs.
    if (value.empty()) {
      o.verifyEpochs = kFrameEpochs;
    } else {
      if (!ReadNumber(option, value, 1, kFrameEpochs, n, error)) return false;
      o.verifyEpochs = int(n);
    }
  } else if (name == "no-progress") {
    o.progress = false;
  } else if (name == "gif") {
    // An empty path in Options means that no GIF was asked for, so "--gif=" would otherwise be
    // dropped without a word.
    if (value.empty()) {
      error = option + ": the file name is empty";
      return false;
    }
    o.gifPath = value;
  } else if (name == "video") {
    if (value.empty()) {
      error = option + ": the file name is empty";
      return false;
    }
    o.videoPath = value;
  } else if (name == "video-size") {
    if (!ParseVideoSize(value, o.videoWidth, o.videoHeight, error)) return false;
  }
  return true;
}

// A usage error when an option cannot go with --verify, which runs headless,
// as fast as it can, to its own last frame, and writes no files.
std::string VerifyConflict(const Options& o, bool fpsGiven) {
  if (o.verifyEpochs == 0) return "";
  // Checked in this order, and the first one given is named in the error. A scale or frame count
  // of 0 means "not given", as Apply accepts neither below 1. "--fps 0" is let through because it
  // asks for the pace --verify runs at anyway.
  const struct {
    bool given;
    const char* option;
  } conflicts[] = {
      {o.frames != 0, "--frames"},          {!o.capturePattern.empty(), "--capture"},
      {!o.captureFrames.empty(), "--capture-frames"}, {!o.dumpStatePattern.empty(), "--dump-state"},
      {!o.gifPath.empty(), "--gif"},        {fpsGiven && o.fps != 0, "--fps"},
      {o.scale != 0, "--scale"},            {o.fullscreen, "--fullscreen"},
      {o.squarePixels, "--square-pixels"},  {!o.videoPath.empty(), "--video"},
  };
  for (const auto& conflict : conflicts) {
    if (conflict.given) {
      return std::string(conflict.option) + " cannot go with --verify, which runs headless to its own last frame";
    }
  }
  return "";
}

}  // namespace

// "1,5,120-130" becomes {1,1}, {5,5}, {120,130}: a single number is a range of one. Ranges are
// kept in the order given, overlaps included. They are collected apart and moved to `ranges` at
// the end, so an error leaves the caller's list as it was.
bool ParseFrameList(const std::string& text, std::vector<FrameRange>& ranges, std::string& error) {
  std::vector<FrameRange> parsed;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // Catches "", "1,,2" and a comma at the end: for "1," the next start equals the text's length,
    // where substr still gives an empty string.
    if (item.empty()) {
      error = "empty item in frame list '" + text + "'";
      return false;
    }
    // Only the first dash splits, so "1-2-3" fails on its second half "2-3", and "-5" on its empty
    // first half.
    const std::size_t dash = item.find('-');
    const std::optional<std::uint64_t> first = ParseNumber(item.substr(0, dash), kNoUpperBound);
    const std::optional<std::uint64_t> last =
        dash == std::string::npos ? first : ParseNumber(item.substr(dash + 1), kNoUpperBound);
    if (!first || !last) {
      error = "'" + item + "' is not a frame number or a range like 120-130";
      return false;
    }
    if (*first == 0 || *last == 0) {
      error = "frame numbers start at 1, got '" + item + "'";
      return false;
    }
    if (*first > *last) {
      error = "range '" + item + "' runs backwards";
      return false;
    }
    parsed.push_back({*first, *last});
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  ranges = std::move(parsed);
  return true;
}

// The first error ends the parsing, and the options read up to then stay in the result, so callers
// must look at `error` before using them.
ParsedOptions ParseOptions(int argc, const char* const* argv) {
  ParsedOptions result;
  Options& o = result.options;
  bool fpsGiven = false;
  bool videoSizeGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {  // the end of the options; the demo takes no arguments
      if (i + 1 < argc) result.error = "unexpected argument '" + std::string(argv[i + 1]) + "'";
      break;
    }
    // A lone "-" counts as an argument here; as a value, as in "--video -", it is consumed below
    // and never reaches this test.
    if (arg.size() < 2 || arg[0] != '-') {
      result.error = "unexpected argument '" + arg + "'";
      return result;
    }
    if (arg[1] != '-') {
      result.error = "unrecognized option '" + arg + "'";
      return result;
    }
    // The first '=' ends the name, so "--gif=a=b.gif" gives the value "a=b.gif".
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const OptionInfo* info = FindOption(name);
    if (!info) {
      result.error = "unrecognized option '--" + name + "'";
      return result;
    }
    std::string value;
    if (equals != std::string::npos) {
      if (!info->takesValue && !info->valueOptional) {
        result.error = "option '--" + name + "' doesn't take a value";
        return result;
      }
      value = arg.substr(equals + 1);
      if (value.empty() && info->valueOptional) {
        result.error = "option '--" + name + "=' needs a value after '=' (or none at all)";
        return result;
      }
    } else if (info->takesValue) {
      // A following option is taken for a forgotten value, not as the value.
      if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0) {
        result.error = "option '--" + name + "' needs a value";
        return result;
      }
      // Steps over the value so that the loop doesn't read it as an option. This happens only for
      // takesValue: in "--verify 3" the 3 is left over and reported as an unexpected argument.
      value = argv[++i];
    }
    if (!Apply(name, value, o, fpsGiven, result.error)) return result;
    videoSizeGiven = videoSizeGiven || name == "video-size";
    // Returns before the checks across options, so help appears even beside options that conflict.
    // Errors in arguments before it have already been returned; those after it are not read.
    if (o.help || o.version) return result;
  }
  if (!result.error.empty()) return result;
  result.error = VideoProblem(o, videoSizeGiven);
  if (!result.error.empty()) return result;
  result.error = OutputCollision(Outputs(o));
  if (result.error.empty()) result.error = VerifyConflict(o, fpsGiven);
  // Must come before the pace is chosen: --verify implies headless, and headless makes the default
  // 0 instead of kRefreshRate. Both wait for the end of the loop because --headless may follow any
  // other option.
  if (o.verifyEpochs != 0) o.headless = true;
  if (!fpsGiven) o.fps = o.headless ? 0 : kRefreshRate;
  return result;
}

// Only the refresh rate and the default heap size are filled in from constants. The other numbers,
// such as the limits of --heap and --scale, are typed into the text and must be changed along with
// the constants above.
std::string UsageText() {
  return std::string("Usage: torusdemo [OPTION]...\n") +
         "Shows the spinning light-mapped torus until a key is pressed.\n"
         "\n"
         "      --headless            run without a window\n"
         "      --frames N            end after frame N (N >= 1), as if a key were pressed\n"
         "      --capture PATTERN     write frames as PNG files; PATTERN holds one\n"
         "                            frame-number field such as %06d (%% for a percent sign)\n"
         "      --capture-frames LIST frames to capture, e.g. 1,5,120-130 (default: all)\n"
         "      --dump-state PATTERN  write the scene state as JSON after each captured frame\n"
         "      --fps N               frames per second, 0 for as fast as possible\n"
         "                            (default " +
         std::to_string(kRefreshRate) +
         " with a window, 0 headless)\n"
         "      --heap BYTES          heap size, 0 to 1048576 (default " +
         std::to_string(kDefaultHeapBytes) +
         ")\n"
         "      --gif FILE            record the captured frames as an animated GIF\n"
         "      --video FILE          record the captured frames as a video: .mkv lossless,\n"
         "                            .mp4 H.264, .webm VP9, - lossless Matroska on\n"
         "                            standard output; 70 frames a second at --fps 0\n"
         "      --video-size SIZE     the video's WIDTHxHEIGHT (default 1600x1200, each\n"
         "                            pixel 5x6); other sizes keep 4:3 between black bars\n"
         "      --scale N             window scale, 1 to 16\n"
         "      --fullscreen          fill the screen\n"
         "      --square-pixels       show pixels square instead of at 4:3\n"
         "      --verify[=N]          run headless through every distinct frame the demo\n"
         "                            can show (the first N of its 15 epochs) and check\n"
         "                            each against the reference; exit 1 if one differs\n"
         "      --no-progress         no progress line on a terminal\n"
         "      --plain               run the demo as written, without its fast stages\n"
         "      --help                show this help and exit\n"
         "      --version             show the version and exit\n"
         "\n"
         "Exit status: 0 success, 1 the display or a file write failed, 2 bad usage,\n"
         "200-207 a run-time error of the demo.\n";
}

std::vector<std::string> OptionNames() {
  std::vector<std::string> names;
  for (const OptionInfo& info : kOptions) names.push_back(std::string("--") + info.name);
  return names;
}
