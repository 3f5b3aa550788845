// The check of --verify, in-process: the table the build makes from the
// reference list, the epochs and angles it names, and what it finds in
// frames that differ. The reference frames serve as pictures: their text
// cells are 0, which is the same text in every frame.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "host/frame_verifier.h"
#include "host/sha256.h"

namespace {

const std::string kReference = std::string(TORUSDEMO_TEST_DATA) + "/reference/";

std::vector<std::uint8_t> ReferenceFrame(int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06d.bin", frame);
  std::ifstream in(kReference + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(FrameVerifier, TheTableHoldsEveryDistinctFrameOnce) {
  std::set<std::uint64_t> frames;
  for (std::size_t i = 0; i < kEveryFrameCount; ++i) frames.insert(kEveryFrame[i].frame);
  std::set<std::uint64_t> expected = {1};
  for (std::uint64_t k = 0; k < 15; ++k) {
    for (std::uint64_t n = 2; n <= 121; ++n) expected.insert(65536 * k + n);
  }
  EXPECT_EQ(frames, expected);
  EXPECT_EQ(kEveryFrameCount, 1801u);
  EXPECT_EQ(kTextCellCount, 48u);
  const struct {
    int epochs;
    std::size_t listed;
    std::uint64_t last;
  } cases[] = {{1, 121, 121}, {2, 241, 65657}, {15, 1801, 917625}};
  for (const auto& c : cases) {
    const FrameVerifier verifier(c.epochs);
    EXPECT_EQ(verifier.Listed(), c.listed) << c.epochs;
    EXPECT_EQ(verifier.LastFrame(), c.last) << c.epochs;
  }
}

TEST(FrameVerifier, EpochsAndAngles) {
  const struct {
    std::uint64_t frame, epoch;
    int angle;
  } cases[] = {{1, 0, 3},       {2, 0, 6},       {30, 0, 90},     {120, 0, 0},      {121, 0, 3},
               {65537, 0, 51},  {65538, 1, 54},  {917625, 14, 315}, {1000000, 15, 120}};
  for (const auto& c : cases) {
    EXPECT_EQ(FrameEpoch(c.frame), c.epoch) << c.frame;
    EXPECT_EQ(FrameAngle(c.frame), c.angle) << c.frame;
  }
}

TEST(FrameVerifier, ExactFramesPassAndTheFirstWrongOneIsNamed) {
  FrameVerifier verifier(1);
  for (int frame : {1, 2, 3}) ASSERT_TRUE(verifier.Check(frame, ReferenceFrame(frame).data())) << frame;
  EXPECT_EQ(verifier.Exact(), 3u);
  EXPECT_EQ(VerificationSummary(verifier), "stopped early: 3 of 121 frames checked, every one exact");

  // Frame 3's picture again as frame 4.
  const std::vector<std::uint8_t> stale = ReferenceFrame(3);
  EXPECT_FALSE(verifier.Check(4, stale.data()));
  ASSERT_TRUE(verifier.Mismatch());
  EXPECT_EQ(verifier.Mismatch()->frame, 4u);
  EXPECT_FALSE(verifier.Mismatch()->text);
  const std::string ours = HexDigest(Sha256Of(stale.data(), stale.size()));
  EXPECT_EQ(VerificationSummary(verifier), "frame 4 (epoch 0, angle 12) differs: SHA-256 " + ours +
                                               ", the reference has 8003735e33c2f1424ce617b37fb2f9c0302276cb0128dbe"
                                               "1347fc6acf4d80edb; 3 of 121 frames were exact before it");
  // It stays failed.
  EXPECT_FALSE(verifier.Check(5, stale.data()));
  EXPECT_EQ(verifier.Mismatch()->frame, 4u);
}

TEST(FrameVerifier, OnePixelOutsideTheTextIsADifference) {
  FrameVerifier verifier(1);
  std::vector<std::uint8_t> frame = ReferenceFrame(1);
  frame[199 * 320 + 319] ^= 1;  // the last pixel
  EXPECT_FALSE(verifier.Check(1, frame.data()));
  ASSERT_TRUE(verifier.Mismatch());
  EXPECT_FALSE(verifier.Mismatch()->text);
}

TEST(FrameVerifier, TextMustStayTheSameInEveryFrameListedOrNot) {
  // The hash leaves the text cells out, so a change there is found by the
  // comparison with frame 1 alone; frame 122 has no hash to compare.
  for (const auto& [frame, picture] : {std::pair{2, 2}, std::pair{122, 2}}) {
    FrameVerifier verifier(1);
    ASSERT_TRUE(verifier.Check(1, ReferenceFrame(1).data()));
    std::vector<std::uint8_t> changed = ReferenceFrame(picture);
    changed[(160 + 7) * 320 + 300 + 7] = 100;  // the last pixel of the last cell
    EXPECT_FALSE(verifier.Check(frame, changed.data())) << frame;
    ASSERT_TRUE(verifier.Mismatch());
    EXPECT_TRUE(verifier.Mismatch()->text);
    EXPECT_EQ(VerificationSummary(verifier), "frame " + std::to_string(frame) + " (epoch 0, angle " +
                                                 std::to_string(FrameAngle(frame)) +
                                                 "): the text differs from frame 1's; 1 of 121 frames were exact "
                                                 "before it");
  }
}

}  // namespace
