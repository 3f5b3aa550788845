// The progress line's text, in-process.
#include <gtest/gtest.h>

#include <string>

#include "launcher/progress.h"

namespace {

TEST(Progress, LineShowsFramesPercentRateAndTimeLeft) {
  const struct {
    std::uint64_t done, total;
    double seconds;
    std::string line;
  } cases[] = {
      {0, 917625, 0, "frame 0 of 917625 (0%)"},
      {30000, 917625, 1, "frame 30000 of 917625 (3%), 30000 frames/s, 0:30 left"},
      // Rounded down to the percent, the time left up to the second.
      {917624, 917625, 30, "frame 917624 of 917625 (99%), 30587 frames/s, 0:01 left"},
      {917625, 917625, 30, "frame 917625 of 917625 (100%), 30588 frames/s, 0:00 left"},
      {100, 1000000, 10, "frame 100 of 1000000 (0%), 10 frames/s, 27:46:30 left"},
      {700, 1400, 10, "frame 700 of 1400 (50%), 70 frames/s, 0:10 left"},
      {1000, 73000, 10, "frame 1000 of 73000 (1%), 100 frames/s, 12:00 left"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgressLine(c.done, c.total, c.seconds), c.line);
}

}  // namespace
