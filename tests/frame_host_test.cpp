// The frame host in-process, with a recording display in place of the window.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "host/frame_host.h"
#include "platform/keyboard.h"
#include "platform/video.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Calls {
  int open = 0, close = 0, show = 0, pump = 0;
  const std::uint8_t* pixels = nullptr;
  const std::uint8_t* dac = nullptr;
};

class RecordingView : public LiveView {
 public:
  explicit RecordingView(Calls& calls) : calls_(calls) {}
  void Open() override { ++calls_.open; }
  void Close() override { ++calls_.close; }
  void Show(const std::uint8_t* pixels, const std::uint8_t* dac6) override {
    ++calls_.show;
    calls_.pixels = pixels;
    calls_.dac = dac6;
  }
  void PumpEvents() override { ++calls_.pump; }

 private:
  Calls& calls_;
};

class FrameHostTest : public ::testing::Test {
 protected:
  void SetUp() override { KeyboardClear(); }
  void TearDown() override { KeyboardClear(); }
};

TEST_F(FrameHostTest, ShowsEveryFrameAndEndsAtTheLimit) {
  Calls calls;
  std::vector<std::uint64_t> captured;
  FrameHostConfig config;
  config.frameLimit = 3;
  config.captureFrames = {{2, 3}};
  config.onCapturedFrame = [&](std::uint64_t frame, std::string&) {
    captured.push_back(frame);
    return true;
  };
  FrameHost host(config, std::make_unique<RecordingView>(calls));

  host.ModeSet(kModeGraphics320x200);
  EXPECT_EQ(calls.open, 1);
  for (int frame = 1; frame <= 3; ++frame) {
    host.KeyPoll();
    EXPECT_EQ(KeyboardCount(), frame == 3 ? 1 : 0) << "after frame " << frame;
  }
  host.ModeSet(kModeText80x25);
  EXPECT_EQ(calls.close, 1);
  EXPECT_EQ(calls.open, 1);
  EXPECT_EQ(calls.show, 3);
  EXPECT_EQ(calls.pump, 3);
  EXPECT_EQ(calls.pixels, GraphicsMemory());
  EXPECT_EQ(calls.dac, ColourRegisters());
  EXPECT_EQ(captured, (std::vector<std::uint64_t>{2, 3}));
  EXPECT_EQ(host.FramesShown(), 3u);
  std::string error;
  EXPECT_TRUE(host.Finish(error)) << error;
}

TEST_F(FrameHostTest, KeyAlreadyWaitingIsNotDoubled) {
  FrameHostConfig config;
  config.frameLimit = 1;
  FrameHost host(config, nullptr);
  KeyboardPush(0x01, 0x1b);
  host.KeyPoll();
  EXPECT_EQ(KeyboardCount(), 1);
}

TEST_F(FrameHostTest, PacesFramesAndRestartsAfterAStall) {
  FrameHostConfig config;
  config.framesPerSecond = 100;
  FrameHost host(config, nullptr);

  auto timed = [&] {
    const auto start = Clock::now();
    host.KeyPoll();
    return Clock::now() - start;
  };
  const auto start = Clock::now();
  for (int i = 0; i < 5; ++i) host.KeyPoll();
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(49));

  // Far behind: the next frames keep the normal spacing instead of catching
  // up in a burst.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  host.KeyPoll();
  EXPECT_GE(timed(), std::chrono::milliseconds(9));
  EXPECT_GE(timed(), std::chrono::milliseconds(9));
}

}  // namespace
