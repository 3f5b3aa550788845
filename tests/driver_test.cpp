#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include "driver/demo.h"
#include "driver/face_pass.h"
#include "driver/stages.h"
#include "driver/vertex_transform.h"
#include "fast/rotation.h"
#include "fast/stages.h"
#include "platform/byte_order.h"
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

// The projection from doubles against the plain one: points over the
// model's range and far beyond, divisors that are powers of two (exact
// quotients, whose sums with the centre land on halves of the last place),
// and quotients that cancel against the centre to a few bits.
TEST(Projection, FromDoublesEqualsTheExtendedForm) {
  std::mt19937_64 random(23);
  const auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
  const auto real6 = [](double x) { return Real6ToDouble(ToReal6(Extended(x))); };
  const double kPowersOfTwoAway[] = {-136, -72, 56};  // z - EyeZ = 64, 128, 256
  int open = 0;
  for (int i = 0; i < 300000; ++i) {
    const double center = i % 2 ? 100 : 160, eyeZ = -200;
    double z = real6(uniform(-69.4, 69.4)), turned = real6(uniform(-69.4, 69.4));
    switch (i % 5) {
      case 1:  // an exact quotient: turned has few bits
        z = kPowersOfTwoAway[i / 5 % 3];
        turned = std::ldexp(std::round(uniform(-1, 1) * 4096), -int(random() % 40));
        break;
      case 2:  // the quotient cancels the centre
        turned = real6(-center * (z - eyeZ) / 256 * (1 + std::ldexp(uniform(-1, 1), -int(random() % 45))));
        break;
      case 3:  // tiny and huge
        turned = real6(std::ldexp(uniform(-1, 1), int(random() % 200) - 120));
        z = real6(std::ldexp(uniform(-1, 1), -int(random() % 100)));
        break;
    }
    // The plain transform's projection, in extended precision.
    const auto plain = [&](double t) {
      return Real6ToDouble(ToReal6(Extended(t) * kProjectionScale / (Extended(z) - Extended(eyeZ)) +
                                   Extended(center)));
    };
    // Two lanes, the second with the point mirrored: a lane decided is the
    // plain form; the doubles leave few open.
    Bits2 decided = ~Bits2{};
    const Doubles2 lanes = Projections(Doubles2{turned, -turned}, Doubles2{z, z}, eyeZ, center, decided);
    ASSERT_TRUE(decided[0] == 0 || lanes[0] == plain(turned)) << turned << " " << z << " " << center;
    ASSERT_TRUE(decided[1] == 0 || lanes[1] == plain(-turned)) << turned << " " << z;
    open += (decided[0] == 0) + (decided[1] == 0);
  }
  EXPECT_LT(open, 2 * 300000 / 10);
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

// FNV-1a over 64-bit words: a fingerprint of frames and tables.
struct Fingerprint {
  std::uint64_t value = 0xcbf29ce484222325u;
  void Add(const void* data, std::size_t bytes) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i + 8 <= bytes; i += 8) {
      value = (value ^ LoadLittle<std::uint64_t>(p + i)) * 0x100000001b3u;  // the same words on every processor
    }
    for (std::size_t i = bytes & ~std::size_t(7); i < bytes; ++i) value = (value ^ p[i]) * 0x100000001b3u;
  }
};

// Runs one full turn of the angles past the wrap of the 16-bit frame counter.
// Every frame shown and every per-frame table is fingerprinted; the expected
// values were taken from the plain arithmetic, so any faster path that changes
// a single pixel or bit in any of these frames fails here.
class FrameCounterWrap : public DemoTest, public ::testing::WithParamInterface<bool> {
 protected:
  void TearDown() override {
    UsePlainStages();
    DemoTest::TearDown();
  }
};

TEST_P(FrameCounterWrap, RecomputesTheFaceNormals) {
  ChooseStages(GetParam());
  RecordingHost host;
  SetHost(&host);
  std::vector<Vec3> first, beforeWrap;
  Fingerprint frames, states;
  host.stopAfter = 65536 + 121;
  host.onFrame = [&](std::uint64_t frame) {
    frames.Add(GraphicsMemory(), kFrameBytes);
    states.Add(ViewVertices, sizeof ViewVertices);
    states.Add(ViewFaceNormals, sizeof ViewFaceNormals);
    states.Add(FaceVisible, sizeof FaceVisible);
    states.Add(VertexNormals, sizeof VertexNormals);
    std::uint8_t keys[2 * kFaceCount];  // the 16-bit keys lowest byte first, as on the PC
    for (int f = 0; f < kFaceCount; ++f) StoreLittle(keys + 2 * f, std::uint16_t(DepthKey[f]));
    states.Add(keys, sizeof keys);
    states.Add(DrawOrder, sizeof DrawOrder);
    states.Add(FaceNormals, sizeof FaceNormals);
    states.Add(&Rotation, sizeof Rotation);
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
  EXPECT_EQ(host.frames, 65536u + 121u);
  EXPECT_EQ(frames.value, 0x573ffd84b844d804u) << std::hex << frames.value;
  EXPECT_EQ(states.value, 0xc333a3accad77225u) << std::hex << states.value;
}

INSTANTIATE_TEST_SUITE_P(Stages, FrameCounterWrap, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Plain" : "Fast"; });

}  // namespace
