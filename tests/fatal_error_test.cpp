#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "tests/process.h"

namespace {

// "Runtime error NNN at XXXX:YYYY." with CR LF, and the number as exit code.
void ExpectRuntimeError(const ProcessResult& result, int code) {
  EXPECT_EQ(result.exitCode, code);
  const std::regex message("Runtime error " + std::to_string(code) + " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n");
  EXPECT_TRUE(std::regex_match(result.out, message)) << "stdout: " << result.out;
  EXPECT_EQ(result.err, "");
}

TEST(FatalErrors, EachFailingOperationReportsItsError) {
  const struct {
    const char* operation;
    int code;
  } cases[] = {
      {"divide", 200},          // the projection divides by zero
      {"normalize-zero", 207},  // 0 / 0 in the geometry
      {"store-overflow", 205},  // a cross product of 2^200 stored into a Real6
      {"round-extended", 207},  // 2^40 does not fit 32 bits
      {"real6-multiply", 205},  // the face drawing's own arithmetic overflows
      {"round-real6", 207},
      {"round-real6-low", 207},
      {"draw-round-real6", 207},  // a face drawn at a corner beyond 32 bits
      {"draw-round-transformed", 207},  // the same, rounded from the transform's doubles
      {"release-outside", 204},
      {"heap-full", 203},
      {"stack", 202},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    ExpectRuntimeError(RunProcess({TORUSDEMO_PROBE, c.operation}), c.code);
  }
  // The demo's stages as written fail alike.
  for (const auto& c : cases) {
    if (std::strncmp(c.operation, "d", 1) != 0) continue;  // divide and draw-…: the stages
    SCOPED_TRACE(std::string("--plain ") + c.operation);
    ExpectRuntimeError(RunProcess({TORUSDEMO_PROBE, "--plain", c.operation}), c.code);
  }
}

TEST(FatalErrors, AFileBeingWrittenLeavesNoTemporary) {
  // The temporary is still open when the error's clean-up removes it.
  ScratchDir dir;
  ExpectRuntimeError(RunProcess({TORUSDEMO_PROBE, "heap-full-writing", dir / "g.gif"}), 203);
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(FatalErrors, TooSmallAHeapStopsTheStartUp) {
  ScratchDir dir;
  // The two blocks need 129536 bytes; one byte less cannot hold the light map.
  ExpectRuntimeError(RunProcess({TORUSDEMO_BINARY, "--headless", "--heap", "129535", "--capture", dir / "f%d.png"}),
                     203);
  EXPECT_TRUE(dir.Entries().empty());
  const ProcessResult exact = RunProcess({TORUSDEMO_BINARY, "--headless", "--heap", "129536", "--frames", "1"});
  EXPECT_EQ(exact.exitCode, 0) << exact.out << exact.err;
  EXPECT_EQ(exact.out, "");
}

}  // namespace
