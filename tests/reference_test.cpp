// Runs the program headless and compares its frames and scene states with the
// reference, computed independently with exact fractions: frames pixel by
// pixel outside the text cells (their glyphs depend on the font), states value
// by value, every Real6 by its 12 hex digits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/png_reader.h"
#include "tests/process.h"

namespace {

// One run of the program serves both tests: the suite's set-up leaves its frames and states in a
// scratch folder, and the tests only read them. The exit code, also shared, is checked first in
// each test, because the files mean nothing after a failed run. Pictures are compared byte by byte
// against raw files. States go through a recursive JSON comparison that names the differing place,
// then through a plain text comparison.
const std::string kReference = std::string(TORUSDEMO_TEST_DATA) + "/reference/";

// A file that cannot be opened gives "", which the callers' size checks or the JSON parser then
// turn into a failure.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first place where two JSON values differ, as a path, or "".
std::string FirstDifference(const nlohmann::json& ours, const nlohmann::json& reference, const std::string& path) {
  // The parser keeps whole numbers and fractions as different types, so 1 against 1.0 already
  // counts as a difference here.
  if (ours.type() != reference.type()) return path + " (type)";
  if (ours.is_array()) {
    if (ours.size() != reference.size()) return path + " (length)";
    for (std::size_t i = 0; i < ours.size(); ++i) {
      const std::string d = FirstDifference(ours[i], reference[i], path + "[" + std::to_string(i) + "]");
      if (!d.empty()) return d;
    }
    return "";
  }
  if (ours.is_object()) {
    for (const auto& [key, value] : reference.items()) {
      if (!ours.contains(key)) return path + "." + key + " (missing)";
      const std::string d = FirstDifference(ours[key], value, path + "." + key);
      if (!d.empty()) return d;
    }
    // Every reference key was found in ours by now, so a different size can only mean keys that
    // the reference lacks.
    return ours.size() == reference.size() ? "" : path + " (extra keys)";
  }
  // For {"a":[1,2]} against {"a":[1,3]} the result is ".a[1]: ours 2, reference 3".
  return ours == reference ? "" : path + ": ours " + ours.dump() + ", reference " + reference.dump();
}

class ReferenceRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new ScratchDir;
    result = new ProcessResult(RunProcess({TORUSDEMO_BINARY, "--headless", "--frames", "30", "--capture-frames",
                                           "1-3,30", "--capture", *dir / "frame-%06d.png", "--dump-state",
                                           *dir / "state-%06d.json"}));
  }
  static void TearDownTestSuite() {
    delete result;
    delete dir;
  }
  // Static, since GoogleTest makes a new fixture object for each test.
  static ScratchDir* dir;
  static ProcessResult* result;
};
ScratchDir* ReferenceRun::dir;
ProcessResult* ReferenceRun::result;

TEST_F(ReferenceRun, FramesMatchOutsideTheTextCells) {
  ASSERT_EQ(result->exitCode, 0) << result->err;
  const nlohmann::json cells = nlohmann::json::parse(ReadFile(kReference + "frames.json"))["mask_cells_8x8"];
  ASSERT_EQ(cells.size(), 48u);
  for (int frame : {1, 2, 3, 30}) {
    char name[32];
    std::snprintf(name, sizeof name, "%06d", frame);
    PngImage png = ReadPng(*dir / ("frame-" + std::string(name) + ".png"));
    ASSERT_TRUE(png.ok) << frame;
    ASSERT_EQ(png.pixels.size(), 64000u);
    for (const auto& cell : cells) {
      // Only our pixels are cleared, so the reference must hold 0 in these cells too.
      for (int r = 0; r < 8; ++r)
        for (int k = 0; k < 8; ++k) png.pixels[(cell["y"].get<int>() + r) * 320 + cell["x"].get<int>() + k] = 0;
    }
    const std::string reference = ReadFile(kReference + "frame-" + name + ".bin");
    ASSERT_EQ(reference.size(), 64000u);
    for (int i = 0; i < 64000; ++i) {
      // Through uint8_t first, as a signed char would turn 200 into -56.
      ASSERT_EQ(int(png.pixels[i]), int(std::uint8_t(reference[i])))
          << "frame " << frame << ": first differing pixel at x " << i % 320 << ", y " << i / 320;
    }
  }
}

TEST_F(ReferenceRun, StatesMatchValueByValue) {
  ASSERT_EQ(result->exitCode, 0) << result->err;
  for (const char* frame : {"000001", "000002"}) {
    const std::string ours = ReadFile(*dir / ("state-" + std::string(frame) + ".json"));
    const std::string reference = ReadFile(kReference + "state-" + frame + ".json");
    const std::string difference = FirstDifference(nlohmann::json::parse(ours), nlohmann::json::parse(reference), "");
    EXPECT_EQ(difference, "") << "state of frame " << frame;
    // Parsing drops spacing and key order; the raw text still shows them.
    EXPECT_EQ(ours, reference) << "state of frame " << frame << " differs in its layout";
  }
}

// Every distinct frame the demo can show, against the SHA-256 the program
// holds from the reference list; the first epoch alone, then all of them.
// TORUS_VERIFY_EPOCHS sets how many epochs the second run checks: the slow
// builds (sanitizers, emulators) take fewer than all 15.
TEST(ReferenceVerify, EveryFrameIsExact) {
  const char* epochs = std::getenv("TORUS_VERIFY_EPOCHS");
  const int all = epochs ? std::atoi(epochs) : 15;
  ASSERT_TRUE(all >= 1 && all <= 15) << epochs;
  const std::string frames = std::to_string(1 + 120 * all);
  const struct {
    std::string option;
    std::string line;
  } cases[] = {{"--verify=1", "every frame exact: 121 of 121"},
               {all == 15 ? "--verify" : "--verify=" + std::to_string(all), "every frame exact: " + frames + " of " + frames}};
  for (const auto& c : cases) {
    const ProcessResult r = RunProcess({TORUSDEMO_BINARY, c.option});
    EXPECT_EQ(r.exitCode, 0) << c.option << ": " << r.err;
    // Windows ends the line in CR LF.
    EXPECT_TRUE(r.out == c.line + "\n" || r.out == c.line + "\r\n") << r.out;
    EXPECT_EQ(r.err, "") << c.option;
  }
}

}  // namespace
