#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "driver/demo.h"
#include "driver/face_pass.h"
#include "platform/video.h"
#include "tests/demo_fixture.h"

namespace {

// Records what the demo shows the outside world and ends the run on request.
class RecordingHost : public Host {
 public:
  void ModeSet(std::uint8_t mode) override { modes.push_back(mode); }
  void KeyPoll() override {
    ++frames;
    if (onFrame) onFrame(frames);
    if (frames == stopAfter) KeyboardPush(0x39, ' ');
  }
  std::vector<int> modes;
  std::uint64_t frames = 0, stopAfter = 0;
  std::function<void(std::uint64_t)> onFrame;
};

using Driver = DemoTest;

bool IsZero(const Vec3& v) { return v.x.bytes[0] == 0 && v.y.bytes[0] == 0 && v.z.bytes[0] == 0; }

TEST_F(Driver, StartUpPreparesEveryTable) {
  const std::size_t heapBefore = HeapFreeBytes();
  StartUp();
  EXPECT_EQ(heapBefore - HeapFreeBytes(), 64000u + 65536u);
  EXPECT_EQ(Real6Hex(CosTable[0]), Real6Hex(ToReal6(1)));
  EXPECT_EQ(Real6Hex(SinTable[0]), Real6Hex(ToReal6(0)));
  EXPECT_EQ(Real6Hex(CosTable[60]), Real6Hex(ToReal6(0.5L)));
  EXPECT_EQ(Real6Hex(SinTable[30]), Real6Hex(ToReal6(0.5L)));
  EXPECT_EQ(ScreenSeg, ScreenBuffer);
  EXPECT_EQ(MapSeg, LightMap);
  EXPECT_EQ(LightMap[128 * 256 + 128], 62);
  EXPECT_EQ(VertexFaces[0][0], 6);
  EXPECT_EQ(EyeZ, -200);
  EXPECT_EQ(CenterX, 100);
  EXPECT_EQ(CenterY, 100);
  for (const Vec3& n : FaceNormals) EXPECT_TRUE(IsZero(n));

  const std::uint8_t* dac = ColourRegisters();
  for (int i = 0; i < 256; ++i) {
    const int j = i & 31;
    const int expected[4][3] = {{0, 0, j}, {0, 2 * j, 32 + j}, {j, 0, 0}, {32 + j, 2 * j, 0}};
    for (int c = 0; c < 3; ++c) ASSERT_EQ(dac[3 * i + c], i < 128 ? expected[i / 32][c] : 0) << "entry " << i;
  }
}

TEST_F(Driver, FirstFrameIsFlatTwoTone) {
  StartUp();
  RunFrame();
  EXPECT_EQ(FrameCount, 1);
  EXPECT_EQ(AngleX, 3);
  for (int f = 0; f < kFaceCount; ++f) EXPECT_EQ(FaceVisible[f], 1);
  for (const Vec3& n : VertexNormals) EXPECT_TRUE(IsZero(n));
  EXPECT_FALSE(IsZero(FaceNormals[0]));
  EXPECT_NEAR(double(Widen(ViewVertices[0].x)), 97.819, 0.001);
  EXPECT_NEAR(double(Widen(ViewVertices[0].y)), 29.383, 0.001);
  EXPECT_NEAR(double(Widen(ViewVertices[0].z)), -17.106, 0.001);
  std::set<int> torusColours;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 250; ++x) torusColours.insert(GraphicsMemory()[y * 320 + x]);
  EXPECT_EQ(torusColours, std::set<int>({15, 62, 125}));
}

TEST_F(Driver, AnglesOfZeroTurnNothing) {
  StartUp();
  for (int frame = 1; frame <= 120; ++frame) RunFrame();
  EXPECT_EQ(AngleX, 0);
  for (int f = 0; f < kFaceCount; ++f) {
    EXPECT_EQ(Real6Hex(ViewFaceNormals[f].x), Real6Hex(FaceNormals[f].x));
    EXPECT_EQ(Real6Hex(ViewFaceNormals[f].y), Real6Hex(FaceNormals[f].y));
    EXPECT_EQ(Real6Hex(ViewFaceNormals[f].z), Real6Hex(FaceNormals[f].z));
  }
  EXPECT_EQ(Real6Hex(ViewVertices[30].x), Real6Hex(ToReal6(69.25L * 256 / 200 + 100)));
  EXPECT_EQ(Real6Hex(ViewVertices[30].y), Real6Hex(ToReal6(100)));
  EXPECT_EQ(Real6Hex(ViewVertices[0].y), Real6Hex(ToReal6(-49.5L * 256 / 180.25L + 100)));
  EXPECT_EQ(Real6Hex(ViewVertices[0].z), Real6Hex(ToReal6(-19.75L)));
}

TEST_F(Driver, VisibilityLimitIsTenthInExtendedPrecision) {
  StartUp();
  RunFrame();
  AngleX = AngleY = AngleZ = 0;  // the identity turn
  FrameCount = 7;
  Real6 below = ToReal6(0.1L);
  below.bytes[1] = std::uint8_t(below.bytes[1] - 1);  // the next smaller Real6 (no borrow here)
  ASSERT_LT(Widen(below), 0.1L);
  ASSERT_GT(Widen(ToReal6(0.1L)), 0.1L);
  const struct {
    Real6 z;
    int visible;
  } cases[] = {{ToReal6(0), 1}, {ToReal6(-0.5L), 1}, {below, 1}, {ToReal6(0.1L), 0}, {ToReal6(0.5L), 0}};
  for (int i = 0; i < 5; ++i) FaceNormals[i] = Vec3{ToReal6(0), ToReal6(0), cases[i].z};
  FacePass();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(FaceVisible[i], cases[i].visible) << i;
  EXPECT_EQ(LoopIndex, 0);
}

TEST_F(Driver, AKeyWaitingAtStartStillShowsOneFrame) {
  RecordingHost host;
  SetHost(&host);
  KeyboardPush(0x1c, '\r');
  const std::size_t heapBefore = HeapFreeBytes();
  DemoMain();
  EXPECT_EQ(host.frames, 1u);
  EXPECT_EQ(host.modes, std::vector<int>({0x13, 0x03}));
  EXPECT_EQ(KeyboardCount(), 1);  // the key stays in the buffer
  EXPECT_EQ(HeapFreeBytes(), heapBefore);
}

TEST_F(Driver, FrameCounterWrapRecomputesTheFaceNormals) {
  RecordingHost host;
  SetHost(&host);
  std::vector<Vec3> first, beforeWrap;
  host.stopAfter = 65538;
  host.onFrame = [&](std::uint64_t frame) {
    if (frame == 1) first.assign(FaceNormals, FaceNormals + kFaceCount);
    if (frame == 65536) {
      EXPECT_EQ(FrameCount, 0);
      beforeWrap.assign(FaceNormals, FaceNormals + kFaceCount);
    }
    if (frame == 65537) {
      EXPECT_EQ(FrameCount, 1);
      EXPECT_EQ(AngleX, 51);
      EXPECT_EQ(std::memcmp(beforeWrap.data(), first.data(), sizeof(Vec3) * kFaceCount), 0);
      EXPECT_NE(std::memcmp(FaceNormals, first.data(), sizeof(Vec3) * kFaceCount), 0);
    }
  };
  DemoMain();
  EXPECT_EQ(host.frames, 65538u);
}

}  // namespace
