// torusdemo on a web page: the page passes its URL parameters frames, fps,
// heap and plain as the options of the same names, checked as on the command
// line.
#include <cstdio>
#include <cstdlib>

#include "driver/demo.h"
#include "fast/stages.h"
#include "host/web_host.h"
#include "launcher/options.h"
#include "platform/heap.h"
#include "platform/host.h"
#include "platform/runtime_error.h"

namespace {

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
  InstallFaultHandlers();

  WebHost host({options.frames, options.fps});
  SetHost(&host);
  ChooseStages(options.plain);
  // Run-time errors end the program from inside, as on the command line.
  DemoMain();
  SetHost(nullptr);
  // Once the demo has waited for the page, main no longer returns to its
  // caller (the waits unwound it), so the end is reported by exit.
  std::exit(0);
}
