// torusdemo: reads the command line, sets up the machine and its host, and
// runs the demo.
#include <cstdio>
#include <memory>
#include <string>

#include "driver/demo.h"
#include "launcher/options.h"
#include "launcher/state_dump.h"
#include "host/frame_host.h"
#include "platform/extended.h"
#include "platform/heap.h"
#include "platform/host.h"
#include "platform/runtime_error.h"
#include "host/window.h"

namespace {

constexpr int kExitHostFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kGifFps = 70;  // the demo's own pace when it runs unthrottled

FrameHostConfig HostConfig(const Options& options) {
  FrameHostConfig config;
  config.frameLimit = options.frames;
  config.framesPerSecond = options.fps;
  config.capturePattern = options.capturePattern;
  config.captureFrames = options.captureFrames;
  config.gifPath = options.gifPath;
  config.gifFramesPerSecond = options.fps > 0 ? options.fps : kGifFps;
  if (!options.dumpStatePattern.empty()) {
    config.onCapturedFrame = [pattern = options.dumpStatePattern](std::uint64_t frame, std::string& error) {
      return WriteSceneState(FramePath(pattern, frame), frame, error);
    };
  }
  return config;
}

}  // namespace

int main(int argc, char** argv) {
  const ParsedOptions parsed = ParseOptions(argc, argv);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "torusdemo: %s\nTry 'torusdemo --help'.\n", parsed.error.c_str());
    return kExitUsage;
  }
  const Options& options = parsed.options;
  if (options.help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("torusdemo %s\nextended precision: %s\n", TORUSDEMO_VERSION, kExtendedName);
    return 0;
  }

  HeapInit(options.heapBytes);
  InstallFaultHandlers();

  std::unique_ptr<LiveView> display;
  if (!options.headless) {
    std::string reason;
    display = WindowView::Create({options.scale, options.fullscreen, options.squarePixels}, reason);
    if (!display) {
      std::fprintf(stderr, "torusdemo: cannot open a window: %s; use --headless to render without a display\n",
                   reason.c_str());
      return kExitHostFailed;
    }
  }
  const FrameHostConfig config = HostConfig(options);
  if (!config.gifPath.empty() && config.gifFramesPerSecond > 50) {
    std::fprintf(stderr,
                 "torusdemo: note: at %d frames per second some GIF delays are below 2 hundredths, "
                 "which browsers slow down\n",
                 config.gifFramesPerSecond);
  }
  FrameHost host(config, std::move(display));
  SetHost(&host);
  // Run-time errors end the process from inside; a normal return is exit 0.
  DemoMain();
  SetHost(nullptr);

  std::string error;
  if (!host.Finish(error)) {
    std::fprintf(stderr, "torusdemo: %s\n", error.c_str());
    return kExitHostFailed;
  }
  return 0;
}
