#include "launcher/options.h"

#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>

#include "platform/video.h"

namespace {

constexpr std::uint64_t kNoUpperBound = std::numeric_limits<std::uint64_t>::max();
constexpr int kMaxFps = 1000;
constexpr int kMaxScale = 16;
constexpr std::uint64_t kMaxHeapBytes = 1024 * 1024;

// Plain decimal digits only: no sign, no spaces, nothing after.
std::optional<std::uint64_t> ParseNumber(const std::string& text, std::uint64_t max) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const unsigned digit = unsigned(c - '0');
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::string RangeText(std::uint64_t min, std::uint64_t max) {
  if (max == kNoUpperBound) return "a whole number from " + std::to_string(min) + " up";
  return "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
}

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

struct OptionInfo {
  const char* name;
  bool takesValue;
};

constexpr OptionInfo kOptions[] = {
    {"help", false},         {"version", false},     {"headless", false},     {"frames", true},
    {"capture", true},       {"capture-frames", true}, {"fps", true},         {"heap", true},
    {"dump-state", true},    {"gif", true},          {"scale", true},         {"fullscreen", false},
    {"square-pixels", false},
    {"plain", false},
};

const OptionInfo* FindOption(const std::string& name) {
  for (const OptionInfo& info : kOptions) {
    if (name == info.name) return &info;
  }
  return nullptr;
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
  } else if (name == "gif") {
    if (value.empty()) {
      error = option + ": the file name is empty";
      return false;
    }
    o.gifPath = value;
  }
  return true;
}

// The folder `folder` names, as one spelling for each folder: from the root with
// links resolved as far as the folders exist, the rest with "." and ".." taken
// lexically. Where the working folder is gone, relative names stay as given,
// "." and ".." still resolved, so they compare among themselves.
std::filesystem::path ResolveFolder(const std::string& folder) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  if (error) return std::filesystem::path(folder).lexically_normal();
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal() : resolved;
}

#ifdef _WIN32
// Either slash separates folders, and names differ in more than ASCII case.
constexpr char kSeparators[] = "/\\";
#else
constexpr char kSeparators[] = "/";
#endif

// `name` spelled as the system tells names apart: on Windows with '/' for
// every separator and ASCII letters in lower case, elsewhere as it is. Used
// only to compare; files keep the names given.
std::string Comparable(std::string name) {
#ifdef _WIN32
  for (char& c : name) {
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
#endif
  return name;
}

// `path` with its folder part resolved, so that "f%d", "./f%d", "x/../f%d" and
// "link/f%d" for a link to "." agree, spelled by Comparable; the part after
// the last separator is otherwise as it is.
std::string FromRoot(const std::string& path) {
  const std::size_t slash = path.find_last_of(kSeparators);
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string root = Comparable(ResolveFolder(folder).string());
  if (root.empty() || root.back() != '/') root += '/';
  return root + Comparable(slash == std::string::npos ? path : path.substr(slash + 1));
}

// The literal text after the field may hold separators and letters too.
FramePattern PatternFromRoot(const std::string& text) {
  FramePattern pattern;
  ParseFramePattern(text, pattern);
  pattern.prefix = FromRoot(pattern.prefix);
  pattern.suffix = Comparable(pattern.suffix);
  return pattern;
}

// A usage error when two outputs could write the same file.
std::string Collision(const Options& o) {
  const bool capture = !o.capturePattern.empty(), dump = !o.dumpStatePattern.empty();
  const bool gif = !o.gifPath.empty() && o.gifPath != "-";
  if (capture && dump && PatternsMayCollide(PatternFromRoot(o.capturePattern), PatternFromRoot(o.dumpStatePattern))) {
    return "--capture '" + o.capturePattern + "' and --dump-state '" + o.dumpStatePattern +
           "' could name the same file; give them different names";
  }
  const struct {
    bool given;
    const char* option;
    const std::string& pattern;
  } patterns[] = {{capture, "--capture", o.capturePattern}, {dump, "--dump-state", o.dumpStatePattern}};
  for (const auto& p : patterns) {
    if (p.given && gif && PatternNames(PatternFromRoot(p.pattern), FromRoot(o.gifPath))) {
      return "--gif '" + o.gifPath + "' is also a file of " + p.option + " '" + p.pattern +
             "'; give them different names";
    }
  }
  return "";
}

}  // namespace

bool ParseFrameList(const std::string& text, std::vector<FrameRange>& ranges, std::string& error) {
  std::vector<FrameRange> parsed;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (item.empty()) {
      error = "empty item in frame list '" + text + "'";
      return false;
    }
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

ParsedOptions ParseOptions(int argc, const char* const* argv) {
  ParsedOptions result;
  Options& o = result.options;
  bool fpsGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {  // the end of the options; the demo takes no arguments
      if (i + 1 < argc) result.error = "unexpected argument '" + std::string(argv[i + 1]) + "'";
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      result.error = "unexpected argument '" + arg + "'";
      return result;
    }
    if (arg[1] != '-') {
      result.error = "unrecognized option '" + arg + "'";
      return result;
    }
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const OptionInfo* info = FindOption(name);
    if (!info) {
      result.error = "unrecognized option '--" + name + "'";
      return result;
    }
    std::string value;
    if (equals != std::string::npos) {
      if (!info->takesValue) {
        result.error = "option '--" + name + "' doesn't take a value";
        return result;
      }
      value = arg.substr(equals + 1);
    } else if (info->takesValue) {
      // A following option is taken for a forgotten value, not as the value.
      if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0) {
        result.error = "option '--" + name + "' needs a value";
        return result;
      }
      value = argv[++i];
    }
    if (!Apply(name, value, o, fpsGiven, result.error)) return result;
    if (o.help || o.version) return result;
  }
  if (!result.error.empty()) return result;
  result.error = Collision(o);
  if (!fpsGiven) o.fps = o.headless ? 0 : kRefreshRate;
  return result;
}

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
         "      --scale N             window scale, 1 to 16\n"
         "      --fullscreen          fill the screen\n"
         "      --square-pixels       show pixels square instead of at 4:3\n"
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
