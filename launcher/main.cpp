// torusdemo: reads the command line, sets up the machine and its host, runs
// the demo, and reports how it went in the exit code.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "fast/stages.h"
#include "host/frame_host.h"
#include "host/frame_pattern.h"
#include "host/gif_file.h"
#include "host/output_file.h"
#include "launcher/options.h"
#include "launcher/process_setup.h"
#include "launcher/run_watch.h"
#include "launcher/state_dump.h"
#include "launcher/stop_signals.h"
#include "launcher/video_loader.h"
#include "launcher/window_loader.h"
#include "platform/heap.h"
#include "platform/host.h"
#include "platform/runtime_error.h"
#include "platform/video.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// Below this pace every GIF delay is at least 2 hundredths.
constexpr int kGifSmoothFps = 50;

// `text` safe for a terminal: control characters (and their UTF-8 forms
// U+0080 to U+009F) are shown as escapes, never sent as they are.
std::string Printable(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool c1 = c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9f;
    if (c >= 0x20 && c != 0x7f && !c1) {
      out += char(c);
      continue;
    }
    const unsigned code = c1 ? static_cast<unsigned char>(text[++i]) : c;
    char escape[8];
    std::snprintf(escape, sizeof escape, c1 ? "\\u%04x" : "\\x%02x", code);
    out += code == '\n' ? "\\n" : code == '\t' ? "\\t" : code == '\r' ? "\\r" : escape;
  }
  return out;
}

void Say(const std::string& message) { std::fprintf(stderr, "torusdemo: %s\n", Printable(message).c_str()); }

// Writes the help or the version; false when standard output took it not.
bool WriteOut(const std::string& text, std::string& error) {
  errno = 0;
  const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 && !std::ferror(stdout);
  if (!written) error = std::string("cannot write to standard output: ") + std::strerror(errno ? errno : EIO);
  return written;
}

// The first frame an output of the per-frame patterns is written for.
std::uint64_t FirstSelectedFrame(const Options& options) {
  if (options.captureFrames.empty()) return 1;
  std::uint64_t first = options.captureFrames.front().first;
  for (const FrameRange& range : options.captureFrames) first = std::min(first, range.first);
  return first;
}

// Each output's folder exists and is writable and no target is a folder:
// found out before anything is drawn.
bool CheckOutputs(const Options& options, std::string& error) {
  const std::uint64_t first = FirstSelectedFrame(options);
  for (const std::string* pattern : {&options.capturePattern, &options.dumpStatePattern}) {
    if (!pattern->empty() && !CheckOutputTarget(FramePath(*pattern, first), error)) return false;
  }
  return (options.gifPath.empty() || CheckOutputTarget(options.gifPath, error)) &&
         (options.videoPath.empty() || CheckOutputTarget(options.videoPath, error));
}

// The video the options ask for, its codec started; nullptr when none is asked
// for or it cannot be made (`error` says why then).
std::unique_ptr<FrameRecorder> StartVideo(const Options& options, std::string& error) {
  if (options.videoPath.empty()) return nullptr;
  VideoOptions video;
  video.path = options.videoPath;
  video.width = options.videoWidth;
  video.height = options.videoHeight;
  video.framesPerSecond = options.fps > 0 ? options.fps : kRefreshRate;
  video.squarePixels = options.squarePixels;
  std::unique_ptr<FrameRecorder> recorder = OpenVideoRecorder(video, error);
  if (!recorder) error = "cannot record the video: " + error;
  return recorder;
}

FrameHostConfig HostConfig(const Options& options, RunWatch& watch) {
  FrameHostConfig config;
  config.frameLimit = watch.LastFrame();
  config.onShownFrame = [&watch](std::uint64_t frame) { return watch.ShownFrame(frame); };
  config.framesPerSecond = options.fps;
  config.capturePattern = options.capturePattern;
  config.captureFrames = options.captureFrames;
  config.gifPath = options.gifPath;
  config.stopRequest = StopRequest();
  if (!options.dumpStatePattern.empty()) {
    config.onCapturedFrame = [pattern = options.dumpStatePattern](std::uint64_t frame, std::string& error) {
      return WriteSceneState(FramePath(pattern, frame), "--dump-state", frame, error);
    };
  }
  return config;
}

// The outcome of a run the demo ended by itself: what went wrong, or that the
// captures selected no frame at all.
int Report(FrameHost& host, const Options& options) {
  const bool outputs = !options.capturePattern.empty() || !options.dumpStatePattern.empty() ||
                       !options.gifPath.empty() || !options.videoPath.empty();
  // With no frame captured nothing failed and nothing was written.
  if (outputs && host.FramesCaptured() == 0) {
    std::string list;
    for (const FrameRange& range : options.captureFrames) {
      if (!list.empty()) list += ',';
      list += std::to_string(range.first);
      if (range.last != range.first) list += '-' + std::to_string(range.last);
    }
    const std::uint64_t shown = host.FramesShown();
    const std::string selected = "--capture-frames " + list + " selects none of the " + std::to_string(shown) +
                                 (shown == 1 ? " frame" : " frames") + " shown";
    if (!options.gifPath.empty()) {
      Say("cannot write " + options.gifPath + ": " + selected + ", and a GIF needs one");
      return kExitFailed;
    }
    if (!options.videoPath.empty()) {
      Say("cannot write " + (options.videoPath == "-" ? "standard output" : options.videoPath) + ": " + selected +
          ", and a video needs one");
      return kExitFailed;
    }
    Say("warning: " + selected + "; nothing was written");
    return 0;
  }
  std::string error;
  if (!host.Finish(error)) {
    Say(error);
    return kExitFailed;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  TreatWriteSignalsAsErrors();
  const std::vector<std::string> arguments = CommandLineArguments(argc, argv);
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  const ParsedOptions parsed = ParseOptions(int(pointers.size()), pointers.data());
  if (!parsed.error.empty()) {
    Say(parsed.error);
    std::fputs("Try 'torusdemo --help'.\n", stderr);
    return kExitUsage;
  }
  const Options& options = parsed.options;
  std::string error;
  if (options.help || options.version) {
    // The stages the run would use, then the video formats.
    std::string version = "torusdemo " TORUSDEMO_VERSION "\n";
    if (options.version) version += StageReport(options.plain) + "video: " + VideoFormats() + "\n";
    if (!WriteOut(options.help ? UsageText() : version, error)) {
      Say(error);
      return kExitFailed;
    }
    return 0;
  }
  if (!options.videoPath.empty() && !VideoBuilt()) {
    Say("--video: this build of torusdemo records no video");
    std::fputs("Try 'torusdemo --help'.\n", stderr);
    return kExitUsage;
  }
  if (!CheckOutputs(options, error)) {
    Say(error);
    return kExitFailed;
  }
  GuardStandardDescriptors();

  HeapInit(options.heapBytes);
  InstallStackOverflowHandler();
  SetRuntimeErrorCleanup(CloseAndRemoveTemporaries);
  // A library may end the process itself with exit(): Xlib does when the
  // display goes away. No temporary may stay behind then either.
  std::atexit(CloseAndRemoveTemporaries);
  InstallStopSignals();

  std::unique_ptr<FrameRecorder> video = StartVideo(options, error);
  if (!options.videoPath.empty() && !video) {
    Say(error);
    return kExitFailed;
  }
  std::unique_ptr<LiveView> display;
  if (!options.headless) {
    std::string reason;
    display = OpenWindowView({options.scale, options.fullscreen, options.squarePixels}, reason);
    if (!display) {
      Say("cannot open a window: " + reason + "; use --headless to render without a display");
      return kExitFailed;
    }
  }
  if (!options.gifPath.empty() && GifFramesPerSecond(options.fps) > kGifSmoothFps) {
    Say("note: at " + std::to_string(GifFramesPerSecond(options.fps)) +
        " frames per second some GIF delays are below 2 hundredths, which browsers slow down");
  }
  int exitCode = 0;
  {
    // The progress line where a headless run's end is known and a terminal shows it.
    const bool progress = options.progress && options.headless && StandardErrorIsTerminal();
    RunWatch watch(options, progress ? StandardErrorLine() : nullptr);
    FrameHost host(HostConfig(options, watch), std::move(display), std::move(video));
    SetHost(&host);
    ChooseStages(options.plain);
    // Run-time errors end the process from inside, with their own exit code.
    DemoMain();
    SetHost(nullptr);
    bool failed = false;
    const std::string verified = watch.Finish(failed);
    exitCode = Report(host, options);
    if (!verified.empty() && !WriteOut(verified + "\n", error)) {
      Say(error);
      failed = true;
    }
    if (exitCode == 0 && failed) exitCode = kExitFailed;
  }
  if (exitCode == 0 && StopSignal() != 0) {
    std::fflush(nullptr);
    EndBySignal(StopSignal());
  }
  return exitCode;
}
