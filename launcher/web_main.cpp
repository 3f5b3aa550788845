// torusdemo on a web page: the page passes its URL parameters frames, fps,
// heap, verify and plain as the options of the same names, checked as on the
// command line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/demo.h"
#include "fast/stages.h"
#include "host/web_host.h"
#include "launcher/options.h"
#include "launcher/run_watch.h"
#include "platform/heap.h"
#include "platform/host.h"
#include "platform/runtime_error.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

}  // namespace

int main(int argc, char** argv) {
  const ParsedOptions parsed = ParseOptions(argc, argv);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "torusdemo: %s\n", parsed.error.c_str());
    return kExitUsage;
  }
  const Options& options = parsed.options;
  HeapInit(options.heapBytes);
  InstallStackOverflowHandler();

  // --verify runs headless, its progress and outcome in the text screen.
  const bool headless = options.verifyEpochs != 0;
  RunWatch watch(options, headless ? ProgressMeter::Show(ShowPageStatus) : nullptr);
  WebHost host({watch.LastFrame(), options.fps, headless, [&watch](std::uint64_t frame) { return watch.ShownFrame(frame); }});
  SetHost(&host);
  ChooseStages(options.plain);
  // Run-time errors end the program from inside, as on the command line.
  DemoMain();
  SetHost(nullptr);
  bool failed = false;
  const std::string verified = watch.Finish(failed);
  if (!verified.empty()) std::printf("%s\n", verified.c_str());
  if (failed) std::exit(kExitFailed);
  // Once the demo has waited for the page, main no longer returns to its
  // caller (the waits unwound it), so the end is reported by exit.
  std::exit(0);
}
